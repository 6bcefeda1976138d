// solidar_make_samples OUTDIR: writes the bundled sample character (and OUTDIR when missing).
//
//   hero.ms3d  a jointed, textured figure (11 joints, about 65 units tall, feet on y = 0,
//              facing +z, which faces the fixed view) with its animations in the same file, 24 frames per second:
//                frames  0-24  walk cycle (24 repeats 0: load 0-23 to loop)
//                frames 30-54  wave with the right arm (54 repeats 30)
//                frames 60-84  talk: nodding and a hand gesture (84 repeats 60)
//                frame  90     standing still
//              named in its clip table as Walk (0-24), Wave (30-54), Talk (60-84) and Stand (90),
//              each with its closing frame, for Interpolation on
//   hero-smooth.ms3d  the same figure with the vertices near each joint weighted to both
//              bones it joins, so that elbows, knees, shoulders and hips bend smoothly
//   sword.ms3d a sword for the hero to hold (samples/props.json): no joints, its grip at the
//              origin, the blade pointing forward (+z), textured from hero.png
//   hero.png   its 256x256 texture, drawn here
//   toon.shd   a four-band cel-shading map
//   axes.ms3d  the model's axes as bars 100 units long (x red, y green, z blue), textured from hero.png
//   rows.png   a 320x200 picture of the rows below the middle one, for sizing with the camera
//   room.png   a 640x400 room for samples/scene.json: a tiled floor in the perspective of
//              that scene's camera (height 60, rotation 0, field of view 90) and a back wall
#include <allegro.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "authoring/authoring.h"
#include "model/allegro_startup.h"

namespace {

namespace au = solidar_authoring;

constexpr float Pi = 3.14159265f;
constexpr int TextureSize = 256;
constexpr float Fps = 24;
constexpr int LastFrame = 90;
// The figure is modelled about 11 units tall and scaled so that the fixed view, 150 units
// away, shows it at a character's size.
constexpr float ModelScale = 6;

enum JointId { Hips, Spine, Head, UpperArmL, ForearmL, UpperArmR, ForearmR, ThighL, ShinL, ThighR, ShinR, JointCount };

struct JointSpec {
    const char *name;
    int parent;
    au::Vec3 offset;  // from the parent
};
const JointSpec Skeleton[JointCount] = {
    {"Hips", -1, {0, 5.0f, 0}},         {"Spine", Hips, {0, 0.5f, 0}},
    {"Head", Spine, {0, 3.1f, 0}},      {"UpperArm.L", Spine, {1.45f, 2.7f, 0}},
    {"Forearm.L", UpperArmL, {0, -1.6f, 0}}, {"UpperArm.R", Spine, {-1.45f, 2.7f, 0}},
    {"Forearm.R", UpperArmR, {0, -1.6f, 0}}, {"Thigh.L", Hips, {0.6f, -0.3f, 0}},
    {"Shin.L", ThighL, {0, -2.3f, 0}},  {"Thigh.R", Hips, {-0.6f, -0.3f, 0}},
    {"Shin.R", ThighR, {0, -2.3f, 0}},
};

// Texture regions in fractions of the texture: u0, v0, u1, v1.
struct Region {
    float u0, v0, u1, v1;
};
const Region FaceRegion{0, 0, 1, 0.5f};
const Region ShirtRegion{0, 0.5f, 0.375f, 1};
const Region TrouserRegion{0.375f, 0.5f, 0.625f, 1};
const Region SkinRegion{0.625f, 0.5f, 0.75f, 1};
const Region ShoeRegion{0.75f, 0.5f, 0.875f, 1};
// The rest of the texture, which the hero does not use: the colours of axes.ms3d.
const Region RedRegion{0.875f, 0.5f, 1, 2.0f / 3}, GreenRegion{0.875f, 2.0f / 3, 1, 5.0f / 6},
    BlueRegion{0.875f, 5.0f / 6, 1, 1};

class MeshBuilder {
public:
    explicit MeshBuilder(au::Ms3dModel &model) : model_(model) {}

    // A closed ring of sides quads from (bottom, radius0) to (top, radius1) around a
    // vertical axis at (x, z); u runs around, v downwards.
    void Cylinder(int joint, float x, float z, float bottom, float top, float radius0, float radius1,
                  int sides, const Region &region) {
        int base = int(model_.vertices.size());
        for (int ring = 0; ring < 2; ++ring)
            for (int s = 0; s <= sides; ++s) {
                float a = 2 * Pi * s / sides;
                float r = ring == 0 ? radius1 : radius0;
                Add(joint, {x + r * std::sin(a), ring == 0 ? top : bottom, z + r * std::cos(a)});
                texCoords_.push_back({Lerp(region.u0, region.u1, float(s) / sides), ring == 0 ? region.v0 : region.v1});
            }
        for (int s = 0; s < sides; ++s) {
            int a = base + s, b = a + 1, c = a + sides + 1, d = c + 1;
            Triangle(a, c, d);
            Triangle(a, d, b);
        }
        Cap(joint, x, z, top, radius1, sides, region, true);
        Cap(joint, x, z, bottom, radius0, sides, region, false);
    }

    // A sphere with its texture seam at the back (-z); u = 0.5 looks forward (+z).
    void Sphere(int joint, au::Vec3 centre, au::Vec3 radius, int slices, int stacks, const Region &region) {
        int base = int(model_.vertices.size());
        for (int i = 0; i <= stacks; ++i) {
            float theta = Pi * i / stacks;
            for (int j = 0; j <= slices; ++j) {
                float phi = -Pi + 2 * Pi * j / slices;
                Add(joint, {centre.x + radius.x * std::sin(theta) * std::sin(phi), centre.y + radius.y * std::cos(theta),
                            centre.z + radius.z * std::sin(theta) * std::cos(phi)});
                texCoords_.push_back({Lerp(region.u0, region.u1, float(j) / slices),
                                      Lerp(region.v0, region.v1, float(i) / stacks)});
            }
        }
        for (int i = 0; i < stacks; ++i)
            for (int j = 0; j < slices; ++j) {
                int a = base + i * (slices + 1) + j, b = a + 1, c = a + slices + 1, d = c + 1;
                if (i > 0) Triangle(a, c, b);
                if (i < stacks - 1) Triangle(b, c, d);
            }
    }

    // An axis-aligned box with its own vertices per face, so its edges stay sharp.
    void Box(int joint, au::Vec3 lo, au::Vec3 hi, const Region &region) {
        const float x[2] = {lo.x, hi.x}, y[2] = {lo.y, hi.y}, z[2] = {lo.z, hi.z};
        // Each face: the corner bits (x, y, z) of its four corners, counter-clockwise from outside.
        const int faces[6][4] = {{1, 3, 7, 5}, {0, 4, 6, 2}, {2, 6, 7, 3}, {0, 1, 5, 4}, {4, 5, 7, 6}, {0, 2, 3, 1}};
        const float corner[4][2] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
        for (const auto &face : faces) {
            int base = int(model_.vertices.size());
            for (int k = 0; k < 4; ++k) {
                int bits = face[k];
                Add(joint, {x[bits & 1], y[(bits >> 1) & 1], z[(bits >> 2) & 1]});
                texCoords_.push_back({Lerp(region.u0, region.u1, corner[k][0]), Lerp(region.v0, region.v1, corner[k][1])});
            }
            Triangle(base, base + 1, base + 2);
            Triangle(base, base + 2, base + 3);
        }
    }

    void Finish(const char *name = "hero") {
        au::Ms3dGroup group;
        group.name = name;
        group.materialIndex = 0;
        for (size_t t = 0; t < model_.triangles.size(); ++t) group.triangleIndices.push_back(uint16_t(t));
        model_.groups = {group};
        model_.materials = {{"hero", ".\\hero.png"}};
    }

private:
    static float Lerp(float a, float b, float t) { return a + (b - a) * t; }

    void Add(int joint, au::Vec3 p) { model_.vertices.push_back({p, int8_t(joint)}); }

    void Triangle(int a, int b, int c) {
        au::Ms3dTriangle t;
        const int corners[3] = {a, b, c};
        for (int k = 0; k < 3; ++k) {
            t.vertexIndices[k] = uint16_t(corners[k]);
            t.s[k] = texCoords_[corners[k]].first;
            t.t[k] = texCoords_[corners[k]].second;
        }
        model_.triangles.push_back(t);
    }

    void Cap(int joint, float x, float z, float y, float radius, int sides, const Region &region, bool up) {
        int centre = int(model_.vertices.size());
        Add(joint, {x, y, z});
        texCoords_.push_back({(region.u0 + region.u1) / 2, (region.v0 + region.v1) / 2});
        for (int s = 0; s <= sides; ++s) {
            float a = 2 * Pi * s / sides;
            Add(joint, {x + radius * std::sin(a), y, z + radius * std::cos(a)});
            texCoords_.push_back({(region.u0 + region.u1) / 2 + 0.05f * std::sin(a), (region.v0 + region.v1) / 2 + 0.05f * std::cos(a)});
        }
        for (int s = 0; s < sides; ++s) {
            if (up)
                Triangle(centre, centre + 1 + s, centre + 2 + s);
            else
                Triangle(centre, centre + 2 + s, centre + 1 + s);
        }
    }

    au::Ms3dModel &model_;
    std::vector<std::pair<float, float>> texCoords_;
};

// Absolute joint positions in the bind pose (no bind rotations).
au::Vec3 JointPosition(int joint) {
    au::Vec3 p;
    for (int j = joint; j >= 0; j = Skeleton[j].parent) {
        p.x += Skeleton[j].offset.x;
        p.y += Skeleton[j].offset.y;
        p.z += Skeleton[j].offset.z;
    }
    return p;
}

void BuildMesh(au::Ms3dModel &model) {
    MeshBuilder mesh(model);
    mesh.Cylinder(Hips, 0, 0, 4.3f, 5.6f, 1.05f, 1.0f, 12, TrouserRegion);
    mesh.Cylinder(Spine, 0, 0, 5.4f, 8.4f, 1.0f, 1.3f, 12, ShirtRegion);
    mesh.Sphere(Spine, {0, 8.3f, 0}, {1.45f, 0.45f, 0.85f}, 12, 4, ShirtRegion);  // shoulders
    mesh.Cylinder(Head, 0, 0, 8.4f, 9.0f, 0.42f, 0.42f, 8, SkinRegion);           // neck
    mesh.Sphere(Head, {0, 9.75f, 0.05f}, {0.95f, 1.1f, 0.95f}, 20, 12, FaceRegion);
    mesh.Sphere(Head, {0, 9.6f, 0.98f}, {0.16f, 0.2f, 0.16f}, 6, 4, SkinRegion);  // nose
    for (int side = 0; side < 2; ++side) {
        int upper = side == 0 ? UpperArmL : UpperArmR, fore = side == 0 ? ForearmL : ForearmR;
        int thigh = side == 0 ? ThighL : ThighR, shin = side == 0 ? ShinL : ShinR;
        au::Vec3 shoulder = JointPosition(upper), elbow = JointPosition(fore);
        au::Vec3 hip = JointPosition(thigh), knee = JointPosition(shin);
        mesh.Sphere(upper, shoulder, {0.5f, 0.5f, 0.5f}, 8, 5, ShirtRegion);
        mesh.Cylinder(upper, shoulder.x, 0, elbow.y - 0.1f, shoulder.y, 0.38f, 0.45f, 8, ShirtRegion);
        mesh.Cylinder(fore, elbow.x, 0, elbow.y - 1.4f, elbow.y + 0.1f, 0.3f, 0.36f, 8, SkinRegion);
        mesh.Sphere(fore, {elbow.x, elbow.y - 1.7f, 0}, {0.36f, 0.42f, 0.3f}, 8, 5, SkinRegion);  // hand
        mesh.Cylinder(thigh, hip.x, 0, knee.y - 0.1f, hip.y + 0.2f, 0.5f, 0.58f, 10, TrouserRegion);
        mesh.Cylinder(shin, knee.x, 0, 0.45f, knee.y + 0.1f, 0.42f, 0.5f, 10, TrouserRegion);
        mesh.Box(shin, {knee.x - 0.45f, 0, -0.5f}, {knee.x + 0.45f, 0.5f, 1.0f}, ShoeRegion);
    }
    mesh.Finish();
}

// Rotations (radians) and the hips' translation of every joint at one frame.
struct Pose {
    au::Vec3 rotation[JointCount];
    au::Vec3 hipsOffset;
};

Pose PoseAt(int frame) {
    Pose pose{};
    if (frame <= 24) {  // walk
        float p = 2 * Pi * frame / 24;
        float s = std::sin(p);
        pose.rotation[ThighL].x = -0.5f * s;
        pose.rotation[ThighR].x = 0.5f * s;
        pose.rotation[ShinL].x = 0.7f * std::max(0.0f, std::sin(p - 0.5f));
        pose.rotation[ShinR].x = 0.7f * std::max(0.0f, -std::sin(p - 0.5f));
        pose.rotation[UpperArmL].x = 0.45f * s;
        pose.rotation[UpperArmR].x = -0.45f * s;
        pose.rotation[ForearmL].x = -0.35f;
        pose.rotation[ForearmR].x = -0.35f;
        pose.rotation[Spine].y = 0.12f * s;
        pose.rotation[Head].y = -0.08f * s;
        pose.hipsOffset.y = 0.12f * std::cos(2 * p);
    } else if (frame >= 30 && frame <= 54) {  // wave
        int f = frame - 30;
        float raise = f < 5 ? f / 5.0f : f > 19 ? (24 - f) / 5.0f : 1.0f;
        pose.rotation[UpperArmR].z = -2.5f * raise;
        pose.rotation[ForearmR].z = raise * (-0.3f + 0.45f * std::sin(2 * Pi * f / 8));
        pose.rotation[Head].z = -0.12f * raise;
        pose.rotation[Spine].z = 0.05f * raise;
        pose.rotation[UpperArmL].z = 0.08f * raise;
    } else if (frame >= 60 && frame <= 84) {  // talk
        float r = 2 * Pi * (frame - 60) / 24;
        pose.rotation[Head].x = 0.12f * std::sin(2 * r);
        pose.rotation[Head].y = 0.15f * std::sin(r);
        pose.rotation[UpperArmL].x = -0.55f - 0.2f * std::sin(r);
        pose.rotation[UpperArmL].z = 0.25f;
        pose.rotation[ForearmL].x = -1.1f + 0.3f * std::sin(2 * r);
        pose.rotation[Spine].y = -0.06f * std::sin(r);
    }
    return pose;
}

void BuildSkeleton(au::Ms3dModel &model) {
    model.fps = Fps;
    model.totalFrames = LastFrame + 1;
    for (int j = 0; j < JointCount; ++j) {
        au::Ms3dJoint joint;
        joint.name = Skeleton[j].name;
        if (Skeleton[j].parent >= 0) joint.parentName = Skeleton[Skeleton[j].parent].name;
        joint.position = Skeleton[j].offset;
        model.joints.push_back(joint);
    }
    for (int frame = 0; frame <= LastFrame; ++frame) {
        bool keyed = frame <= 24 || (frame >= 30 && frame <= 54) || (frame >= 60 && frame <= 84) || frame == LastFrame;
        if (!keyed) continue;
        Pose pose = PoseAt(frame);
        float time = frame / Fps;
        for (int j = 0; j < JointCount; ++j) model.joints[j].rotationKeys.push_back({time, pose.rotation[j]});
        model.joints[Hips].translationKeys.push_back({time, pose.hipsOffset});
    }
}

// The texture: a face and hair around the head, striped shirt, jeans, skin and shoes.
bool WriteTexture(const std::string &path) {
    BITMAP *bitmap = create_bitmap_ex(32, TextureSize, TextureSize);
    if (bitmap == nullptr) return false;
    auto px = [](const Region &r, float u, float v, int &x, int &y) {
        x = int((r.u0 + (r.u1 - r.u0) * u) * TextureSize);
        y = int((r.v0 + (r.v1 - r.v0) * v) * TextureSize);
    };
    auto fill = [&](const Region &r, int colour) {
        int x0, y0, x1, y1;
        px(r, 0, 0, x0, y0);
        px(r, 1, 1, x1, y1);
        rectfill(bitmap, x0, y0, x1 - 1, y1 - 1, colour);
    };
    const int skin = makecol32(240, 196, 160), hair = makecol32(92, 56, 30), shirt = makecol32(196, 58, 48);
    const int stripe = makecol32(245, 230, 210), jeans = makecol32(52, 78, 150), shoe = makecol32(74, 44, 28);

    // Face: u 0.5 is the front, the top rows are the crown.
    fill(FaceRegion, skin);
    for (int x = 0; x < TextureSize; ++x) {
        float u = float(x) / TextureSize;
        float front = std::fabs(u - 0.5f);  // 0 in front, 0.5 at the back
        int hairline = front < 0.16f ? 42 + int(5 * std::sin(u * 60)) : front < 0.25f ? 56 : 84;
        vline(bitmap, x, 0, hairline, hair);
    }
    for (int side = -1; side <= 1; side += 2) {
        int ex = 128 + side * 20;
        ellipsefill(bitmap, ex, 62, 8, 6, makecol32(255, 255, 255));
        circlefill(bitmap, ex + side, 63, 4, makecol32(40, 70, 120));
        circlefill(bitmap, ex + side, 63, 2, makecol32(10, 10, 10));
        rectfill(bitmap, ex - 8, 51, ex + 8, 53, hair);  // brows
        circlefill(bitmap, 128 + side * 28, 80, 6, makecol32(244, 160, 150));  // cheeks
    }
    arc(bitmap, 128, 76, itofix(160), itofix(224), 14, makecol32(150, 50, 50));
    arc(bitmap, 128, 77, itofix(160), itofix(224), 14, makecol32(150, 50, 50));
    // Shirt with stripes, jeans with a seam, skin, shoes with soles.
    fill(ShirtRegion, shirt);
    for (int y = 128 + 6; y < TextureSize; y += 20) rectfill(bitmap, 0, y, 95, y + 5, stripe);
    fill(TrouserRegion, jeans);
    for (int y = 128; y < TextureSize; y += 4) hline(bitmap, 96, y, 159, makecol32(46, 70, 138));
    vline(bitmap, 128, 128, 255, makecol32(90, 110, 180));
    fill(SkinRegion, skin);
    fill(ShoeRegion, shoe);
    fill(RedRegion, makecol32(220, 40, 40));
    fill(GreenRegion, makecol32(40, 190, 60));
    fill(BlueRegion, makecol32(50, 90, 230));
    rectfill(bitmap, 192, 240, 223, 255, makecol32(30, 24, 20));
    // 24 bits: a 32-bit bitmap would be saved with its (zero) alpha channel.
    BITMAP *opaque = create_bitmap_ex(24, TextureSize, TextureSize);
    bool ok = opaque != nullptr;
    if (ok) {
        blit(bitmap, opaque, 0, 0, 0, 0, TextureSize, TextureSize);
        ok = save_bitmap(path.c_str(), opaque, nullptr) == 0;
        destroy_bitmap(opaque);
    }
    destroy_bitmap(bitmap);
    return ok;
}

// A 320x200 picture of the rows the camera's sizing counts: the middle row (the horizon) and
// every 20th row below it, each labelled with how far below the middle it lies.
bool WriteRows(const std::string &path) {
    BITMAP *rows = create_bitmap_ex(24, 320, 200);
    if (rows == nullptr) return false;
    clear_to_color(rows, makecol24(96, 96, 96));
    hline(rows, 0, 100, 319, makecol24(230, 60, 50));
    textout_ex(rows, font, "middle row: d = 0", 4, 90, makecol24(255, 255, 255), -1);
    for (int d = 20; d < 100; d += 20) {
        hline(rows, 0, 100 + d, 319, makecol24(150, 150, 150));
        textprintf_ex(rows, font, 4, 100 + d - 10, makecol24(255, 255, 255), -1, "d = %d", d);
    }
    bool ok = save_bitmap(path.c_str(), rows, nullptr) == 0;
    destroy_bitmap(rows);
    return ok;
}

// The model's own axes as bars from its origin, 100 units long, each with a cube at its
// positive end: x red, y green, z blue (textured from hero.png).
au::Ms3dModel Axes() {
    au::Ms3dModel axes;
    MeshBuilder mesh(axes);
    const Region *colours[3] = {&RedRegion, &GreenRegion, &BlueRegion};
    for (int axis = 0; axis < 3; ++axis) {
        auto along = [axis](float on, float off) {
            return au::Vec3{axis == 0 ? on : off, axis == 1 ? on : off, axis == 2 ? on : off};
        };
        mesh.Box(-1, along(0, -2), along(100, 2), *colours[axis]);
        mesh.Box(-1, along(90, -6), along(102, 6), *colours[axis]);
    }
    mesh.Finish("axes");
    return axes;
}

// The camera of samples/scene.json on its 640x400 screen, and the room seen through it.
constexpr int RoomWidth = 640, RoomHeight = 400;
constexpr double CameraHeight = 60, CameraRotationDegrees = 0, CameraFovDegrees = 90;
constexpr double TileSize = 40;   // floor units
constexpr double WallDistance = 330;  // the back wall stands at this floor z

struct RoomCamera {
    double f = 1 / std::tan(CameraFovDegrees * Pi / 360);
    double sinR = std::sin(CameraRotationDegrees * Pi / 180), cosR = std::cos(CameraRotationDegrees * Pi / 180);
    double halfW = RoomWidth / 2.0, halfH = RoomHeight / 2.0;

    // The screen row of a point at floor depth z, height y above the floor (the plugin's
    // camera: view (0.75 f x, f (h - y cos r - z sin r), z cos r - y sin r + 1), Allegro's
    // projection onto the whole screen).
    double Row(double z, double y = 0) const {
        return halfH + f * (CameraHeight - y * cosR - z * sinR) / (z * cosR - y * sinR + 1) * halfH;
    }
    double Column(double x, double z, double y = 0) const {
        return halfW + 0.75 * f * x / (z * cosR - y * sinR + 1) * halfW;
    }
    // The floor point seen at a screen pixel below the horizon.
    void Floor(double column, double row, double *x, double *z) const {
        double d = (row - halfH) / halfH;
        *z = (f * CameraHeight - d) / (d * cosR + f * sinR);
        *x = (column - halfW) / halfW * (*z * cosR + 1) / (0.75 * f);
    }
};

int Mix(int a, int b, double t, int shift) {
    int ca = (a >> shift) & 255, cb = (b >> shift) & 255;
    return int(ca + (cb - ca) * std::clamp(t, 0.0, 1.0)) << shift;
}
int MixColour(int a, int b, double t) { return Mix(a, b, t, 16) | Mix(a, b, t, 8) | Mix(a, b, t, 0); }

bool WriteRoom(const std::string &path) {
    BITMAP *room = create_bitmap_ex(24, RoomWidth, RoomHeight);
    if (room == nullptr) return false;
    const RoomCamera camera;
    const int wallColour = makecol24(118, 128, 150), skirting = makecol24(70, 60, 56);
    const int tileLight = makecol24(196, 170, 128), tileDark = makecol24(150, 116, 82), haze = makecol24(120, 112, 110);
    const double wallBottom = camera.Row(WallDistance);
    for (int row = 0; row < RoomHeight; ++row)
        for (int column = 0; column < RoomWidth; ++column) {
            int colour = wallColour;
            if (row + 0.5 > wallBottom) {
                double x, z;
                camera.Floor(column + 0.5, row + 0.5, &x, &z);
                bool light = (int(std::floor(x / TileSize)) + int(std::floor(z / TileSize))) % 2 == 0;
                colour = MixColour(light ? tileLight : tileDark, haze, z / (WallDistance * 1.5));
            }
            putpixel(room, column, row, colour);
        }
    // On the wall, drawn in its plane: a skirting board, a window and a picture.
    auto wallRect = [&](double x0, double y0, double x1, double y1, int colour) {
        rectfill(room, int(camera.Column(x0, WallDistance)), int(camera.Row(WallDistance, y1)),
                 int(camera.Column(x1, WallDistance)), int(camera.Row(WallDistance, y0)), colour);
    };
    wallRect(-2000, 0, 2000, 12, skirting);
    wallRect(-260, 60, -120, 170, makecol24(60, 50, 44));
    wallRect(-252, 68, -128, 162, makecol24(170, 205, 235));
    vline(room, int(camera.Column(-190, WallDistance)), int(camera.Row(WallDistance, 162)),
          int(camera.Row(WallDistance, 68)), makecol24(60, 50, 44));
    wallRect(120, 90, 220, 150, makecol24(90, 64, 40));
    wallRect(126, 96, 214, 144, makecol24(90, 140, 96));
    bool ok = save_bitmap(path.c_str(), room, nullptr) == 0;
    destroy_bitmap(room);
    return ok;
}

}  // namespace

float Distance(const au::Vec3 &a, const au::Vec3 &b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// Weights every vertex within Zone of a joint between the two bones it joins: half and half
// at the joint, its own bone's alone at the zone's edge. Before scaling.
void SmoothJoints(au::Ms3dModel &model) {
    constexpr float Zone = 0.7f;
    for (au::Ms3dVertex &v : model.vertices) {
        const int own = v.boneIndex;
        for (int j = 0; j < JointCount && own >= 0; ++j) {
            const int parent = Skeleton[j].parent;
            // The joint between bone j and its parent: a vertex of either side blends with the other.
            const int other = own == j ? parent : own == parent ? j : -1;
            if (other < 0) continue;
            const float d = Distance(v.position, JointPosition(j));
            if (d >= Zone) continue;
            const int kept = int(std::lround(50 + 50 * d / Zone));
            v.joints[0] = int8_t(other);
            v.weights[0] = uint8_t(kept);
            v.weights[1] = uint8_t(100 - kept);
            break;
        }
    }
    model.sections = true;
}

// The sword, in the hero's units (scaled by ModelScale): grip, crossguard and blade.
void BuildSword(au::Ms3dModel &model) {
    MeshBuilder mesh(model);
    mesh.Box(-1, {-0.09f, -0.09f, -0.55f}, {0.09f, 0.09f, 0.05f}, ShoeRegion);
    mesh.Box(-1, {-0.55f, -0.08f, 0.05f}, {0.55f, 0.08f, 0.2f}, ShoeRegion);
    mesh.Box(-1, {-0.1f, -0.03f, 0.2f}, {0.1f, 0.03f, 3.4f}, ShirtRegion);
    mesh.Finish();
    model.groups[0].name = "sword";
}

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fputs("usage: solidar_make_samples OUTDIR\n", stderr);
        return 2;
    }
    const std::string out = argv[1];
    std::error_code made;
    std::filesystem::create_directories(out, made);  // a folder that exists already is fine
    solidar::StartAllegro();
    set_color_depth(32);

    au::Ms3dModel hero;
    BuildMesh(hero);
    BuildSkeleton(hero);
    au::Ms3dModel smooth = hero;
    SmoothJoints(smooth);
    auto scale = [](au::Vec3 &v) { v = au::Vec3{v.x * ModelScale, v.y * ModelScale, v.z * ModelScale}; };
    for (au::Ms3dModel *model : {&hero, &smooth}) {
        for (au::Ms3dVertex &v : model->vertices) scale(v.position);
        for (au::Ms3dJoint &j : model->joints) {
            scale(j.position);
            for (au::Ms3dKey &translation : j.translationKeys) scale(translation.value);
        }
    }
    hero.sections = true;
    hero.hasModelComment = true;
    hero.modelComment = "solidar clips 1\nfacing +z file\nclip 0 24 Walk\nclip 30 54 Wave\nclip 60 84 Talk\nclip 90 90 Stand\n";
    smooth.hasModelComment = true;
    smooth.modelComment = hero.modelComment;
    au::Ms3dModel sword;
    BuildSword(sword);
    for (au::Ms3dVertex &v : sword.vertices) scale(v.position);
    const std::vector<int> toon = {35, 35, 35, 35, 60, 60, 60, 60, 82, 82, 82, 82, 100, 100, 100, 100};
    bool ok = au::WriteFile(out + "/hero.ms3d", au::WriteMs3d(hero)) && WriteTexture(out + "/hero.png") &&
              au::WriteFile(out + "/hero-smooth.ms3d", au::WriteMs3d(smooth)) &&
              au::WriteFile(out + "/sword.ms3d", au::WriteMs3d(sword)) &&
              au::WriteFile(out + "/toon.shd", au::WriteShd(toon)) && WriteRoom(out + "/room.png") &&
              au::WriteFile(out + "/axes.ms3d", au::WriteMs3d(Axes())) && WriteRows(out + "/rows.png");
    if (!ok) {
        std::fprintf(stderr, "solidar_make_samples: cannot write into %s\n", out.c_str());
        return 1;
    }
    std::printf("wrote %s/hero.ms3d (%zu vertices, %zu triangles), hero-smooth.ms3d, sword.ms3d, hero.png, toon.shd, "
                "room.png, axes.ms3d, rows.png\n",
                out.c_str(),
                hero.vertices.size(), hero.triangles.size());
    return 0;
}
