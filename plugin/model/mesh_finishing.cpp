#include <allegro.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "model/base_orientation.h"
#include "model/model_build.h"
#include "model/simplified_mesh.h"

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

// Every triangle against every later one, for meshes with a coordinate that is not finite,
// which no grid can place (a NaN difference counts as near). The readers refuse such
// coordinates, so only a mesh built by hand gets here.
int32_t FirstMatchAmongAll(const Triangle *triangles, int32_t triangleCount, const Vector3 *vertices, int32_t i,
                           int32_t a, int32_t b) {
    for (int32_t j = i + 1; j < triangleCount; ++j)
        for (int e = 0; e < 3; ++e)
            if (EdgesMatch(vertices, a, b, triangles[j].vertexIndices[e], triangles[j].vertexIndices[(e + 1) % 3]))
                return j;
    return -1;
}

struct CellKey {
    int64_t x, y, z;
    bool operator==(const CellKey &o) const { return x == o.x && y == o.y && z == o.z; }
};

// Cells four tolerances wide: a point near another lies in one of the cells (at most 8,
// most often 1 or 2) that the tolerance around it reaches, and the edges listed under a
// pair of cells are few unless the mesh is that dense. The clamp keeps huge coordinates
// representable; it only merges cells, which costs time, never a match.
// The tolerance widened past the rounding of the float subtraction in Vector3NearlyEqual.
constexpr double SearchRadius = double(EdgeTolerance) * 1.001;
constexpr double CellSize = 4 * SearchRadius;

// Floor rather than truncation keeps the cells around zero equally wide: 0.008 falls in cell 0,
// -0.008 in cell -1. The clamp must precede the cast, as converting a double beyond int64_t's
// range is undefined.
int64_t CellCoordinate(double x) {
    return int64_t(std::clamp(std::floor(x / CellSize), -1e15, 1e15));
}

// The cells holding a vertex, numbered in the order first met; open addressing.
class CellNumbers {
public:
    explicit CellNumbers(size_t most) {
        size_t capacity = 16;
        while (capacity < 2 * most) capacity <<= 1;
        slots_.assign(capacity, Slot{CellKey{0, 0, 0}, -1});
    }
    // The cell's number, numbering it when new.
    int32_t Number(const CellKey &key) {
        Slot &slot = Find(key);
        if (slot.number < 0) slot = Slot{key, count_++};
        return slot.number;
    }
    // -1 for a cell that holds no vertex.
    int32_t Lookup(const CellKey &key) const { return const_cast<CellNumbers *>(this)->Find(key).number; }
    int32_t Count() const { return count_; }

private:
    struct Slot {
        CellKey key;
        int32_t number;
    };
    Slot &Find(const CellKey &k) {
        uint64_t h = uint64_t(k.x) * 0x9E3779B97F4A7C15ull ^ uint64_t(k.y) * 0xC2B2AE3D27D4EB4Full ^
                     uint64_t(k.z) * 0x165667B19E3779F9ull;
        const size_t mask = slots_.size() - 1;
        for (size_t n = size_t(h ^ (h >> 29)) & mask;; n = (n + 1) & mask)
            if (slots_[n].number < 0 || slots_[n].key == k) return slots_[n];
    }
    std::vector<Slot> slots_;
    int32_t count_ = 0;
};

// The edges of a mesh by the cells of their two ends: an edge from cell A to cell B is
// listed under (A, B) and under (B, A), in order of edge number (3 x triangle + edge). The
// edges that can match an edge a-b are listed under a cell near a and a cell near b, so
// the first later triangle with a matching edge is found among few, however densely the
// vertices cluster.
class EdgeIndex {
public:
    EdgeIndex(const Triangle *triangles, int32_t triangleCount, const Vector3 *vertices)
        : triangles_(triangles), vertices_(vertices) {
        int32_t vertexCount = 0;
        for (int32_t t = 0; t < triangleCount; ++t)
            for (int32_t corner : triangles[t].vertexIndices) vertexCount = std::max(vertexCount, corner + 1);
        BuildCells(vertexCount);
        BuildLists(triangleCount);
    }

    // The smallest triangle index above i with an edge matching a-b, or -1.
    int32_t FirstMatch(int32_t i, int32_t a, int32_t b) const {
        int32_t best = -1;
        const int32_t first = 3 * (i + 1);
        for (int32_t na = nearStart_[a]; na < nearStart_[a + 1]; ++na) {
            const Listed *row = listed_.data() + rowStart_[nearCells_[na]];
            const Listed *rowEnd = listed_.data() + rowStart_[nearCells_[na] + 1];
            for (int32_t nb = nearStart_[b]; nb < nearStart_[b + 1]; ++nb) {
                const int32_t to = nearCells_[nb];
                for (const Listed *p = std::lower_bound(row, rowEnd, Listed{to, first}); p != rowEnd && p->to == to; ++p) {
                    const int32_t j = p->edge / 3;
                    if (best >= 0 && j >= best) break;
                    const int32_t *corners = triangles_[j].vertexIndices;
                    const int32_t e = p->edge % 3;
                    if (EdgesMatch(vertices_, a, b, corners[e], corners[(e + 1) % 3])) {
                        best = j;
                        break;
                    }
                }
                if (best == i + 1) return best;  // none can be earlier
            }
        }
        return best;
    }

private:
    struct Listed {
        int32_t to;    // the cell of the other end
        int32_t edge;  // 3 x triangle + edge
        bool operator<(const Listed &o) const { return to != o.to ? to < o.to : edge < o.edge; }
    };

    // Numbers the cells holding a vertex and lists, for each vertex, those of the cells its
    // tolerance reaches that hold one.
    void BuildCells(int32_t vertexCount) {
        CellNumbers cells{size_t(vertexCount)};
        cellOf_.resize(size_t(vertexCount));
        for (int32_t v = 0; v < vertexCount; ++v) {
            const Vector3 &p = vertices_[v];
            cellOf_[v] = cells.Number(CellKey{CellCoordinate(p.x), CellCoordinate(p.y), CellCoordinate(p.z)});
        }
        cellCount_ = cells.Count();
        nearStart_.assign(size_t(vertexCount) + 1, 0);
        for (int32_t v = 0; v < vertexCount; ++v) {
            const Vector3 &p = vertices_[v];
            const double coords[3] = {p.x, p.y, p.z};
            int64_t lo[3], hi[3];
            for (int axis = 0; axis < 3; ++axis) {
                lo[axis] = CellCoordinate(coords[axis] - SearchRadius);
                hi[axis] = CellCoordinate(coords[axis] + SearchRadius);
            }
            // Its own cell first: it holds the edges that share its vertices.
            nearCells_.push_back(cellOf_[v]);
            for (int64_t x = lo[0]; x <= hi[0]; ++x)
                for (int64_t y = lo[1]; y <= hi[1]; ++y)
                    for (int64_t z = lo[2]; z <= hi[2]; ++z) {
                        const int32_t cell = cells.Lookup(CellKey{x, y, z});
                        if (cell >= 0 && cell != cellOf_[v]) nearCells_.push_back(cell);
                    }
            nearStart_[v + 1] = int32_t(nearCells_.size());
        }
    }

    // Sorts the listings by their first cell with a counting sort: each row then holds
    // its listings in edge order, and a sort of each (short) row by the other cell keeps it.
    void BuildLists(int32_t triangleCount) {
        rowStart_.assign(size_t(cellCount_) + 1, 0);
        auto forEachListing = [&](auto &&visit) {
            for (int32_t t = 0; t < triangleCount; ++t)
                for (int32_t e = 0; e < 3; ++e) {
                    const int32_t from = cellOf_[triangles_[t].vertexIndices[e]];
                    const int32_t to = cellOf_[triangles_[t].vertexIndices[(e + 1) % 3]];
                    visit(from, Listed{to, 3 * t + e});
                    if (to != from) visit(to, Listed{from, 3 * t + e});
                }
        };
        forEachListing([&](int32_t from, Listed) { ++rowStart_[from + 1]; });
        for (int32_t c = 0; c < cellCount_; ++c) rowStart_[c + 1] += rowStart_[c];
        listed_.resize(size_t(rowStart_[cellCount_]));
        std::vector<int32_t> next(rowStart_.begin(), rowStart_.end() - 1);
        forEachListing([&](int32_t from, Listed listing) { listed_[next[from]++] = listing; });
        for (int32_t c = 0; c < cellCount_; ++c)
            std::stable_sort(listed_.begin() + rowStart_[c], listed_.begin() + rowStart_[c + 1],
                             [](const Listed &l, const Listed &r) { return l.to < r.to; });
    }

    const Triangle *triangles_;
    const Vector3 *vertices_;
    int32_t cellCount_ = 0;
    std::vector<int32_t> cellOf_;     // per vertex
    std::vector<int32_t> nearStart_;  // per vertex, into nearCells_
    std::vector<int32_t> nearCells_;
    std::vector<int32_t> rowStart_;   // per cell, into listed_
    std::vector<Listed> listed_;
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

void LinkNeighbours(Triangle *triangles, int32_t triangleCount, const Vector3 *vertices) {
    for (int32_t t = 0; t < triangleCount; ++t) std::memset(triangles[t].neighbours, 0, sizeof triangles[t].neighbours);
    if (triangleCount < 2) return;
    bool finite = true;
    for (int32_t t = 0; t < triangleCount; ++t)
        for (int32_t corner : triangles[t].vertexIndices) finite = finite && IsFinite(vertices[corner]);
    std::unique_ptr<EdgeIndex> index;
    if (finite) index = std::make_unique<EdgeIndex>(triangles, triangleCount, vertices);
    for (int32_t i = 0; i < triangleCount; ++i)
        for (int k = 0; k < 3; ++k) {
            if (triangles[i].neighbours[k] != 0) continue;
            int32_t a = triangles[i].vertexIndices[k];
            int32_t b = triangles[i].vertexIndices[(k + 1) % 3];
            int32_t j = index ? index->FirstMatch(i, a, b) : FirstMatchAmongAll(triangles, triangleCount, vertices, i, a, b);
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
    model.orientation = OrientationFromAngles(model.modelKind, Vector3{0, 0, 0});
    ScaleTexCoords(model);
    LinkNeighbours(model.triangles.get(), model.triangleCount, model.vertices.get());
    BuildSimplifiedMesh(model);
    SizeRenderScratch(model);
}

}  // namespace solidar
