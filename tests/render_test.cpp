#include <gtest/gtest.h>
#include <allegro.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "camera/camera.h"
#include "math/matrix3x4.h"
#include "model/allegro_startup.h"
#include "model/g3d_object.h"
#include "render/lighting.h"
#include "render/render_pipeline.h"

using namespace solidar;

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;

struct Rect {
    int left, right, top, bottom;
};

bool operator==(const Rect &a, const Rect &b) {
    return a.left == b.left && a.right == b.right && a.top == b.top && a.bottom == b.bottom;
}
std::ostream &operator<<(std::ostream &out, const Rect &r) {
    return out << "(left " << r.left << ", right " << r.right << ", top " << r.top << ", bottom "
               << r.bottom << ")";
}

const Rect kNothing{kWidth, 0, kHeight, 0};

// The settings every render of these tests reads.
RenderSettings settings;

// The off-screen bitmap and z-buffer as room entry leaves them: magenta and 0, with the
// projection of the whole screen and the fixed view 150 units in front of the eye.
class Scene {
public:
    BITMAP *bitmap = nullptr;
    BITMAP *zbuffer = nullptr;

    explicit Scene(int depth) {
        settings = RenderSettings{};
        StartAllegro();
        set_color_depth(depth);
        bitmap = create_bitmap(kWidth, kHeight);
        clear_to_color(bitmap, Magenta());
        zbuffer = create_zbuffer(bitmap);
        clear_zbuffer(zbuffer, 0);
        set_zbuffer(zbuffer);
        BuildFixedView(settings.viewMatrix);
        SetDefaultCelShadingMap(settings);
        set_trans_blender(0, 0, 0, 0);
    }
    ~Scene() {
        destroy_zbuffer(zbuffer);
        destroy_bitmap(bitmap);
    }

    // The whole screen, projected as set_projection_viewport(0, 0, 320, 200) projects.
    RenderTarget Target() const {
        return RenderTarget{bitmap, zbuffer, kWidth, kHeight, Projection{160, 100, 160, 100}};
    }

    int Magenta() const { return makecol(255, 0, 255); }
    int Grey(int level) const { return makecol(level, level, level); }
    int Pixel(int x, int y) const { return getpixel(bitmap, x, y); }
    bool Drawn(int x, int y) const { return Pixel(x, y) != Magenta(); }

    // Bounding box of every pixel that is not magenta.
    Rect DrawnBox() const {
        Rect box = kNothing;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                if (!Drawn(x, y)) continue;
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
            }
        }
        return box;
    }

    void Clear() {
        clear_to_color(bitmap, Magenta());
        clear_zbuffer(zbuffer, 0);
    }
};

// Meshes built in memory, one vertex per triangle corner; G3DObject's arrays filled as a
// loader leaves them (u, v already in texels).
struct Corner {
    Vector3 position;
    float u = 0, v = 0;
    Vector3 normal{0, 0, 1};  // as load-time normals of a square facing the eye
};

class Mesh {
public:
    G3DObject model;

    ~Mesh() {
        // The textures are the test's: released here whichever destructor the model has.
        for (int i = 0; i < model.materialCount; ++i) {
            if (model.textures[i]) destroy_bitmap(model.textures[i]);
            model.textures[i] = nullptr;
        }
    }

    int AddTriangle(const Corner &a, const Corner &b, const Corner &c) {
        Triangle t{};
        const Corner *corners[3] = {&a, &b, &c};
        for (int i = 0; i < 3; ++i) {
            t.vertexIndices[i] = static_cast<int32_t>(corners_.size());
            t.u[i] = corners[i]->u;
            t.v[i] = corners[i]->v;
            corners_.push_back(*corners[i]);
        }
        triangles_.push_back(t);
        return static_cast<int>(triangles_.size()) - 1;
    }

    void AddGroup(std::vector<int> triangles, int material) {
        groups_.push_back({std::move(triangles), material});
    }

    int AddTexture(BITMAP *texture) {
        textures_.push_back(texture);
        return static_cast<int>(textures_.size()) - 1;
    }

    // Copies what was added into the model's arrays.
    G3DObject &Build() {
        const int n = static_cast<int>(corners_.size());
        model.vertexCount = n;
        model.posedVertices.reset(new Vector3[n]);
        model.posedNormals.reset(new Vector3[n]);
        for (int i = 0; i < n; ++i) {
            model.posedVertices[i] = corners_[i].position;
            model.posedNormals[i] = corners_[i].normal;
        }
        model.triangleCount = static_cast<int32_t>(triangles_.size());
        model.triangles.reset(new Triangle[triangles_.size()]);
        for (size_t i = 0; i < triangles_.size(); ++i) model.triangles[i] = triangles_[i];
        model.groupCount = static_cast<int32_t>(groups_.size());
        model.groups.reset(new Group[groups_.size()]);
        for (size_t g = 0; g < groups_.size(); ++g) {
            Group &group = model.groups[g];
            group.triangleCount = static_cast<int32_t>(groups_[g].triangles.size());
            group.materialIndex = groups_[g].material;
            if (group.triangleCount) {
                group.triangleIndices.reset(new int32_t[group.triangleCount]);
                for (int k = 0; k < group.triangleCount; ++k) {
                    group.triangleIndices[k] = groups_[g].triangles[k];
                }
            }
        }
        model.materialCount = static_cast<int32_t>(textures_.size());
        model.textures.reset(new BITMAP *[textures_.size()]);
        for (size_t i = 0; i < textures_.size(); ++i) model.textures[i] = textures_[i];
        return model;
    }

private:
    struct GroupSpec {
        std::vector<int> triangles;
        int material;
    };
    std::vector<Corner> corners_;
    std::vector<Triangle> triangles_;
    std::vector<GroupSpec> groups_;
    std::vector<BITMAP *> textures_;
};

Rect Render(G3DObject &model, Scene &scene) {
    const PixelRect r = solidar::Render(model, settings, scene.Target());
    return Rect{r.left, r.right, r.top, r.bottom};
}

// A square of side 2·half in the model's z = 0 plane, as two triangles. Facing the eye
// it is wound so that the projected z-normal is negative; the first corner of the first
// triangle is the bottom right one, the last to grow the rectangle in a naive scan.
std::vector<int> AddSquare(Mesh &mesh, float half, float textureSize, bool front,
                           Vector3 normal = {0, 0, 1}) {
    auto corner = [&](float x, float y) {
        return Corner{{x, y, 0}, (x + half) / (2 * half) * textureSize,
                      (y + half) / (2 * half) * textureSize, normal};
    };
    const Corner a = corner(-half, -half), b = corner(half, -half), c = corner(half, half),
                 d = corner(-half, half);
    if (front) return {mesh.AddTriangle(c, b, a), mesh.AddTriangle(c, a, d)};
    return {mesh.AddTriangle(c, a, b), mesh.AddTriangle(c, d, a)};
}

// Texel (i, j) of the 4x4 test texture.
int TexelColour(int i, int j) { return makecol(40 * i + 20, 40 * j + 20, 200); }

BITMAP *CheckerTexture() {
    BITMAP *texture = create_bitmap(4, 4);
    for (int j = 0; j < 4; ++j) {
        for (int i = 0; i < 4; ++i) putpixel(texture, i, j, TexelColour(i, j));
    }
    return texture;
}

BITMAP *PlainTexture(int colour) {
    BITMAP *texture = create_bitmap(4, 4);
    clear_to_color(texture, colour);
    return texture;
}

// Placed 106 in front of the fixed view, a model's z = 0 plane lies at depth 256, where
// 1/z is exact: a square of half side 64 covers x 120..200 and y 75..125 on screen.
constexpr Vector3 kAtDepth256{0, 0, 106};
const Rect kSquare256{120, 200, 75, 125};
// Placed here, model coordinates are view coordinates.
constexpr Vector3 kAtEye{0, 0, -150};

// Every drawn pixel lies in the reported rectangle, whose edges are at most slack pixels
// beyond the drawing (the rasteriser leaves out pixels at thin corners).
void ExpectRectangleHoldsTheDrawing(const Scene &scene, const Rect &reported, int slack = 1) {
    const Rect drawn = scene.DrawnBox();
    EXPECT_LE(reported.left, drawn.left);
    EXPECT_GE(reported.right, drawn.right);
    EXPECT_LE(reported.top, drawn.top);
    EXPECT_GE(reported.bottom, drawn.bottom);
    EXPECT_LE(drawn.left - reported.left, slack);
    EXPECT_LE(reported.right - drawn.right, slack);
    EXPECT_LE(drawn.top - reported.top, slack);
    EXPECT_LE(reported.bottom - drawn.bottom, slack);
}

class RenderDepthTest : public ::testing::TestWithParam<int> {};

TEST_P(RenderDepthTest, TexturedSquareShowsItsTexelsInItsRectangle) {
    Scene scene(GetParam());
    Mesh mesh;
    mesh.AddGroup(AddSquare(mesh, 64, 4, true), mesh.AddTexture(CheckerTexture()));
    G3DObject &model = mesh.Build();
    model.position = kAtDepth256;

    const Rect reported = Render(model, scene);
    EXPECT_EQ(kSquare256, reported);
    ExpectRectangleHoldsTheDrawing(scene, reported);
    // Each texel covers 20 x 12.5 pixels; look at the middle of each.
    for (int j = 0; j < 4; ++j) {
        for (int i = 0; i < 4; ++i) {
            const int x = 120 + 20 * i + 10, y = 75 + j * 25 / 2 + 6;
            EXPECT_EQ(TexelColour(i, j), scene.Pixel(x, y)) << "texel " << i << ", " << j;
        }
    }
    for (int y = 76; y < 124; ++y) {
        for (int x = 121; x < 199; ++x) ASSERT_TRUE(scene.Drawn(x, y)) << x << ", " << y;
    }
    for (int i = 0; i < 2; ++i) EXPECT_EQ(InView, model.triangles[i].renderFlags);
}

// Untextured faces without light get one grey, the same for "no material" and for a
// material without a texture.
TEST_P(RenderDepthTest, UntexturedGroupsAreNeutralGreyWithoutLight) {
    Scene scene(GetParam());
    Mesh mesh;
    mesh.AddGroup(AddSquare(mesh, 32, 4, true), -1);
    std::vector<int> second = AddSquare(mesh, 64, 4, true);
    mesh.AddGroup(second, mesh.AddTexture(nullptr));
    G3DObject &model = mesh.Build();
    model.position = kAtDepth256;

    Render(model, scene);
    EXPECT_EQ(scene.Grey(160), scene.Pixel(160, 100)) << "material -1";
    EXPECT_EQ(scene.Grey(160), scene.Pixel(125, 80)) << "material without texture";
}

// In the lit modes an untextured face is filled with the grey of its light value.
TEST_P(RenderDepthTest, UntexturedGroupsInLitModesAreTheGreyOfTheirLight) {
    struct Case {
        int mode;
        float ambient;
        Vector3 direction;
        float level;
        int grey;
    };
    const Case cases[] = {
        {eFlat, 0.5f, {0, 0, 0}, 1, 127},
        {eGouraud, 0.25f, {0, 0, 0}, 1, 63},
        {eCelShading, 1, {0, 0, 1}, 0.5f, 127},  // along the corner normals
        {eFlat, 0, {0, 0, 1}, 1, 255},           // along the face normal
    };
    for (const Case &c : cases) {
        Scene scene(GetParam());
        Mesh mesh;
        mesh.AddGroup(AddSquare(mesh, 64, 4, true), -1);
        G3DObject &model = mesh.Build();
        model.position = kAtDepth256;
        ApplyLightMode(settings, c.mode);
        settings.ambientLight = c.ambient;
        settings.globalLightDirection = c.direction;
        settings.globalLightLevel = c.level;
        Render(model, scene);
        EXPECT_EQ(scene.Grey(c.grey), scene.Pixel(160, 100)) << "mode " << c.mode;
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, RenderDepthTest, ::testing::Values(16, 32));

TEST(RenderTest, BackFacesAreCulledUnlessDrawBackFacesAndFlaggedEitherWay) {
    for (uint8_t drawBackFaces : {0, 1}) {
        Scene scene(32);
        Mesh mesh;
        mesh.AddGroup(AddSquare(mesh, 64, 4, false), mesh.AddTexture(CheckerTexture()));
        G3DObject &model = mesh.Build();
        model.position = kAtDepth256;
        settings.drawBackFaces = drawBackFaces;

        const Rect reported = Render(model, scene);
        for (int i = 0; i < 2; ++i) EXPECT_EQ(InView | BackFacing, model.triangles[i].renderFlags);
        if (drawBackFaces) {
            EXPECT_EQ(kSquare256, reported);
            EXPECT_TRUE(scene.Drawn(160, 100));
            ExpectRectangleHoldsTheDrawing(scene, reported);
        } else {
            EXPECT_EQ(kNothing, reported);
            EXPECT_EQ(kNothing, scene.DrawnBox());
        }
    }
}

// One corner behind the near plane, the other two well inside: the near plane alone
// cuts it into four corners, two of them on z = 0.1 at x = -0.05 and 0.05.
TEST(RenderTest, TriangleCrossingTheNearPlaneIsClippedAndDrawn) {
    Scene scene(32);
    Mesh mesh;
    mesh.AddGroup({mesh.AddTriangle({{0, 0.08f, -1}}, {{-0.5f, -0.5f, 10}}, {{0.5f, -0.5f, 10}})},
                  -1);
    G3DObject &model = mesh.Build();
    model.position = kAtEye;

    const Rect reported = Render(model, scene);
    EXPECT_EQ(InView, model.triangles[0].renderFlags);
    // The corner behind the plane would project to (160, 92).
    EXPECT_NEAR(80, reported.left, 1);
    EXPECT_NEAR(240, reported.right, 1);
    EXPECT_EQ(95, reported.top);
    EXPECT_NEAR(122, reported.bottom, 1);
    ExpectRectangleHoldsTheDrawing(scene, reported, 4);
    EXPECT_TRUE(scene.Drawn(160, 110));
    EXPECT_TRUE(scene.Drawn(90, 121));
    EXPECT_TRUE(scene.Drawn(230, 121));
    // Clipping makes new first corners; the fill stays the group's grey.
    for (int y = reported.top; y <= reported.bottom; ++y) {
        for (int x = reported.left; x <= reported.right; ++x) {
            if (!scene.Drawn(x, y)) continue;
            ASSERT_EQ(scene.Grey(160), scene.Pixel(x, y)) << x << ", " << y;
        }
    }
}

TEST(RenderTest, TrianglesOutsideOnePlaneAreRejected) {
    struct Case {
        const char *name;
        Vector3 a, b, c;
    };
    const Case cases[] = {
        {"behind the near plane", {-1, 0, 0.05f}, {1, 0, 0.05f}, {0, 1, -5}},
        {"right of x = z", {300, 0, 100}, {400, 10, 100}, {350, -10, 100}},
        {"left of x = -z", {-300, 0, 100}, {-350, -10, 100}, {-400, 10, 100}},
        {"below y = z", {0, 300, 100}, {10, 400, 100}, {-10, 350, 100}},
        {"above y = -z", {0, -300, 100}, {-10, -350, 100}, {10, -400, 100}},
    };
    for (const Case &c : cases) {
        Scene scene(32);
        Mesh mesh;
        mesh.AddGroup({mesh.AddTriangle({c.a}, {c.b}, {c.c}), mesh.AddTriangle({c.a}, {c.c}, {c.b})},
                      -1);
        G3DObject &model = mesh.Build();
        model.position = kAtEye;
        model.triangles[0].renderFlags = InView | BackFacing;
        model.triangles[1].renderFlags = InView;
        settings.drawBackFaces = 1;

        EXPECT_EQ(kNothing, Render(model, scene)) << c.name;
        EXPECT_EQ(kNothing, scene.DrawnBox()) << c.name;
        EXPECT_EQ(BackFacing, model.triangles[0].renderFlags) << c.name << ": BackFacing kept";
        EXPECT_EQ(0, model.triangles[1].renderFlags) << c.name;
    }
}

TEST(RenderTest, ModelsWithNothingToDrawReportTheEmptyRectangle) {
    Scene scene(32);
    {
        Mesh none;
        EXPECT_EQ(kNothing, Render(none.Build(), scene)) << "no groups";
    }
    {
        Mesh empty;
        empty.AddGroup({}, -1);
        EXPECT_EQ(kNothing, Render(empty.Build(), scene)) << "a group without triangles";
    }
    {
        Mesh culled;
        culled.AddGroup(AddSquare(culled, 64, 4, false), -1);
        G3DObject &model = culled.Build();
        model.position = kAtDepth256;
        EXPECT_EQ(kNothing, Render(model, scene)) << "all back faces";
    }
    EXPECT_EQ(kNothing, scene.DrawnBox());
}

TEST(RenderTest, EdgeOnTriangleCountsAsBackFacing) {
    for (uint8_t drawBackFaces : {0, 1}) {
        Scene scene(32);
        Mesh mesh;
        // In the plane x = 0, which holds the eye: all corners project to x = 160.
        mesh.AddGroup({mesh.AddTriangle({{0, -10, 100}}, {{0, 10, 100}}, {{0, 0, 110}})}, -1);
        G3DObject &model = mesh.Build();
        model.position = kAtEye;
        settings.drawBackFaces = drawBackFaces;

        const Rect reported = Render(model, scene);
        EXPECT_EQ(InView | BackFacing, model.triangles[0].renderFlags);
        if (drawBackFaces) {
            EXPECT_EQ(160, reported.left);
            EXPECT_EQ(160, reported.right);
        } else {
            EXPECT_EQ(kNothing, reported);
        }
    }
}

// A corner on the side plane x = z has code 0: the triangle is drawn whole, and the
// rectangle reaches the bitmap's width.
TEST(RenderTest, CornerOnASidePlaneIsDrawnUnclipped) {
    Scene scene(32);
    Mesh mesh;
    mesh.AddGroup({mesh.AddTriangle({{0, 0, 128}}, {{0, 64, 128}}, {{128, 0, 128}})}, -1);
    G3DObject &model = mesh.Build();
    model.position = kAtEye;

    EXPECT_EQ((Rect{160, 320, 100, 150}), Render(model, scene));
    EXPECT_TRUE(scene.Drawn(280, 105));
}

TEST(RenderTest, UntexturedGroupsAreDepthTestedInEitherOrder) {
    for (bool nearFirst : {true, false}) {
        Scene scene(32);
        Mesh mesh;
        ApplyLightMode(settings, eGouraud);
        settings.ambientLight = 0.5f;
        settings.globalLightDirection = {0, 0, 1};
        // Both squares in the model's z = 0 plane; the far one is pushed back through its
        // corners. The near one faces the light (white), the far one does not (127).
        std::vector<int> nearSquare = AddSquare(mesh, 32, 4, true, {0, 0, 1});
        std::vector<int> farSquare = AddSquare(mesh, 64, 4, true, {0, 0, -1});
        if (nearFirst) {
            mesh.AddGroup(nearSquare, -1);
            mesh.AddGroup(farSquare, mesh.AddTexture(nullptr));
        } else {
            mesh.AddGroup(farSquare, mesh.AddTexture(nullptr));
            mesh.AddGroup(nearSquare, -1);
        }
        G3DObject &model = mesh.Build();
        for (int i = 6; i < 12; ++i) model.posedVertices[i].z = 50;
        model.position = kAtDepth256;

        Render(model, scene);
        EXPECT_EQ(scene.Grey(255), scene.Pixel(160, 100)) << "near first " << nearFirst;
        EXPECT_EQ(scene.Grey(127), scene.Pixel(130, 82)) << "near first " << nearFirst;
    }
}

// A white texture through each mode's blender; modes above 3 draw as eDisable does.
TEST(RenderTest, TexturedGroupsAreLitByTheInstalledBlender) {
    struct Case {
        int mode;
        int grey;
    };
    // Ambient 0.25 and no direction: light value 63 in eFlat and eGouraud (the
    // translucency blender gives 255·64/256), 0 in eCelShading (band 0 at 50 %).
    const Case cases[] = {{eDisable, 255}, {eFlat, 63}, {eGouraud, 63}, {eCelShading, 127},
                          {4, 255},        {100, 255}};
    for (const Case &c : cases) {
        Scene scene(32);
        Mesh mesh;
        mesh.AddGroup(AddSquare(mesh, 64, 4, true), mesh.AddTexture(PlainTexture(makecol(255, 255, 255))));
        mesh.AddGroup({mesh.AddTriangle({{-90, -40, 0}}, {{-70, -20, 0}}, {{-70, -40, 0}})}, -1);
        G3DObject &model = mesh.Build();
        model.position = kAtDepth256;
        ApplyLightMode(settings, c.mode);
        settings.ambientLight = 0.25f;
        settings.globalLightDirection = {0, 0, 0};

        Render(model, scene);
        EXPECT_EQ(scene.Grey(c.grey), scene.Pixel(160, 100)) << "mode " << c.mode;
        if (c.mode > eCelShading) {
            EXPECT_EQ(scene.Grey(160), scene.Pixel(113, 86)) << "untextured, mode " << c.mode;
        }
    }
}

TEST(RenderTest, PlacementTakesEffectAtTheNextRender) {
    Scene scene(32);
    Mesh mesh;
    mesh.AddGroup(AddSquare(mesh, 64, 4, true), -1);
    G3DObject &model = mesh.Build();
    model.position = kAtDepth256;
    EXPECT_EQ(kSquare256, Render(model, scene));

    scene.Clear();
    model.position = {128, 0, 106};  // 80 pixels right at depth 256
    EXPECT_EQ((Rect{200, 280, 75, 125}), Render(model, scene));

    scene.Clear();
    model.position = kAtDepth256;
    model.scale = 0.5f;
    EXPECT_EQ((Rect{140, 180, 87, 112}), Render(model, scene));

    scene.Clear();
    model.scale = 1;
    model.orientation = {0, 0, 3.14159265f};  // half a turn about the view axis
    const Rect turned = Render(model, scene);
    EXPECT_NEAR(120, turned.left, 1);
    EXPECT_NEAR(200, turned.right, 1);
    EXPECT_EQ(InView, model.triangles[0].renderFlags);

    scene.Clear();
    model.orientation = {0, 0, 0};
    MatrixTranslation(settings.viewMatrix, Vector3{0, -64, 150});
    EXPECT_EQ((Rect{120, 200, 50, 100}), Render(model, scene));
}

TEST(RenderTest, UpdateTransformsBuildsTheThreeMatrices) {
    Scene scene(32);
    G3DObject model;
    model.position = {1, 2, 3};
    model.orientation = {0, 0, 1.5707964f};
    model.scale = 2;
    UpdateTransforms(model, settings.viewMatrix);
    const float c = std::cos(1.5707964f), s = std::sin(1.5707964f);
    const float expectedModel[12] = {2 * c, -2 * s, 0, 1, 2 * s, 2 * c, 0, 2, 0, 0, 2, 3};
    const float expectedView[12] = {2 * c, -2 * s, 0, 1, 2 * s, 2 * c, 0, 2, 0, 0, 2, 153};
    const float expectedRotation[12] = {c, -s, 0, 0, s, c, 0, 0, 0, 0, 1, 0};
    for (int i = 0; i < 12; ++i) {
        EXPECT_FLOAT_EQ(expectedModel[i], model.modelMatrix[i]) << i;
        EXPECT_FLOAT_EQ(expectedView[i], model.modelViewMatrix[i]) << i;
        EXPECT_FLOAT_EQ(expectedRotation[i], model.rotationMatrix[i]) << i;
    }
}

// Corners no loader lets through but a script's scale or placement can make (huge, not a
// number, at the eye): a polygon float arithmetic cannot place is not drawn, and whatever
// is drawn, pixels and depths, lies within the reported rectangle. Random meshes of such
// corners in every light mode; before the mend about one drawing in twenty-five wrote
// outside its rectangle.
TEST(RenderTest, CornersBeyondFloatArithmeticDrawNothingOutsideTheRectangle) {
    const float values[] = {0,      10,    -10,    40,      -40,     1e20f,  -1e20f, INFINITY,
                            -INFINITY, NAN, -149.99f, -150, -150.01f, 1e6f, -1e6f, 3e4f};
    unsigned state = 1;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    auto pick = [&] { return values[next() % 16]; };
    int drawings = 0;
    for (int run = 0; run < 2000; ++run) {
        Scene scene(32);
        settings.drawBackFaces = 1;
        ApplyLightMode(settings, int(next() % 4));
        Mesh mesh;
        const int texture = mesh.AddTexture(CheckerTexture());
        std::vector<int> triangles;
        for (int t = 0; t < 3; ++t) {
            Corner c[3];
            for (Corner &corner : c) corner = {{pick(), pick(), pick()}, float(next() % 5), float(next() % 5), {pick(), 1, 0}};
            triangles.push_back(mesh.AddTriangle(c[0], c[1], c[2]));
        }
        mesh.AddGroup(triangles, next() % 2 ? texture : -1);
        G3DObject &model = mesh.Build();
        const Rect r = Render(model, scene);
        const Rect drawn = scene.DrawnBox();
        if (drawn.left > drawn.right) continue;
        ++drawings;
        SCOPED_TRACE(run);
        ASSERT_TRUE(r.left <= drawn.left && r.right >= drawn.right && r.top <= drawn.top && r.bottom >= drawn.bottom)
            << "reported " << r << ", drawn " << drawn;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                if (reinterpret_cast<const float *>(scene.zbuffer->line[y])[x] == 0) continue;
                ASSERT_TRUE(x >= r.left && x <= r.right && y >= r.top && y <= r.bottom) << x << ", " << y;
            }
        }
    }
    EXPECT_GT(drawings, 300) << "the meshes are meant to draw something";
}

TEST(RenderTest, TrianglesNoGroupListsKeepTheirFlags) {
    Scene scene(32);
    Mesh mesh;
    std::vector<int> square = AddSquare(mesh, 64, 4, true);
    mesh.AddGroup({square[0]}, -1);
    G3DObject &model = mesh.Build();
    model.position = kAtDepth256;
    Render(model, scene);
    EXPECT_EQ(InView, model.triangles[0].renderFlags);
    EXPECT_EQ(0, model.triangles[1].renderFlags);
}

}  // namespace
