// Helpers for the model tests and benchmarks: Allegro set up for texture loading, small
// authored models, and the pairwise definition of edge linking that the fast LinkNeighbours
// must reproduce.
#pragma once

#include <allegro.h>

#include <algorithm>
#include <string>
#include <vector>

#include "authoring/authoring.h"
#include "math/vector3.h"
#include "model/allegro_startup.h"
#include "model/g3d_object.h"
#include "support/temp_dir.h"

namespace model_fixtures {

namespace authoring = solidar_authoring;

// Allegro started as the plugin starts it, at 32 bits as the engine runs it.
inline void InitAllegroForTextures() {
    solidar::StartAllegro();
    set_color_depth(32);
}

// Writes a w x h 32-bit bitmap file (.bmp or .png by extension) filled with one colour.
inline bool WriteTexture(const std::string &path, int w, int h) {
    InitAllegroForTextures();
    BITMAP *bitmap = create_bitmap_ex(32, w, h);
    clear_to_color(bitmap, makecol32(200, 100, 50));
    int ok = save_bitmap(path.c_str(), bitmap, nullptr);
    destroy_bitmap(bitmap);
    return ok == 0;
}

inline authoring::Vec3 V(float x, float y, float z) { return authoring::Vec3{x, y, z}; }

enum class Sides { Front, Both };

// A square from (low, low) to (high, high) in the x-y plane, the unit square by default:
// corners 0-3 counter-clockwise from (low, low), triangles 0-1-2 and 0-2-3 (Both adds them
// reversed, so it shows from behind too), each corner's texture coordinates its place in the
// square. One untextured group, no joints.
inline authoring::Ms3dModel SquareMs3d(float low = 0, float high = 1, Sides sides = Sides::Front) {
    authoring::Ms3dModel model;
    const float place[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const auto &p : place)
        model.vertices.push_back({V(p[0] ? high : low, p[1] ? high : low, 0), -1});
    const uint16_t front[2][3] = {{0, 1, 2}, {0, 2, 3}}, back[2][3] = {{2, 1, 0}, {3, 2, 0}};
    authoring::Ms3dGroup group{"square", {}, -1};
    auto add = [&](const uint16_t (&corners)[3]) {
        authoring::Ms3dTriangle triangle;
        for (int k = 0; k < 3; ++k) {
            triangle.vertexIndices[k] = corners[k];
            triangle.s[k] = place[corners[k]][0];
            triangle.t[k] = place[corners[k]][1];
        }
        group.triangleIndices.push_back(static_cast<uint16_t>(model.triangles.size()));
        model.triangles.push_back(triangle);
    };
    for (const auto &corners : front) add(corners);
    if (sides == Sides::Both)
        for (const auto &corners : back) add(corners);
    model.groups = {group};
    return model;
}

// The square of the plugin tests, 20 each way from the centre and showing from both sides,
// bound to one joint whose key k turns it 0.1 k about y and moves it slide k along x, over
// frameCount keyframes at 10 a second.
inline authoring::Ms3dModel AnimatedSquareMs3d(int frameCount, float slide = 0) {
    authoring::Ms3dModel model = SquareMs3d(-20, 20, Sides::Both);
    model.fps = 10;
    for (authoring::Ms3dVertex &vertex : model.vertices) vertex.boneIndex = 0;
    authoring::Ms3dJoint joint;
    joint.name = "root";
    for (int k = 0; k < frameCount; ++k) {
        const float time = static_cast<float>(k) / model.fps;
        joint.rotationKeys.push_back(authoring::Ms3dKey{time, V(0, 0.1f * k, 0)});
        joint.translationKeys.push_back(authoring::Ms3dKey{time, V(slide * k, 0, 0)});
    }
    model.joints.push_back(joint);
    return model;
}

// The square of the plugin tests: centred, of the given half-size, showing from both sides.
inline bool WriteSquareModel(const std::string &path, float halfSize) {
    return authoring::WriteFile(path, authoring::WriteMs3d(SquareMs3d(-halfSize, halfSize, Sides::Both)));
}

// Which way the faces of a box turn: out of it, into it, or both (each face twice).
enum class Faces { Outward, Inward, Both };

// Adds to the first group a box from low to high.
inline void AddBox(authoring::Ms3dModel &model, authoring::Vec3 low, authoring::Vec3 high, Faces faces = Faces::Both) {
    const uint16_t base = static_cast<uint16_t>(model.vertices.size());
    for (int i = 0; i < 8; ++i)
        model.vertices.push_back({V(i & 1 ? high.x : low.x, i & 2 ? high.y : low.y, i & 4 ? high.z : low.z), -1});
    // Corners counter-clockwise seen from outside, in a right-handed frame.
    const int sides[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto &f : sides) {
        const int out[2][3] = {{f[0], f[1], f[2]}, {f[0], f[2], f[3]}};
        const int in[2][3] = {{f[2], f[1], f[0]}, {f[3], f[2], f[0]}};
        for (int pass = 0; pass < 2; ++pass) {
            if ((pass == 0 && faces == Faces::Inward) || (pass == 1 && faces == Faces::Outward)) continue;
            for (const auto &c : pass == 0 ? out : in) {
                authoring::Ms3dTriangle t;
                for (int k = 0; k < 3; ++k) t.vertexIndices[k] = static_cast<uint16_t>(base + c[k]);
                model.groups[0].triangleIndices.push_back(static_cast<uint16_t>(model.triangles.size()));
                model.triangles.push_back(t);
            }
        }
    }
}

// A thin stem standing on y = 0 (up is +y in the file) under a wide flat cap: from straight
// above, its shadow reaches well past the stem.
inline authoring::Ms3dModel MushroomMs3d(Faces faces = Faces::Both) {
    authoring::Ms3dModel model;
    model.groups = {authoring::Ms3dGroup{"mushroom", {}, -1}};
    AddBox(model, authoring::Vec3{-0.3f, 0, -0.3f}, authoring::Vec3{0.3f, 3, 0.3f}, faces);
    AddBox(model, authoring::Vec3{-2, 3, -2}, authoring::Vec3{2, 3.4f, 2}, faces);
    return model;
}

inline bool EdgeNear(const solidar::Vector3 &a, const solidar::Vector3 &b) {
    return solidar::Vector3NearlyEqual(a, b, 0.001f) != 0;
}

// Every triangle against every later one, edge by edge: the definition itself.
inline void PairwiseLinkNeighbours(solidar::Triangle *t, int count, const solidar::Vector3 *v) {
    for (int i = 0; i < count; ++i) t[i].neighbours[0] = t[i].neighbours[1] = t[i].neighbours[2] = 0;
    for (int i = 0; i < count; ++i)
        for (int j = i + 1; j < count; ++j)
            for (int k = 0; k < 3; ++k) {
                if (t[i].neighbours[k] != 0) continue;
                int a = t[i].vertexIndices[k], b = t[i].vertexIndices[(k + 1) % 3];
                for (int e = 0; e < 3; ++e) {
                    int c = t[j].vertexIndices[e], d = t[j].vertexIndices[(e + 1) % 3];
                    bool match = (a == c && b == d) || (a == d && b == c) ||
                                 (EdgeNear(v[a], v[c]) && EdgeNear(v[b], v[d])) ||
                                 (EdgeNear(v[a], v[d]) && EdgeNear(v[b], v[c]));
                    if (match) {
                        t[i].neighbours[k] = j + 1;
                        t[j].neighbours[e] = i + 1;
                    }
                }
            }
}

// A random mesh that exercises the linking rules: vertices drawn from a small pool, some
// duplicated at, inside or just outside the tolerance, so that edges are shared by index,
// by position, and by more than two triangles.
struct RandomMesh {
    std::vector<solidar::Vector3> vertices;
    std::vector<solidar::Triangle> triangles;
};

inline RandomMesh MakeRandomMesh(unsigned seed, int vertexPool, int triangleCount) {
    RandomMesh mesh;
    unsigned state = seed * 2654435761u + 1;
    auto next = [&state]() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    for (int n = 0; n < vertexPool; ++n)
        mesh.vertices.push_back({float(next() % 8), float(next() % 8), float(next() % 4)});
    const float offsets[] = {0.0f, 0.0005f, 0.001f, 0.00101f, -0.001f, 0.002f};
    for (int n = 0; n < vertexPool; ++n) {
        solidar::Vector3 p = mesh.vertices[next() % vertexPool];
        p.x += offsets[next() % 6];
        p.y += offsets[next() % 6];
        mesh.vertices.push_back(p);
    }
    for (int t = 0; t < triangleCount; ++t) {
        solidar::Triangle tri{};
        for (int k = 0; k < 3; ++k) tri.vertexIndices[k] = int(next() % mesh.vertices.size());
        mesh.triangles.push_back(tri);
    }
    return mesh;
}

// The mesh with every vertex moved into a box of side `side` at the origin, its shape kept:
// the vertices cluster as densely as a crafted file may make them.
inline RandomMesh Pressed(const RandomMesh &mesh, float side) {
    RandomMesh pressed = mesh;
    float low[3] = {1e30f, 1e30f, 1e30f}, high[3] = {-1e30f, -1e30f, -1e30f};
    for (const solidar::Vector3 &v : mesh.vertices)
        for (int axis = 0; axis < 3; ++axis) {
            low[axis] = std::min(low[axis], (&v.x)[axis]);
            high[axis] = std::max(high[axis], (&v.x)[axis]);
        }
    for (solidar::Vector3 &v : pressed.vertices)
        for (int axis = 0; axis < 3; ++axis) {
            const float extent = high[axis] - low[axis];
            (&v.x)[axis] = extent > 0 ? ((&v.x)[axis] - low[axis]) / extent * side : 0;
        }
    return pressed;
}

// A grid surface of about triangleCount triangles, every vertex shared, like a real mesh.
inline RandomMesh MakeGridMesh(int triangleCount) {
    RandomMesh mesh;
    int side = 1;
    while (2 * side * side < triangleCount) ++side;
    for (int y = 0; y <= side; ++y)
        for (int x = 0; x <= side; ++x)
            mesh.vertices.push_back({x * 0.37f, y * 0.41f, float((x * 7 + y * 3) % 5) * 0.1f});
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            int a = y * (side + 1) + x, b = a + 1, c = a + side + 1, d = c + 1;
            solidar::Triangle t1{}, t2{};
            t1.vertexIndices[0] = a, t1.vertexIndices[1] = b, t1.vertexIndices[2] = d;
            t2.vertexIndices[0] = a, t2.vertexIndices[1] = d, t2.vertexIndices[2] = c;
            mesh.triangles.push_back(t1);
            mesh.triangles.push_back(t2);
        }
    return mesh;
}

}  // namespace model_fixtures
