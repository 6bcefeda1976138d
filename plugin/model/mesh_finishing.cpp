/*
 * Turns a freshly read mesh into one ready to pose and draw, filling or rewriting the arrays of
 * one G3DObject in place. FinishMesh runs the steps in order; the costly one is adjacency. For
 * that, LinkNeighbours builds a temporary EdgeIndex, which groups vertices by exact position,
 * lists the edges touching each group and files the groups in a hash grid. A query then normally
 * visits the few groups near one end of an edge instead of all later triangles.
 */
#include <allegro.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "model/base_orientation.h"
#include "model/model_build.h"

namespace solidar {

namespace {

constexpr float EdgeTolerance = 0.001f;

// Equal indices settle it without looking at positions. Otherwise the end points are compared in
// both directions, so triangles still join where the mesh holds separate vertices at the same
// spot.
bool EdgesMatch(const Vector3 *v, int32_t a, int32_t b, int32_t c, int32_t d) {
    if ((a == c && b == d) || (a == d && b == c)) return true;
    return (Vector3NearlyEqual(v[a], v[c], EdgeTolerance) &&
            Vector3NearlyEqual(v[b], v[d], EdgeTolerance)) ||
           (Vector3NearlyEqual(v[a], v[d], EdgeTolerance) &&
            Vector3NearlyEqual(v[b], v[c], EdgeTolerance));
}

bool IsFinite(const Vector3 &p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

struct CellKey {
    int64_t x, y, z;
    bool operator==(const CellKey &o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator<(const CellKey &o) const {
        return x != o.x ? x < o.x : y != o.y ? y < o.y : z < o.z;
    }
};

struct CellHash {
    size_t operator()(const CellKey &k) const {
        uint64_t h = uint64_t(k.x) * 0x9E3779B97F4A7C15ull;
        h ^= uint64_t(k.y) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
        h ^= uint64_t(k.z) * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
        return size_t(h);
    }
};

// Cells several times the tolerance wide, so that a nearly equal point lies in the same or
// a neighbouring cell and a lookup rarely needs more than one. The clamp keeps huge
// coordinates representable; it only merges cells, which costs time, never a match.
constexpr double CellSize = 16.0 * double(EdgeTolerance);
// The tolerance widened past the rounding of the float subtraction in Vector3NearlyEqual.
constexpr double SearchRadius = double(EdgeTolerance) * 1.001;

// Floor rather than truncation keeps the cells around zero equally wide: 0.008 falls in cell 0,
// -0.008 in cell -1. The clamp must precede the cast, as converting a double beyond int64_t's
// range is undefined.
int64_t CellCoordinate(double x) {
    return int64_t(std::clamp(std::floor(x / CellSize), -1e15, 1e15));
}

// Vertices with exactly the same position form one class; the edges touching a class are
// listed by increasing edge number (3 × triangle + edge), so the first later triangle
// matching an edge is found by scanning each nearby class from that triangle on.
class EdgeIndex {
public:
    // The vertex count is taken as the highest index used plus one. BuildClasses must run first,
    // since the other two steps read the classes it sets up.
    EdgeIndex(const Triangle *triangles, int32_t triangleCount, const Vector3 *vertices)
        : triangles_(triangles), vertices_(vertices) {
        int32_t vertexCount = 0;
        for (int32_t t = 0; t < triangleCount; ++t)
            for (int32_t corner : triangles[t].vertexIndices)
                vertexCount = std::max(vertexCount, corner + 1);
        BuildClasses(vertexCount);
        BuildIncidence(triangleCount);
        BuildGrid();
    }

    // The smallest triangle index above i with an edge matching a-b, or -1.
    int32_t FirstMatch(int32_t i, int32_t a, int32_t b) const {
        int32_t best = -1;
        auto scanClass = [&](int32_t cls) {
            const int32_t *begin = edges_.data() + edgeStart_[cls];
            const int32_t *end = edges_.data() + edgeStart_[cls + 1];
            // Edge numbers ascend within a list, so the search can start at the first edge of
            // triangle i + 1: for i = 4 that is 15, which decodes to triangle 5, edge 0.
            for (const int32_t *p = std::lower_bound(begin, end, 3 * (i + 1)); p != end; ++p) {
                int32_t j = *p / 3;
                if (best >= 0 && j >= best) return;
                const int32_t *corners = triangles_[j].vertexIndices;
                int32_t e = *p % 3;
                if (EdgesMatch(vertices_, a, b, corners[e], corners[(e + 1) % 3])) {
                    best = j;
                    return;
                }
            }
        };
        // Searching near a alone is enough: a matching edge has an end near a whichever way it
        // runs, and it is listed under the classes of both its ends.
        const Vector3 &p = vertices_[a];
        auto scanIfNear = [&](int32_t cls) {
            if (Vector3NearlyEqual(vertices_[classVertex_[cls]], p, EdgeTolerance)) scanClass(cls);
        };
        const int32_t classCount = int32_t(classVertex_.size());
        if (!IsFinite(p)) {
            // A NaN difference is not greater than the tolerance, so such a point can be near
            // anything: look at every class.
            scanClass(classOf_[a]);
            for (int32_t cls = 0; cls < classCount; ++cls)
                if (cls != classOf_[a]) scanIfNear(cls);
            return best;
        }
        int64_t lo[3], hi[3];
        const float coords[3] = {p.x, p.y, p.z};
        // A point well inside a cell needs one cell per axis, one near a border two: x = 0.008
        // stays in cell 0, while x = 0.0155 reaches 0.0165 and so takes cells 0 and 1.
        for (int axis = 0; axis < 3; ++axis) {
            lo[axis] = CellCoordinate(double(coords[axis]) - SearchRadius);
            hi[axis] = CellCoordinate(double(coords[axis]) + SearchRadius);
        }
        for (int64_t x = lo[0]; x <= hi[0]; ++x)
            for (int64_t y = lo[1]; y <= hi[1]; ++y)
                for (int64_t z = lo[2]; z <= hi[2]; ++z) {
                    auto cell = grid_.find(CellKey{x, y, z});
                    if (cell == grid_.end()) continue;
                    for (int32_t c = cell->second.first; c < cell->second.second; ++c)
                        scanIfNear(gridClasses_[c]);
                }
        // These classes are in no grid cell, yet a NaN coordinate can pass the nearness test, so
        // they are tried for finite points too.
        for (int32_t cls = finiteClassCount_; cls < classCount; ++cls) scanIfNear(cls);
        return best;
    }

private:
    void BuildClasses(int32_t vertexCount) {
        classOf_.assign(vertexCount, -1);
        // NaN would break the strict ordering std::sort requires, so non-finite vertices stay out
        // of the sort and get their own classes below.
        std::vector<int32_t> finite;
        for (int32_t v = 0; v < vertexCount; ++v)
            if (IsFinite(vertices_[v])) finite.push_back(v);
        auto less = [this](int32_t l, int32_t r) {
            const Vector3 &a = vertices_[l], &b = vertices_[r];
            return a.x != b.x ? a.x < b.x : a.y != b.y ? a.y < b.y : a.z < b.z;
        };
        std::sort(finite.begin(), finite.end(), less);
        for (size_t n = 0; n < finite.size(); ++n) {
            if (n == 0 || less(finite[n - 1], finite[n])) {
                classVertex_.push_back(finite[n]);
                finiteClassCount_ = int32_t(classVertex_.size());
            }
            classOf_[finite[n]] = finiteClassCount_ - 1;
        }
        for (int32_t v = 0; v < vertexCount; ++v)
            if (classOf_[v] < 0) {
                classOf_[v] = int32_t(classVertex_.size());
                classVertex_.push_back(v);
            }
    }

    // A counting sort into one flat array: count, sum up to list starts, then write. Two classes
    // touched by 2 and 3 edges give counts 0, 2, 3 and then starts 0, 2, 5. Visiting edges in
    // number order leaves each list ascending, which FirstMatch's binary search needs.
    void BuildIncidence(int32_t triangleCount) {
        size_t classCount = classVertex_.size();
        std::vector<int32_t> count(classCount + 1, 0);
        auto forEachTouch = [&](auto &&visit) {
            for (int32_t t = 0; t < triangleCount; ++t)
                for (int32_t e = 0; e < 3; ++e) {
                    int32_t ca = classOf_[triangles_[t].vertexIndices[e]];
                    int32_t cb = classOf_[triangles_[t].vertexIndices[(e + 1) % 3]];
                    visit(ca, 3 * t + e);
                    if (cb != ca) visit(cb, 3 * t + e);
                }
        };
        forEachTouch([&](int32_t cls, int32_t) { ++count[cls + 1]; });
        for (size_t c = 0; c < classCount; ++c) count[c + 1] += count[c];
        // Copied before the second pass, which advances count as its write positions.
        edgeStart_ = count;
        edges_.resize(count[classCount]);
        forEachTouch([&](int32_t cls, int32_t edge) { edges_[count[cls]++] = edge; });
    }

    void BuildGrid() {
        std::vector<std::pair<CellKey, int32_t>> cells;
        cells.reserve(finiteClassCount_);
        for (int32_t cls = 0; cls < finiteClassCount_; ++cls) {
            const Vector3 &p = vertices_[classVertex_[cls]];
            cells.push_back({CellKey{CellCoordinate(p.x), CellCoordinate(p.y), CellCoordinate(p.z)}, cls});
        }
        std::sort(cells.begin(), cells.end(),
                  [](const auto &l, const auto &r) { return l.first < r.first; });
        gridClasses_.resize(cells.size());
        grid_.reserve(cells.size());
        for (size_t n = 0; n < cells.size(); ++n) {
            gridClasses_[n] = cells[n].second;
            // The first class of a cell sets the start of its range and later ones just move the
            // end: sorted cells A, A, B give the half-open ranges 0 to 2 and 2 to 3.
            auto [entry, added] = grid_.try_emplace(cells[n].first, int32_t(n), int32_t(n));
            (void)added;
            entry->second.second = int32_t(n + 1);
        }
    }

    const Triangle *triangles_;
    const Vector3 *vertices_;
    std::vector<int32_t> classOf_;      // per vertex
    // One vertex of each class: finite positions first, then one class per vertex with a
    // non-finite coordinate, which the grid cannot place.
    std::vector<int32_t> classVertex_;
    int32_t finiteClassCount_ = 0;
    std::vector<int32_t> edgeStart_;  // per class, into edges_
    std::vector<int32_t> edges_;
    std::unordered_map<CellKey, std::pair<int32_t, int32_t>, CellHash> grid_;  // into gridClasses_
    std::vector<int32_t> gridClasses_;
};

}  // namespace

// Sums the normalized face normals at each vertex, so a large triangle weighs no more than a small
// one. Sums go by vertex index, so separate vertices at one position keep separate normals. The
// operand order of the cross product decides which side the normals point to.
void ComputeNormals(G3DObject &model) {
    for (int32_t v = 0; v < model.vertexCount; ++v) model.normals[v] = Vector3{0, 0, 0};
    for (int32_t t = 0; t < model.triangleCount; ++t) {
        const int32_t *corner = model.triangles[t].vertexIndices;
        const Vector3 &p0 = model.vertices[corner[0]];
        const Vector3 &p1 = model.vertices[corner[1]];
        const Vector3 &p2 = model.vertices[corner[2]];
        Vector3 edge1, edge2, face;
        Vector3Subtract(p1, p0, edge1);
        Vector3Subtract(p0, p2, edge2);
        Vector3Cross(edge1, edge2, face);
        Vector3Normalize(face);
        for (int k = 0; k < 3; ++k) Vector3Add(model.normals[corner[k]], face, model.normals[corner[k]]);
    }
    for (int32_t v = 0; v < model.vertexCount; ++v) Vector3Normalize(model.normals[v]);
}

// Gives the posed arrays valid contents before any animation has been applied.
void CopyPosedArrays(G3DObject &model) {
    std::copy_n(model.vertices.get(), model.vertexCount, model.posedVertices.get());
    std::copy_n(model.normals.get(), model.vertexCount, model.posedNormals.get());
}

// Multiplies in place, so it must run once per load: u = 0.5 on a 128-wide texture becomes 64.
// Groups without a bitmap keep their fractions.
void ScaleTexCoords(G3DObject &model) {
    for (int32_t g = 0; g < model.groupCount; ++g) {
        const Group &group = model.groups[g];
        if (group.materialIndex == -1) continue;
        const BITMAP *texture = model.textures[group.materialIndex];
        if (texture == nullptr) continue;
        for (int32_t n = 0; n < group.triangleCount; ++n) {
            Triangle &t = model.triangles[group.triangleIndices[n]];
            for (int k = 0; k < 3; ++k) {
                t.u[k] *= float(texture->w);
                t.v[k] *= float(texture->h);
            }
        }
    }
}

// With triangles (0,1,2) and (2,1,3), edge 1 of the first matches edge 0 of the second, so they
// store 2 and 1: index plus one, leaving 0 for no neighbour.
void LinkNeighbours(Triangle *triangles, int32_t triangleCount, const Vector3 *vertices) {
    for (int32_t t = 0; t < triangleCount; ++t) std::memset(triangles[t].neighbours, 0, sizeof triangles[t].neighbours);
    if (triangleCount < 2) return;
    EdgeIndex index(triangles, triangleCount, vertices);
    for (int32_t i = 0; i < triangleCount; ++i)
        for (int k = 0; k < 3; ++k) {
            // Already linked from an earlier triangle. When three triangles share one edge, the
            // first two pair up and the third, finding no later match, keeps 0.
            if (triangles[i].neighbours[k] != 0) continue;
            int32_t a = triangles[i].vertexIndices[k];
            int32_t b = triangles[i].vertexIndices[(k + 1) % 3];
            int32_t j = index.FirstMatch(i, a, b);
            if (j < 0) continue;
            triangles[i].neighbours[k] = j + 1;
            const int32_t *corners = triangles[j].vertexIndices;
            for (int e = 0; e < 3; ++e)
                if (EdgesMatch(vertices, a, b, corners[e], corners[(e + 1) % 3])) triangles[j].neighbours[e] = i + 1;
        }
}

void FinishMesh(G3DObject &model) {
    ComputeNormals(model);
    CopyPosedArrays(model);
    // Depends on modelKind, which the loader must have set by now.
    model.orientation = OrientationFromAngles(model.modelKind, Vector3{0, 0, 0});
    ScaleTexCoords(model);
    LinkNeighbours(model.triangles.get(), model.triangleCount, model.vertices.get());
    SizeRenderScratch(model);
}

}  // namespace solidar
