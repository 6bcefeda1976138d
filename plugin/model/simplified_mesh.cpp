#include "model/simplified_mesh.h"

#include <meshoptimizer.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <new>
#include <tuple>
#include <utility>
#include <vector>

#include "model/memory_budget.h"
#include "model/model_build.h"

namespace solidar {

namespace {

// Fewer triangles than this draw fast enough as they are.
constexpr int32_t SmallestSimplified = 64;
// What the simplifier aims for, of each group's triangles, and the largest deviation it may
// take for it, a fraction of the mesh's size.
constexpr float KeptFraction = 0.3f;
constexpr float LargestError = 0.02f;
// A level keeping more than this of the triangles would cost its memory for little.
constexpr float UsefulFraction = 0.85f;

uint32_t Bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

// One group's triangles over corners that are a vertex with the texture coordinates the
// group gives it: a vertex with two sets of coordinates becomes two corners at one place,
// a seam the simplifier keeps.
struct GroupCorners {
    std::vector<int32_t> vertex;  // per corner
    std::vector<float> u, v;
    std::vector<float> positions;  // x, y, z per corner
    std::vector<unsigned int> indices;

    void Add(const G3DObject &model, const Group &group) {
        std::map<std::tuple<int32_t, uint32_t, uint32_t>, unsigned int> numbers;
        for (int32_t n = 0; n < group.triangleCount; ++n) {
            const Triangle &t = model.triangles[group.triangleIndices[n]];
            for (int k = 0; k < 3; ++k) {
                const auto key = std::make_tuple(t.vertexIndices[k], Bits(t.u[k]), Bits(t.v[k]));
                auto found = numbers.find(key);
                if (found == numbers.end()) {
                    found = numbers.emplace(key, static_cast<unsigned int>(vertex.size())).first;
                    const Vector3 &p = model.vertices[t.vertexIndices[k]];
                    vertex.push_back(t.vertexIndices[k]);
                    u.push_back(t.u[k]);
                    v.push_back(t.v[k]);
                    positions.insert(positions.end(), {p.x, p.y, p.z});
                }
                indices.push_back(found->second);
            }
        }
    }
};

void DropSimplifiedMesh(G3DObject &model) {
    model.otherLevel = MeshLevel{};
    model.simplifiedShown = 0;
    model.simplifiedVertices.reset();
    model.simplifiedVertexCount = 0;
}

bool FinitePositions(const G3DObject &model) {
    for (int32_t i = 0; i < model.vertexCount; ++i) {
        const Vector3 &p = model.vertices[i];
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
    }
    return true;
}

MeshLevel Simplify(const G3DObject &model) {
    std::vector<Triangle> triangles;
    std::vector<std::vector<int32_t>> members(size_t(model.groupCount));
    std::vector<unsigned int> kept;
    for (int32_t g = 0; g < model.groupCount; ++g) {
        GroupCorners group;
        group.Add(model, model.groups[g]);
        if (group.indices.empty()) continue;
        const size_t target = size_t(float(group.indices.size() / 3) * KeptFraction) * 3;
        kept.resize(group.indices.size());
        const size_t count = meshopt_simplify(kept.data(), group.indices.data(), group.indices.size(),
                                              group.positions.data(), group.vertex.size(), 3 * sizeof(float),
                                              target, LargestError, 0, nullptr);
        for (size_t i = 0; i + 2 < count; i += 3) {
            Triangle t{};
            for (int k = 0; k < 3; ++k) {
                const unsigned int corner = kept[i + size_t(k)];
                t.vertexIndices[k] = group.vertex[corner];
                t.u[k] = group.u[corner];
                t.v[k] = group.v[corner];
            }
            members[size_t(g)].push_back(int32_t(triangles.size()));
            triangles.push_back(t);
        }
    }
    MeshLevel level;
    if (triangles.empty() || float(triangles.size()) > float(model.triangleCount) * UsefulFraction) return level;
    level.triangleCount = int32_t(triangles.size());
    level.triangles.reset(new Triangle[triangles.size()]);
    std::copy(triangles.begin(), triangles.end(), level.triangles.get());
    level.groupCount = model.groupCount;
    level.groups.reset(new Group[size_t(model.groupCount)]);
    for (int32_t g = 0; g < model.groupCount; ++g) {
        Group &group = level.groups[g];
        const std::vector<int32_t> &faces = members[size_t(g)];
        group.materialIndex = model.groups[g].materialIndex;
        group.triangleCount = int32_t(faces.size());
        if (!faces.empty()) {
            group.triangleIndices.reset(new int32_t[faces.size()]);
            std::copy(faces.begin(), faces.end(), group.triangleIndices.get());
        }
    }
    LinkNeighbours(level.triangles.get(), level.triangleCount, model.vertices.get());
    return level;
}

// The vertices the simplified mesh's corners name, ascending.
void ListSimplifiedVertices(G3DObject &model) {
    std::vector<uint8_t> used(size_t(model.vertexCount), 0);
    const MeshLevel &level = model.otherLevel;
    for (int32_t t = 0; t < level.triangleCount; ++t)
        for (int32_t v : level.triangles[t].vertexIndices) used[size_t(v)] = 1;
    model.simplifiedVertexCount = int32_t(std::count(used.begin(), used.end(), uint8_t(1)));
    model.simplifiedVertices.reset(new int32_t[size_t(model.simplifiedVertexCount)]);
    int32_t n = 0;
    for (int32_t v = 0; v < model.vertexCount; ++v)
        if (used[size_t(v)]) model.simplifiedVertices[n++] = v;
}

// The model being loaded, with its simplified mesh, within both budgets: the game's counted
// with what it holds now, the model it may replace too, so that a load near a budget keeps
// the full mesh alone rather than fail.
bool FitsBudgets(const G3DObject &model) {
    const int64_t arrays = ModelArrayBytes(model);
    return arrays + ModelTextureBytes(model) <= int64_t(memoryBudget.modelMegabytes) * Megabyte &&
           BytesHeld() + arrays <= int64_t(memoryBudget.memoryMegabytes) * Megabyte;
}

}  // namespace

void BuildSimplifiedMesh(G3DObject &model) {
    DropSimplifiedMesh(model);
    if (model.triangleCount < SmallestSimplified || !FinitePositions(model)) return;
    try {
        model.otherLevel = Simplify(model);
        if (model.otherLevel.triangleCount > 0) ListSimplifiedVertices(model);
        if (!FitsBudgets(model)) DropSimplifiedMesh(model);
    } catch (const std::bad_alloc &) {
        // The full mesh alone draws the same characters, only slower when small.
        DropSimplifiedMesh(model);
    }
}

bool WantsSimplifiedMesh(bool shown, int32_t pictureHeight) {
    if (pictureHeight <= 0) return shown;
    return shown ? pictureHeight < FullFrom : pictureHeight < SimplifiedBelow;
}

void SwapMeshLevels(G3DObject &model) {
    MeshLevel &other = model.otherLevel;
    std::swap(model.groupCount, other.groupCount);
    std::swap(model.groups, other.groups);
    std::swap(model.triangleCount, other.triangleCount);
    std::swap(model.triangles, other.triangles);
}

void ShowSimplifiedMesh(G3DObject &model, bool simplified) {
    if (simplified == (model.simplifiedShown != 0) || model.otherLevel.triangleCount == 0) return;
    // The full mesh draws every vertex.
    if (!simplified) PoseLeftOutVertices(model);
    SwapMeshLevels(model);
    model.simplifiedShown = simplified ? 1 : 0;
    // The render's results are of the other level's faces.
    model.render.valid = false;
}

}  // namespace solidar
