// Helpers for the model tests and benchmarks: temporary folders, Allegro set up for
// texture loading, small authored models, and the pairwise definition of edge linking
// that the fast LinkNeighbours must reproduce.
#pragma once

#include <allegro.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "authoring/authoring.h"
#include "math/vector3.h"
#include "model/allegro_startup.h"
#include "model/g3d_object.h"

namespace model_fixtures {

namespace authoring = solidar_authoring;

// A fresh folder, removed with everything in it at destruction.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "solidar-XXXXXX").string();
        path_ = mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return path_; }
    std::string File(const std::string &name) const { return path_ + "/" + name; }
    std::string Write(const std::string &name, const std::vector<uint8_t> &bytes) const {
        std::string file = File(name);
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        authoring::WriteFile(file, bytes);
        return file;
    }

private:
    std::string path_;
};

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

// A unit quad of two triangles in one untextured group, no joints.
inline authoring::Ms3dModel QuadMs3d() {
    authoring::Ms3dModel model;
    model.vertices = {{V(0, 0, 0), -1}, {V(1, 0, 0), -1}, {V(1, 1, 0), -1}, {V(0, 1, 0), -1}};
    authoring::Ms3dTriangle a, b;
    a.vertexIndices[0] = 0, a.vertexIndices[1] = 1, a.vertexIndices[2] = 2;
    b.vertexIndices[0] = 0, b.vertexIndices[1] = 2, b.vertexIndices[2] = 3;
    a.s[1] = a.s[2] = 1, a.t[2] = 1;
    b.s[1] = 1, b.t[1] = b.t[2] = 1;
    model.triangles = {a, b};
    model.groups = {{"quad", {0, 1}, -1}};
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
