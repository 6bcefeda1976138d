#include "render/outline.h"

#include <allegro.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "camera/projection.h"
#include "math/matrix3x4.h"
#include "render/line_steps.h"
#include "render/pixel_rows.h"

namespace solidar {
namespace {

// Beyond this many pixels from the origin a projected end point is not truncated or
// stepped along: only non-finite or absurd geometry gets there, since edges clipped
// at the near plane of a model in view stay far inside it.
constexpr float MaxScreenCoordinate = 4194304.0f;

// A silhouette edge's depth along its line, for the pixel test.
struct OutlineSegment {
    int x1;  // first end point, never shifted for the extra lines of a wide outline
    int y1;
    float z1;
    float length;
    float dz;
};

// Where the outline is drawn: both bitmaps, and the screen bounded by both.
struct OutlineScreen {
    BITMAP *bitmap;
    ZBUFFER *zBuffer;
    int width, height;
};

// The face beside a silhouette edge is filled over the edge's right and bottom lines, at
// nearly the edge's depth (perspective-correct there, linear along the line): with an
// exact test those sides of every silhouette would lose their outline.
constexpr float EdgeDepthTolerance = 1.003f;

bool Drawable(float v) { return v > -MaxScreenCoordinate && v < MaxScreenCoordinate; }

// The edge's depth as the pixel test forms it, 1 / z with the tolerance, at a pixel whose
// squared distance from the edge's first end point is d2. Every step is a correctly rounded
// operation that keeps or reverses order, so the result is monotonic in d2; z stays at +0 or
// above while it is positive at both ends of a range of d2, since z1 lies beyond the near
// plane.
inline float EdgeDepthAt(float d2, float z1, float dz, float length) {
    const float z = z1 + std::sqrt(d2) * dz / length;
    return 1.0f / z * EdgeDepthTolerance;
}

inline int64_t Square(int64_t v) { return v * v; }

// In 64 bits: the first end point may lie far off the screen.
inline float SquaredDistance(const OutlineSegment &s, int64_t x, int64_t y) {
    return static_cast<float>(Square(s.x1 - x) + Square(s.y1 - y));
}

// A box of pixels and what the pixel test gives anywhere in it: a z-buffer value at or below
// low passes, one above high fails, one between is tested; NaN bounds decide nothing.
struct EdgeDepthBounds {
    int left, right, top, bottom;
    float low, high;
};

// One line of drawable end points in black (0 at every depth), each pixel written only
// where the edge is not behind what the z-buffer holds, its pixels within the box of
// bounds; grows extent by the pixels written. A line's points come in order along it,
// rising or falling in x and y alike, so the first and the last pixel written span all
// that it wrote. Inlined at both of its calls: most lines are a few pixels long.
template <typename Pixels>
__attribute__((always_inline)) inline void DrawLine(const OutlineScreen &screen, const OutlineSegment &s,
                                                    const EdgeDepthBounds &bounds, int x0, int y0, int x1, int y1,
                                                    PixelRect &extent) {
    if (std::max(x0, x1) < bounds.left || std::min(x0, x1) > bounds.right) return;
    int written = 0, firstX = 0, firstY = 0, lastX = 0, lastY = 0;
    auto pixel = [&](int x, int y) {
        const float zv = reinterpret_cast<const float *>(screen.zBuffer->line[y])[x];
        if (zv != 0.0f && !(zv <= bounds.low)) {
            if (zv > bounds.high) return;
            // also refuses NaN
            if (!(EdgeDepthAt(SquaredDistance(s, x, y), s.z1, s.dz, s.length) >= zv)) return;
        }
        Pixels::Write(screen.bitmap->line[y], x, 0);
        if (written++ == 0) {
            firstX = x;
            firstY = y;
        }
        lastX = x;
        lastY = y;
    };
    auto inBox = [&bounds](int x, int y) {
        return x >= bounds.left && x <= bounds.right && y >= bounds.top && y <= bounds.bottom;
    };
    if (inBox(x0, y0) && inBox(x1, y1)) {
        StepLine(x0, y0, x1, y1, pixel);
    } else {
        StepLineWithin(x0, y0, x1, y1, bounds.left, bounds.top, bounds.right + 1, bounds.bottom + 1,
                       [&](int x, int y) {
                           if (inBox(x, y)) pixel(x, y);
                       });
    }
    if (written == 0) return;
    extent.left = std::min({extent.left, firstX, lastX});
    extent.right = std::max({extent.right, firstX, lastX});
    extent.top = std::min({extent.top, firstY, lastY});
    extent.bottom = std::max({extent.bottom, firstY, lastY});
}

// Moves p along the edge towards q until it lies on the near plane; q must be beyond it.
void ClipToNearPlane(Vector3 &p, const Vector3 &q) {
    const float t = (NearPlane - p.z) / (q.z - p.z);
    p.x = p.x + t * (q.x - p.x);
    p.y = p.y + t * (q.y - p.y);
    p.z = NearPlane;
}

bool NearerThanNearPlane(const Vector3 &p) { return !(p.z >= NearPlane); }  // NaN counts as near

// Bit e set when edge e of a back face is a silhouette edge: it has no neighbour, or its
// neighbour is a front face in view (neighbourFlags gives the renderFlags of the triangle a
// neighbour number names, InView for none).
template <typename NeighbourFlags>
unsigned SilhouetteEdges(const int32_t neighbours[3], NeighbourFlags neighbourFlags) {
    unsigned edges = 0;
    for (int e = 0; e < 3; ++e)
        edges |= unsigned((neighbourFlags(neighbours[e]) & (InView | BackFacing)) == InView) << e;
    return edges;
}

// A silhouette edge ready to draw: its end points on the screen and the depth data of its
// pixel test.
struct EdgeLine {
    float xa, ya, xb, yb;
    OutlineSegment segment;
    EdgeDepthBounds bounds;  // over all the lines of a wide outline
};

// The offset of the i-th line of a wide outline: the edge itself, then +1, -1, +2, -2, ...
inline int LineOffset(int i) { return (i % 2 == 1) ? i / 2 + 1 : -(i / 2); }

// Edges are gathered and made ready a batch at a time, with no drawing in between, so that
// the arithmetic of many edges overlaps; the batch lives on the stack.
constexpr int EdgeBatch = 256;

// The batch's square roots and divisions, column by column: each edge's length from its
// square, and the pixel test at the squared distances nearest to and farthest from the
// edge's first end point within its box, four edges at a time where the processor has the
// lanes (the same correctly rounded operations as one at a time, so the same bits).
struct EdgeArithmetic {
    float squaredLength[EdgeBatch], z1[EdgeBatch], dz[EdgeBatch];
    float nearD2[EdgeBatch], farD2[EdgeBatch];
    float length[EdgeBatch], nearDepth[EdgeBatch], farDepth[EdgeBatch];
};

void WorkOut(EdgeArithmetic &e, int count) {
    int k = 0;
#if defined(__SSE2__)
    const __m128 one = _mm_set1_ps(1.0f), tolerance = _mm_set1_ps(EdgeDepthTolerance);
    auto depthAt = [&](__m128 d2, __m128 z1, __m128 dz, __m128 length) {
        const __m128 z = _mm_add_ps(z1, _mm_div_ps(_mm_mul_ps(_mm_sqrt_ps(d2), dz), length));
        return _mm_mul_ps(_mm_div_ps(one, z), tolerance);
    };
    for (; k + 4 <= count; k += 4) {
        const __m128 length = _mm_sqrt_ps(_mm_loadu_ps(e.squaredLength + k));
        const __m128 z1 = _mm_loadu_ps(e.z1 + k), dz = _mm_loadu_ps(e.dz + k);
        _mm_storeu_ps(e.length + k, length);
        _mm_storeu_ps(e.nearDepth + k, depthAt(_mm_loadu_ps(e.nearD2 + k), z1, dz, length));
        _mm_storeu_ps(e.farDepth + k, depthAt(_mm_loadu_ps(e.farD2 + k), z1, dz, length));
    }
#endif
    for (; k < count; ++k) {
        e.length[k] = std::sqrt(e.squaredLength[k]);
        e.nearDepth[k] = EdgeDepthAt(e.nearD2[k], e.z1[k], e.dz[k], e.length[k]);
        e.farDepth[k] = EdgeDepthAt(e.farD2[k], e.z1[k], e.dz[k], e.length[k]);
    }
}

// The silhouette edges of the faces [first, last) as the batch's edge lines, those off the
// screen left out: corners(n) and neighbours(n) of face n, neighbourFlags as SilhouetteEdges
// takes it, endPoint(v, p, sx, sy) a vertex in view space and on the screen, fetch(v) what
// endPoint reads of a vertex on its way into the cache (the vertices of a large model lie
// far apart). Returns where it stopped (at most EdgeBatch edges are gathered; a face's edges
// are never split).
template <typename Corners, typename Neighbours, typename NeighbourFlags, typename EndPoint, typename Fetch>
int32_t GatherEdges(const G3DObject &model, const OutlineScreen &screen, const Projection &projection, int32_t first,
                    int32_t last, Corners corners, Neighbours neighbours, NeighbourFlags neighbourFlags,
                    EndPoint endPoint, Fetch fetch, int width, EdgeLine *lines, int &count) {
    int32_t pairs[EdgeBatch][2];
    int pairCount = 0;
    int32_t n = first;
    for (; n < last && pairCount <= EdgeBatch - 3; ++n) {
        const unsigned edges = SilhouetteEdges(neighbours(n), neighbourFlags);
        if (edges == 0) continue;
        const int32_t *c = corners(n);
        for (int e = 0; e < 3; ++e) {
            if (!(edges & (1u << e))) continue;
            pairs[pairCount][0] = c[e];
            pairs[pairCount][1] = c[(e + 1) % 3];
            fetch(c[e]);
            fetch(c[(e + 1) % 3]);
            ++pairCount;
        }
    }
    count = 0;
    const int leftmost = -std::max(0, (width - 1) / 2), rightmost = std::max(0, width / 2);
    const int lastX = screen.width - 1, lastY = screen.height - 1;
    const float screenRight = static_cast<float>(screen.width);
    EdgeArithmetic arithmetic;
    for (int k = 0; k < pairCount; ++k) {
        const int32_t ia = pairs[k][0], ib = pairs[k][1];
        if (ia < 0 || ia >= model.vertexCount || ib < 0 || ib >= model.vertexCount) continue;
        Vector3 a, b;
        float xa, ya, xb, yb;
        endPoint(ia, a, xa, ya);
        endPoint(ib, b, xb, yb);
        const bool aNear = NearerThanNearPlane(a);
        const bool bNear = NearerThanNearPlane(b);
        if (aNear && bNear) continue;
        if (aNear) {
            ClipToNearPlane(a, b);
            ProjectToScreen(projection, a.x, a.y, a.z, xa, ya);
        }
        if (bNear) {
            ClipToNearPlane(b, a);
            ProjectToScreen(projection, b.x, b.y, b.z, xb, yb);
        }
        if (!Drawable(xa) || !Drawable(ya) || !Drawable(xb) || !Drawable(yb)) continue;
        // The box of all the edge's lines within the screen: the lines shifted least and most
        // span the others, as truncation keeps order (the clamps keep what leaves the screen).
        const int x1 = static_cast<int>(xa), y1 = static_cast<int>(ya), y2 = static_cast<int>(yb);
        const float left = std::max(std::min(xa, xb) + leftmost, -1.0f);
        const float right = std::min(std::max(xa, xb) + rightmost, screenRight);
        const int boxLeft = std::max(static_cast<int>(left), 0);
        const int boxRight = std::min(static_cast<int>(right), lastX);
        const int boxTop = std::max(std::min(y1, y2), 0), boxBottom = std::min(std::max(y1, y2), lastY);
        if (boxLeft > boxRight || boxTop > boxBottom) continue;
        EdgeLine &line = lines[count];
        line.xa = xa;
        line.ya = ya;
        line.xb = xb;
        line.yb = yb;
        line.segment.x1 = x1;
        line.segment.y1 = y1;
        line.segment.z1 = a.z;
        line.segment.dz = b.z - a.z;
        line.bounds.left = boxLeft;
        line.bounds.right = boxRight;
        line.bounds.top = boxTop;
        line.bounds.bottom = boxBottom;
        // Differences within 2^23 (the end points are drawable), their squares in 64 bits.
        const int nearX = std::min(std::max(x1, boxLeft), boxRight) - x1;
        const int nearY = std::min(std::max(y1, boxTop), boxBottom) - y1;
        const int farX = std::max(std::abs(boxLeft - x1), std::abs(boxRight - x1));
        const int farY = std::max(std::abs(boxTop - y1), std::abs(boxBottom - y1));
        arithmetic.squaredLength[count] = (xb - xa) * (xb - xa) + (yb - ya) * (yb - ya);
        arithmetic.z1[count] = a.z;
        arithmetic.dz[count] = b.z - a.z;
        arithmetic.nearD2[count] = static_cast<float>(Square(nearX) + Square(nearY));
        arithmetic.farD2[count] = static_cast<float>(Square(farX) + Square(farY));
        ++count;
    }
    WorkOut(arithmetic, count);
    for (int k = 0; k < count; ++k) {
        EdgeLine &line = lines[k];
        line.segment.length = arithmetic.length[k];
        const float nearDepth = arithmetic.nearDepth[k], farDepth = arithmetic.farDepth[k];
        const bool valid = nearDepth > 0 && farDepth > 0;  // not NaN, z not negative
        line.bounds.low = valid ? std::min(nearDepth, farDepth) : std::numeric_limits<float>::quiet_NaN();
        line.bounds.high = valid ? std::max(nearDepth, farDepth) : std::numeric_limits<float>::quiet_NaN();
    }
    return n;
}

// Each edge line as width lines side by side in x.
template <typename Pixels>
void DrawEdgeLines(const OutlineScreen &screen, const EdgeLine *lines, int count, int width, PixelRect &extent) {
    for (int k = 0; k < count; ++k) {
        const EdgeLine &line = lines[k];
        const EdgeDepthBounds &bounds = line.bounds;
        const int ya = static_cast<int>(line.ya), yb = static_cast<int>(line.yb);
        DrawLine<Pixels>(screen, line.segment, bounds, static_cast<int>(line.xa), ya, static_cast<int>(line.xb), yb,
                         extent);
        for (int i = 1; i < width; ++i) {
            const int o = LineOffset(i);
            if (Drawable(line.xa + o) && Drawable(line.xb + o))
                DrawLine<Pixels>(screen, line.segment, bounds, static_cast<int>(line.xa + o), ya,
                                 static_cast<int>(line.xb + o), yb, extent);
        }
    }
}

using EdgeLineDrawer = void (*)(const OutlineScreen &, const EdgeLine *, int, int, PixelRect &);

// As wide as the bitmap's pixels.
EdgeLineDrawer EdgeLineDrawerFor(int depth) {
    switch (depth) {
        case 15:
        case 16:
            return DrawEdgeLines<Pixels16>;
        case 24:
            return DrawEdgeLines<Pixels24>;
        default:
            return DrawEdgeLines<Pixels32>;
    }
}

}  // namespace

PixelRect DrawOutline(const G3DObject &model, const RenderTarget &target, int width) {
    PixelRect extent{target.width, -1, target.height, -1};
    BITMAP *bitmap = target.bitmap;
    BITMAP *zbuf = target.zBuffer;
    if (!bitmap || !zbuf || !model.triangles || !model.posedVertices) return extent;

    OutlineScreen screen{bitmap, zbuf, std::min({target.width, bitmap->w, zbuf->w}),
                         std::min({target.height, bitmap->h, zbuf->h})};
    const EdgeLineDrawer drawEdgeLines = EdgeLineDrawerFor(bitmap_color_depth(bitmap));

    const Projection &projection = target.projection;
    EdgeLine lines[EdgeBatch];
    int count = 0;
    if (model.render.valid) {
        // The last render listed its back faces in view, the only ones with silhouette
        // edges, and left every vertex in view space and on the screen.
        const SilhouetteCandidate *candidates = model.render.candidates.data();
        const uint8_t *flags = model.render.faceFlags.data();
        const RenderVertex *vertices = model.render.vertices.data();
        auto corners = [candidates](int32_t n) { return candidates[n].vertexIndices; };
        auto neighbours = [candidates](int32_t n) { return candidates[n].neighbours; };
        // Neighbour numbers come from the model's own linking: none lies past the last triangle.
        auto neighbourFlags = [flags](int32_t neighbour) { return int32_t(flags[neighbour]); };
        auto endPoint = [vertices](int32_t v, Vector3 &p, float &sx, float &sy) {
            const RenderVertex &r = vertices[v];
            p = Vector3{r.x, r.y, r.z};
            sx = r.sx;
            sy = r.sy;
        };
        const uint32_t vertexCount = uint32_t(model.vertexCount);
        auto fetch = [vertices, vertexCount](int32_t v) {
            if (uint32_t(v) < vertexCount) __builtin_prefetch(vertices + v);
        };
        for (int32_t n = 0; n < model.render.candidateCount;) {
            n = GatherEdges(model, screen, projection, n, model.render.candidateCount, corners, neighbours,
                            neighbourFlags, endPoint, fetch, width, lines, count);
            drawEdgeLines(screen, lines, count, width, extent);
        }
    } else {
        // Flags set without a render: every triangle's are read, every end point projected.
        const Triangle *triangles = model.triangles.get();
        auto corners = [triangles](int32_t t) { return triangles[t].vertexIndices; };
        auto neighbours = [triangles](int32_t t) {
            // Only back faces in view have silhouette edges: the others pretend to be
            // surrounded by back faces.
            static const int32_t none[3] = {-1, -1, -1};
            return (triangles[t].renderFlags & (InView | BackFacing)) == (InView | BackFacing)
                       ? triangles[t].neighbours
                       : none;
        };
        const int32_t triangleCount = model.triangleCount;
        auto neighbourFlags = [triangles, triangleCount](int32_t neighbour) {
            if (neighbour == 0) return int32_t(InView);
            return neighbour > 0 && neighbour <= triangleCount ? triangles[neighbour - 1].renderFlags
                                                               : int32_t(InView | BackFacing);
        };
        auto endPoint = [&model, &projection](int32_t v, Vector3 &p, float &sx, float &sy) {
            MatrixTransformPoint(model.modelViewMatrix, model.posedVertices[v], p);
            ProjectToScreen(projection, p.x, p.y, p.z, sx, sy);
        };
        const uint32_t vertexCount = uint32_t(model.vertexCount);
        auto fetch = [&model, vertexCount](int32_t v) {
            if (uint32_t(v) < vertexCount) __builtin_prefetch(model.posedVertices.get() + v);
        };
        for (int32_t t = 0; t < model.triangleCount;) {
            t = GatherEdges(model, screen, projection, t, model.triangleCount, corners, neighbours, neighbourFlags,
                            endPoint, fetch, width, lines, count);
            drawEdgeLines(screen, lines, count, width, extent);
        }
    }
    return extent;
}

}  // namespace solidar
