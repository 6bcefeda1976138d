#include "render/floor_shadow.h"

#include <allegro.h>

#include <algorithm>
#include <cstring>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>

#include "camera/projection.h"
#include "math/lanes.h"
#include "math/matrix3x4.h"
#include "render/flat_fill.h"
#include "render/picture_move.h"
#include "render/pixel_rows.h"
#include "render/render_pipeline.h"
#include "render/view_volume.h"

namespace solidar {

namespace {

// Which of 16 shadow pixels go black first: a share s of the strength blackens the cells
// whose rank lies below 16 s, spread evenly over the 4x4 block.
constexpr int DitherRank[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// The representative of a triangle's surface, halving the path on the way.
int32_t SurfaceOf(int32_t *parent, int32_t t) {
    while (parent[t] != t) {
        parent[t] = parent[parent[t]];
        t = parent[t];
    }
    return t;
}

// The shadow's colour while it waits in the target for the copy: any colour the outline
// (black) and the transparent colour are not. A model pixel of that colour is told apart
// by its depth, which the shadow leaves at 0.
int MarkerColour(int depth) { return makecol_depth(depth, 0, 255, 0); }

// The values a copy turns pixels into.
struct CopyValues {
    uint32_t transparent, marker, shadow;
    uint32_t opaque, colourBits;  // a model pixel becomes (p & colourBits) | opaque
};

// One row of count pixels, every one written and without branches, so that the loop
// vectorises: a transparent pixel writes the transparent colour the sprite comes with from
// the engine. marked[i & 3] is what the shadow gives pixel i. Clear: the source pixels are
// left transparent and their depths 0 on the way.
template <typename Pixels, bool Clear>
void CopyRow(uint8_t *__restrict source, float *__restrict depths, uint8_t *__restrict out, int count,
             const CopyValues &v, const uint32_t marked[4]) {
    const CopyValues c = v;
    const uint32_t m0 = marked[0], m1 = marked[1], m2 = marked[2], m3 = marked[3];
    for (int i = 0; i < count; ++i) {
        const uint32_t p = Pixels::Read(source, i);
        uint32_t model = (p & c.colourBits) | c.opaque;
        model ^= uint32_t(model == c.shadow);
        const uint32_t k = uint32_t(i) & 3;
        const uint32_t shade = k == 0 ? m0 : k == 1 ? m1 : k == 2 ? m2 : m3;
        const uint32_t q = (p == c.marker) & (depths[i] == 0.0f) ? shade : model;
        Pixels::Write(out, i, p == c.transparent ? c.transparent : q);
        if constexpr (Clear) {
            Pixels::Write(source, i, c.transparent);
            depths[i] = 0;
        }
    }
}

// Eight 16-bit pixels at a time in the compiler's vector types, with CopyRow's result: left
// to itself the compiler widens them to 32 bits, and it cannot leave out the depths where no
// pixel has the marker's colour, as the model's pixels seldom do.
typedef uint16_t Lanes16 __attribute__((vector_size(16)));
typedef int16_t Masks16 __attribute__((vector_size(16)));
typedef uint32_t Lanes32 __attribute__((vector_size(16)));

template <bool Clear>
void CopyRow16(uint8_t *__restrict source, float *__restrict depths, uint8_t *__restrict out, int count,
               const CopyValues &v, const uint32_t marked[4]) {
    const Lanes16 transparent = Lanes16{} + uint16_t(v.transparent), marker = Lanes16{} + uint16_t(v.marker);
    const Lanes16 shadow = Lanes16{} + uint16_t(v.shadow);
    Lanes16 shade;
    for (int k = 0; k < 8; ++k) shade[k] = uint16_t(marked[k & 3]);
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        Lanes16 p;
        std::memcpy(&p, source + 2 * i, sizeof p);
        Lanes16 isShadow = Lanes16(p == marker);
        uint64_t anyMarked[2];
        std::memcpy(anyMarked, &isShadow, sizeof anyMarked);
        if ((anyMarked[0] | anyMarked[1]) != 0) {
            Lanes32 low, high;
            std::memcpy(&low, depths + i, sizeof low);
            std::memcpy(&high, depths + i + 4, sizeof high);
            // All ones where the depth is 0 or -0: the shadow's, which the model never has.
            isShadow &= Lanes16(__builtin_shufflevector(Masks16((low << 1) == 0), Masks16((high << 1) == 0), 0, 2, 4, 6,
                                                        8, 10, 12, 14));
        }
        const Lanes16 model = p ^ (Lanes16(p == shadow) & 1);
        const Lanes16 isTransparent = Lanes16(p == transparent);
        const Lanes16 q = (shade & isShadow) | (model & ~isShadow);
        const Lanes16 result = (transparent & isTransparent) | (q & ~isTransparent);
        std::memcpy(out + 2 * i, &result, sizeof result);
        if constexpr (Clear) {
            std::memcpy(source + 2 * i, &transparent, sizeof transparent);
            std::memset(depths + i, 0, 8 * sizeof(float));
        }
    }
    // i is a multiple of 4: the shadow's pattern goes on as it was.
    CopyRow<Pixels16, Clear>(source + 2 * i, depths + i, out + 2 * i, count - i, v, marked);
}

// The 32-bit rows vectorise as they are written (faster than CopyRow16's way with them).
template <typename Pixels, bool Clear>
void CopyRowOf(uint8_t *__restrict source, float *__restrict depths, uint8_t *__restrict out, int count,
               const CopyValues &v, const uint32_t marked[4]) {
    if constexpr (std::is_same_v<Pixels, Pixels16>) {
        CopyRow16<Clear>(source, depths, out, count, v, marked);
    } else {
        CopyRow<Pixels, Clear>(source, depths, out, count, v, marked);
    }
}

// Alpha: 32 bits, the shadow as alpha and the model made opaque; else the dither.
template <typename Pixels, bool Alpha>
struct ShadowRows {
    const RenderTarget &target;
    const CopyArea &a;
    BITMAP *sprite;
    CopyValues values;
    float rankLimit;

    ShadowRows(const RenderTarget &from, const CopyArea &area, BITMAP *to, float strength)
        : target(from), a(area), sprite(to), rankLimit(strength * 16) {
        const int depth = bitmap_color_depth(from.bitmap);
        const uint32_t opaque = Alpha ? uint32_t(0xFF) << _rgb_a_shift_32 : 0;
        values = CopyValues{TransparentPixel(depth),
                            static_cast<uint32_t>(MarkerColour(depth)),
                            static_cast<uint32_t>(ShadowPixel(depth, strength)), opaque,
                            Alpha ? ~opaque : ~uint32_t(0)};
    }

    // Row y copied; Clear: its copied pixels cleared as ClearDrawn clears them.
    template <bool Clear>
    void Row(int y) const {
        constexpr int bytes = Pixels::Bytes;
        // Ranks 0..15 stand for the shares 1/32, 3/32, ... 31/32; an undarkened cell stays
        // transparent. Counted from the row's first pixel copied.
        uint32_t marked[4];
        for (int i = 0; i < 4; ++i) {
            const int x = (a.left + i) & 3;
            marked[i] = Alpha || DitherRank[y & 3][x] + 0.5f < rankLimit ? values.shadow : values.transparent;
        }
        CopyRowOf<Pixels, Clear>(target.bitmap->line[y] + a.left * bytes,
                                 reinterpret_cast<float *>(target.zBuffer->line[y]) + a.left,
                                 sprite->line[y + a.dy] + (a.left + a.dx) * bytes, a.right - a.left + 1, values,
                                 marked);
    }
};

// Calls visit with the rows' copier of the target's depth; false, and nothing called, when
// the sprite's depth is another or no copier has it.
template <typename Visit>
bool WithShadowRows(const RenderTarget &target, const CopyArea &a, BITMAP *sprite, float strength, Visit visit) {
    const int depth = bitmap_color_depth(target.bitmap);
    if (bitmap_color_depth(sprite) != depth) return false;
    return WithPixelsOfDepth(depth, [&](auto pixels) {
        using Pixels = decltype(pixels);
        visit(ShadowRows<Pixels, std::is_same_v<Pixels, Pixels32>>(target, a, sprite, strength), pixels);
    });
}

}  // namespace

int MarkClosedSurfaces(const G3DObject &model, uint8_t *closed) {
    const int32_t count = model.triangleCount;
    std::unique_ptr<int32_t[]> surfaces(new (std::nothrow) int32_t[count > 0 ? count : 1]);
    if (!surfaces) return 0;
    int32_t *parent = surfaces.get();
    for (int32_t t = 0; t < count; ++t) parent[t] = t;
    for (int32_t t = 0; t < count; ++t)
        for (int32_t neighbour : model.triangles[t].neighbours) {
            if (neighbour < 1 || neighbour > count) continue;
            const int32_t a = SurfaceOf(parent, t), b = SurfaceOf(parent, neighbour - 1);
            if (a != b) parent[a] = b;
        }
    // A surface with one edge unshared anywhere is open: all of its faces cast.
    for (int32_t t = 0; t < count; ++t) closed[t] = 1;
    for (int32_t t = 0; t < count; ++t) {
        const int32_t *n = model.triangles[t].neighbours;
        if (n[0] == 0 || n[1] == 0 || n[2] == 0) closed[SurfaceOf(parent, t)] = 0;
    }
    for (int32_t t = 0; t < count; ++t) closed[t] = closed[SurfaceOf(parent, t)];
    return 1;
}

Vector3 ShadowDirection(const Vector3 &lightDirection) {
    Vector3 d = lightDirection;
    const float length = Vector3Normalize(d);
    // Written so that a NaN falls straight down too.
    if (!(length > 0) || !(d.y >= LowestShadowLightSlope)) return Vector3{0, 1, 0};
    return d;
}

namespace {

// Worked out once, so that a frame neither searches the neighbour's edges nor tests a
// shared edge from both sides.
void FindPartnerEdges(const G3DObject &model, ShadowScratch &scratch) {
    const int32_t edges = 3 * model.triangleCount;
    uint8_t *partnerEdges = scratch.partnerEdges.get();
    for (int32_t t = 0; t < model.triangleCount; ++t)
        for (int e = 0; e < 3; ++e) {
            const int32_t n = model.triangles[t].neighbours[e];
            uint8_t bits = 0;
            if (n >= 1 && n <= model.triangleCount)
                for (int k = 0; k < 3; ++k) bits |= uint8_t(model.triangles[n - 1].neighbours[k] == t + 1) << k;
            partnerEdges[3 * t + e] = bits;
        }
    // The edge of the pair with the other's index, or -1.
    auto onlyPartner = [&](int32_t edge) {
        const unsigned bits = partnerEdges[edge];
        if (bits != 1 && bits != 2 && bits != 4) return -1;
        const int32_t neighbour = model.triangles[edge / 3].neighbours[edge % 3] - 1;
        const int32_t other = 3 * neighbour + (bits == 1 ? 0 : bits == 2 ? 1 : 2);
        return partnerEdges[other] == 1u << (edge % 3) && other != edge ? other : -1;
    };
    auto corner = [&](int32_t edge, int step) { return model.triangles[edge / 3].vertexIndices[(edge + step) % 3]; };
    auto joined = [&](int32_t edge, int32_t other) {
        return corner(edge, 0) == corner(other, 1) && corner(edge, 1) == corner(other, 0);
    };
    // Numbered for the frames as 4 x triangle + edge: a shift finds the triangle.
    auto number = [](int32_t edge) { return (edge / 3) << 2 | edge % 3; };
    int32_t *order = scratch.edgeOrder.get();
    int32_t pairs = 0;
    for (int pass = 0; pass < 2; ++pass) {
        for (int32_t edge = 0; edge < edges; ++edge) {
            const int32_t other = onlyPartner(edge);
            if (other <= edge || joined(edge, other) != (pass == 0)) continue;
            order[2 * pairs] = number(edge);
            order[2 * pairs + 1] = number(other);
            ++pairs;
        }
        if (pass == 0) scratch.joinedCount = pairs;
    }
    int32_t rest = 2 * pairs;
    for (int32_t edge = 0; edge < edges; ++edge)
        if (onlyPartner(edge) < 0) order[rest++] = number(edge);
    scratch.pairCount = pairs;
    for (int32_t i = 0; i < edges; ++i) {
        const int32_t edge = 3 * (order[i] >> 2) + (order[i] & 3);
        scratch.edgeEnds[2 * i] = corner(edge, 0);
        scratch.edgeEnds[2 * i + 1] = corner(edge, 1);
    }
}

}  // namespace

int SizeShadowScratch(ShadowScratch &scratch, const G3DObject &model) {
    scratch.vertexCount = 0;
    scratch.triangleCount = 0;
    scratch.faceCount = 0;
    // Three edges a triangle, numbered in an int32_t, below the fill's limit of 2^30.
    if (model.triangleCount >= (1 << 28)) return 0;
    size_t faceCount = 0;
    for (int g = 0; g < model.groupCount; ++g) faceCount += size_t(std::max(model.groups[g].triangleCount, 0));
    scratch.faces.reset(new (std::nothrow) ShadowFace[std::max(faceCount, size_t(1))]);
    if (!scratch.faces) return 0;
    const size_t vertices = model.vertexCount > 0 ? static_cast<size_t>(model.vertexCount) : 1;
    const size_t triangles = model.triangleCount > 0 ? static_cast<size_t>(model.triangleCount) : 1;
    scratch.vertices.reset(new (std::nothrow) FloorVertex[vertices]);
    scratch.closed.reset(new (std::nothrow) uint8_t[triangles]);
    scratch.casting.reset(new (std::nothrow) uint8_t[triangles]);
    scratch.edges.reset(new (std::nothrow) FillEdge[3 * triangles]);
    scratch.partnerEdges.reset(new (std::nothrow) uint8_t[3 * triangles]);
    scratch.edgeOrder.reset(new (std::nothrow) int32_t[3 * triangles]);
    scratch.edgeEnds.reset(new (std::nothrow) int32_t[6 * triangles]);
    if (!scratch.vertices || !scratch.closed || !scratch.casting || !scratch.edges ||
        !SizeEdgeFillScratch(scratch.fill, 3 * triangles) || !scratch.partnerEdges || !scratch.edgeOrder ||
        !scratch.edgeEnds)
        return 0;
    if (!MarkClosedSurfaces(model, scratch.closed.get())) return 0;
    FindPartnerEdges(model, scratch);
    ShadowFace *face = scratch.faces.get();
    for (int g = 0; g < model.groupCount; ++g)
        for (int k = 0; k < model.groups[g].triangleCount; ++k) {
            const int32_t index = model.groups[g].triangleIndices[k];
            const int32_t *corners = model.triangles[index].vertexIndices;
            *face++ = ShadowFace{{corners[0], corners[1], corners[2]}, index};
        }
    scratch.faceCount = static_cast<int32_t>(faceCount);
    scratch.vertexCount = model.vertexCount;
    scratch.triangleCount = model.triangleCount;
    return 1;
}

namespace {

// Vertices pressed onto the floor side by side, so that the arithmetic vectorises.
constexpr int PressGroup = 8;
struct PressedGroup {
    float x[PressGroup], y[PressGroup], z[PressGroup], screenX[PressGroup], screenY[PressGroup];
    int code[PressGroup], onScreen[PressGroup];
};

struct Press {
    Matrix3x4 modelMatrix, viewMatrix;
    Projection projection;
    float slideX, slideZ;  // how far a point slides across the floor per unit of its height above it
    DrawableArea area;

    // Without branches. The screen point of a vertex off the view volume means nothing.
    void Vertex(float x, float y, float z, PressedGroup &out, int j) const {
        Vector3 world, view;
        MatrixTransformPoint(modelMatrix, Vector3{x, y, z}, world);
        // y grows downward: a point above the floor has a negative y; one below it casts
        // its shadow where it stands.
        const float height = world.y < 0 ? -world.y : 0.0f;
        const Vector3 floor{world.x + height * slideX, 0, world.z + height * slideZ};
        MatrixTransformPoint(viewMatrix, floor, view);
        out.x[j] = view.x;
        out.y[j] = view.y;
        out.z[j] = view.z;
        const int code = ClipCode(V3D_f{view.x, view.y, view.z, 0, 0, 0});
        out.code[j] = code;
        float sx, sy;
        ProjectToScreen(projection, view.x, view.y, view.z, sx, sy);
        out.screenX[j] = sx;
        out.screenY[j] = sy;
        // Written so that NaN is off the screen.
        out.onScreen[j] = (code == 0) & Drawable(V3D_f{sx, sy, view.z, 0, 0, 0}, area) & (sx >= -1e6f) &
                          (sx <= 1e6f) & (sy >= -1e6f) & (sy <= 1e6f);
    }
};

// The lanes of a, b, c and d turned into four runs of one lane each: lane k of each in
// out[k].
void Transpose(Lanes a, Lanes b, Lanes c, Lanes d, Lanes out[4]) {
    const Lanes ab01 = __builtin_shufflevector(a, b, 0, 4, 1, 5), cd01 = __builtin_shufflevector(c, d, 0, 4, 1, 5);
    const Lanes ab23 = __builtin_shufflevector(a, b, 2, 6, 3, 7), cd23 = __builtin_shufflevector(c, d, 2, 6, 3, 7);
    out[0] = __builtin_shufflevector(ab01, cd01, 0, 1, 4, 5);
    out[1] = __builtin_shufflevector(ab01, cd01, 2, 3, 6, 7);
    out[2] = __builtin_shufflevector(ab23, cd23, 0, 1, 4, 5);
    out[3] = __builtin_shufflevector(ab23, cd23, 2, 3, 6, 7);
}

// Vertices j to j + 3 of the group as whole records, in vector stores: field by field, the
// stores cost more than pressing the vertices onto the floor.
void WriteFour(const PressedGroup &group, int j, FloorVertex *out) {
    static_assert(sizeof(FloorVertex) == 2 * sizeof(Lanes), "a vertex is two runs of four fields");
    Lanes first[4], second[4];
    Transpose(LoadLanes(group.x + j), LoadLanes(group.y + j), LoadLanes(group.z + j), LoadLanes(group.code + j), first);
    Transpose(LoadLanes(group.screenX + j), LoadLanes(group.screenY + j), LoadLanes(group.onScreen + j), Lanes{}, second);
    for (int k = 0; k < 4; ++k) {
        std::memcpy(reinterpret_cast<char *>(out + k), &first[k], sizeof first[k]);
        std::memcpy(reinterpret_cast<char *>(out + k) + sizeof first[k], &second[k], sizeof second[k]);
    }
}

// Each vertex once: most are corners of several triangles.
void PressOntoFloor(const G3DObject &model, const RenderSettings &settings, const RenderTarget &target,
                    FloorVertex *vertices) {
    const Vector3 fall = ShadowDirection(settings.globalLightDirection);
    const Press press{model.modelMatrix, settings.viewMatrix, target.projection, fall.x / fall.y, fall.z / fall.y,
                      DrawableArea(target.bitmap)};
    const Vector3 *posed = model.posedVertices.get();
    for (int32_t start = 0; start < model.vertexCount; start += PressGroup) {
        const int count = std::min<int32_t>(PressGroup, model.vertexCount - start);
        PressedGroup group;
        if (count == PressGroup) {
            // Read in place, the points' coordinates side by side keep the loop to two lanes.
            float x[PressGroup], y[PressGroup], z[PressGroup];
            for (int j = 0; j < PressGroup; ++j) {
                x[j] = posed[start + j].x;
                y[j] = posed[start + j].y;
                z[j] = posed[start + j].z;
            }
            for (int j = 0; j < PressGroup; ++j) press.Vertex(x[j], y[j], z[j], group, j);
        } else {
            for (int j = 0; j < count; ++j) {
                const Vector3 &p = posed[start + j];
                press.Vertex(p.x, p.y, p.z, group, j);
            }
        }
        int j = 0;
        for (; j + 4 <= count; j += 4) WriteFour(group, j, vertices + start + j);
        for (; j < count; ++j)
            vertices[start + j] = FloorVertex{group.x[j],       group.y[j],       group.z[j],        group.code[j],
                                              group.screenX[j], group.screenY[j], group.onScreen[j], 0};
    }
}

// A face across the planes of the view volume: its part inside, filled on its own. The clip
// buffers serve every such face of a drawing: setting them up costs more than a clip.
void DrawClippedFace(const FloorVertex *const f[3], const RenderTarget &target, uint32_t marker, ClipBuffers &clip,
                     PixelRect &drawn) {
    V3D_f corners[3] = {};
    for (int i = 0; i < 3; ++i) corners[i] = V3D_f{f[i]->x, f[i]->y, f[i]->z, 0, 0, 0};
    const V3D_f *clipInput[3] = {&corners[0], &corners[1], &corners[2]};
    const int n = clip.Clip(POLYTYPE_FLAT, clipInput);
    if (n < 3) return;
    float xs[ClipCapacity], ys[ClipCapacity];
    V3D_f projected[ClipCapacity];
    for (int i = 0; i < n; ++i) {
        const V3D_f &v = *clip.clippedPointers[i];
        ProjectToScreen(target.projection, v.x, v.y, v.z, xs[i], ys[i]);
        projected[i] = V3D_f{xs[i], ys[i], v.z, 0, 0, 0};
        if (!Drawable(projected[i], target.bitmap)) return;
    }
    for (int i = 0; i < n; ++i) GrowRectangle(projected[i], target.bitmap, drawn);
    FillConvexPolygon(target.bitmap, target.width, target.height, xs, ys, n, marker);
}

// Whether the edge from c to d runs back over the one from a to b on the screen: in the
// winding the two then cancel.
bool RunsBackOver(const FloorVertex &a, const FloorVertex &b, const FloorVertex &c, const FloorVertex &d) {
    return c.screenX == b.screenX && c.screenY == b.screenY && d.screenX == a.screenX && d.screenY == a.screenY;
}

// Edge e of triangle t, whose neighbour casts to the same side and runs back over the same
// two screen points: in the winding the two cancel, so both are left out. The test reads
// the same from either side.
bool CancelledAcross(const G3DObject &model, const ShadowScratch &scratch, int32_t t, int e) {
    const unsigned partners = scratch.partnerEdges[3 * t + e];
    if (partners == 0) return false;
    const Triangle &face = model.triangles[t];
    const int32_t n = face.neighbours[e] - 1;
    if (n < 0 || n >= model.triangleCount || scratch.casting[n] != scratch.casting[t]) return false;
    const FloorVertex &a = scratch.vertices[face.vertexIndices[e]];
    const FloorVertex &b = scratch.vertices[face.vertexIndices[(e + 1) % 3]];
    const int32_t *corners = model.triangles[n].vertexIndices;
    for (int k = 0; k < 3; ++k) {
        if (!(partners >> k & 1)) continue;
        const FloorVertex &c = scratch.vertices[corners[k]];
        const FloorVertex &d = scratch.vertices[corners[(k + 1) % 3]];
        if (RunsBackOver(a, b, c, d)) return true;
    }
    return false;
}

// The edges bounding the casting faces' images on each side; returns their count.
int CollectEdges(const G3DObject &model, ShadowScratch &scratch, int rows) {
    const uint8_t *casting = scratch.casting.get();
    const FloorVertex *vertices = scratch.vertices.get();
    const int32_t *order = scratch.edgeOrder.get();
    const int32_t *ends = scratch.edgeEnds.get();
    int count = 0;
    // The i-th edge of the order, of a face casting to the side.
    auto add = [&](int32_t i, int side) {
        const FloorVertex &from = vertices[ends[2 * i]], &to = vertices[ends[2 * i + 1]];
        count += MakeFillEdge(from.screenX, from.screenY, to.screenX, to.screenY, side - 1, rows, scratch.edges[count]);
    };
    // Pairs over the same two vertices cancel whenever both faces cast to one side.
    for (int32_t p = 0; p < scratch.joinedCount; ++p) {
        const int sideFirst = casting[order[2 * p] >> 2], sideSecond = casting[order[2 * p + 1] >> 2];
        if (sideFirst == sideSecond) continue;
        if (sideFirst) add(2 * p, sideFirst);
        if (sideSecond) add(2 * p + 1, sideSecond);
    }
    for (int32_t p = scratch.joinedCount; p < scratch.pairCount; ++p) {
        const int sideFirst = casting[order[2 * p] >> 2], sideSecond = casting[order[2 * p + 1] >> 2];
        if (sideFirst == 0 && sideSecond == 0) continue;
        // Either face's points are read only when it casts: the others may lie off the screen.
        if (sideFirst == sideSecond) {
            const int32_t *one = ends + 4 * p, *other = one + 2;
            if (RunsBackOver(vertices[one[0]], vertices[one[1]], vertices[other[0]], vertices[other[1]])) continue;
        }
        if (sideFirst) add(2 * p, sideFirst);
        if (sideSecond) add(2 * p + 1, sideSecond);
    }
    for (int32_t i = 2 * scratch.pairCount; i < 3 * model.triangleCount; ++i) {
        const int32_t t = order[i] >> 2;
        const int side = casting[t];
        if (side != 0 && !CancelledAcross(model, scratch, t, order[i] & 3)) add(i, side);
    }
    return count;
}

}  // namespace

PixelRect DrawFloorShadow(G3DObject &model, const RenderSettings &settings, const RenderTarget &target,
                          ShadowScratch &scratch) {
    BITMAP *bitmap = target.bitmap;
    PixelRect drawn{bitmap->w, 0, bitmap->h, 0};
    // Without its working arrays (memory was short) the model casts none.
    if (scratch.vertexCount != model.vertexCount || scratch.triangleCount != model.triangleCount) return drawn;
    const int rows = std::min(target.height, bitmap->h);
    EdgeFillRows *fillRows = target.fillRows;
    if (!fillRows || fillRows->width < std::min(target.width, bitmap->w) || fillRows->height < rows) return drawn;
    UpdateTransforms(model, settings.viewMatrix);
    const FloorVertex *vertices = scratch.vertices.get();
    PressOntoFloor(model, settings, target, scratch.vertices.get());

    // Faces wholly inside the view volume are filled together, through the edges of their
    // union; the others, clipped, one by one.
    const uint32_t marker = static_cast<uint32_t>(MarkerColour(bitmap_color_depth(bitmap)));
    uint8_t *casting = scratch.casting.get();
    std::fill(casting, casting + model.triangleCount, uint8_t(0));
    // The extremes of the casting faces' corners; left > right while there are none.
    float left = std::numeric_limits<float>::infinity(), right = -left, top = left, bottom = -left;
    ClipBuffers clip;
    const ShadowFace *faces = scratch.faces.get();
    for (int32_t k = 0; k < scratch.faceCount; ++k) {
        const int32_t index = faces[k].triangle;
        const int32_t *corners = faces[k].corners;
        const FloorVertex *f[3] = {&vertices[corners[0]], &vertices[corners[1]], &vertices[corners[2]]};
        if (f[0]->code & f[1]->code & f[2]->code) continue;
        if (f[0]->code | f[1]->code | f[2]->code) {
            DrawClippedFace(f, target, marker, clip, drawn);
            continue;
        }
        const float xs[3] = {f[0]->screenX, f[1]->screenX, f[2]->screenX};
        const float ys[3] = {f[0]->screenY, f[1]->screenY, f[2]->screenY};
        // The turn of the image as polygon_z_normal_f gives it; no area, no pixels. A
        // closed surface draws half its faces: their images cover its shadow once.
        const float turn = (xs[1] - xs[0]) * (ys[2] - ys[1]) - (xs[2] - xs[1]) * (ys[1] - ys[0]);
        // Without branches: which way a face turns is hard to foretell.
        const bool casts = f[0]->onScreen & f[1]->onScreen & f[2]->onScreen &
                           (scratch.closed[index] ? turn < 0 : turn != 0);
        // Faces turning one way wind around their pixels one way: each side its own count.
        casting[index] = casts ? (turn < 0 ? 2 : 1) : 0;
        left = std::min(left, casts ? std::min({xs[0], xs[1], xs[2]}) : left);
        right = std::max(right, casts ? std::max({xs[0], xs[1], xs[2]}) : right);
        top = std::min(top, casts ? std::min({ys[0], ys[1], ys[2]}) : top);
        bottom = std::max(bottom, casts ? std::max({ys[0], ys[1], ys[2]}) : bottom);
    }
    if (left <= right) {
        // Truncation keeps the order: the extremes grow the rectangle as every corner would.
        GrowRectangle(V3D_f{left, top, 1, 0, 0, 0}, bitmap, drawn);
        GrowRectangle(V3D_f{right, bottom, 1, 0, 0, 0}, bitmap, drawn);
        const int count = CollectEdges(model, scratch, rows);
        FillEdgeUnion(bitmap, target.width, scratch.edges.get(), count, scratch.fill, *fillRows, marker);
    }
    if (drawn.Empty()) return drawn;
    // The view volume ends on the screen's edges; a vertex on them projects one past.
    return PixelRect{std::max(drawn.left, 0), std::min(drawn.right, target.width - 1), std::max(drawn.top, 0),
                     std::min(drawn.bottom, target.height - 1)};
}

int ShadowPixel(int depth, float strength) {
    if (depth != 32) return makecol_depth(depth, 0, 0, 0);
    const int alpha = static_cast<int>(std::clamp(strength, 0.0f, 1.0f) * 255 + 0.5f);
    return static_cast<int>(static_cast<uint32_t>(alpha) << _rgb_a_shift_32);
}

void CopyWithShadow(const RenderTarget &target, const PixelRect &r, BITMAP *sprite, int destX, float strength) {
    const CopyArea a = SpriteCopyArea(target, r, sprite, destX);
    if (a.left > a.right || a.top > a.bottom) return;
    WithShadowRows(target, a, sprite, strength, [&](const auto &rows, auto) {
        for (int y = a.top; y <= a.bottom; ++y) rows.template Row<false>(y);
    });
}

void MoveWithShadow(const RenderTarget &target, const PixelRect &r, BITMAP *sprite, int destX, float strength) {
    const CopyArea a = SpriteCopyArea(target, r, sprite, destX);
    const bool moved = WithShadowRows(target, a, sprite, strength, [&](const auto &rows, auto pixels) {
        MoveRows<decltype(pixels)>(target, r, sprite, a, rows.values.transparent,
                                   [&rows](int y) { rows.template Row<true>(y); });
    });
    if (moved) return;
    ClearToTransparent(sprite);
    ClearDrawn(target, r);
}

}  // namespace solidar
