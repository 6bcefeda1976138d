#include "render/outline.h"

#include <allegro.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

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

// One line of drawable end points in black (0 at every depth), each pixel written only
// where the edge is not behind what the z-buffer holds; grows extent by the pixels written.
// A line's points come in order along it, rising or falling in x and y alike, so the first
// and the last pixel written span all that it wrote.
// The edge's depth at a pixel as the pixel test forms it: 1 / z, with the tolerance.
inline float EdgeDepthAt(const OutlineSegment &s, int x, int y) {
    // 64-bit squares: the unshifted first end point may lie far off the screen.
    const int64_t dy = static_cast<int64_t>(s.y1) - y;
    const int64_t dx = static_cast<int64_t>(s.x1) - x;
    const float dist = std::sqrt(static_cast<float>(dy * dy + dx * dx));
    const float z = s.z1 + dist * s.dz / s.length;
    return 1.0f / z * EdgeDepthTolerance;
}

// Bounds on EdgeDepthAt over every pixel of a line from (x0, y0) to (x1, y1): a z-buffer
// value at or below low passes the test for sure, one above high fails it, one between is
// tested exactly. The pixels lie within a pixel of the line, so their distance from the
// edge's first end point is within a pixel of the distances along the line, whose largest
// is at an end; the bounds are widened far past the test's float rounding. A depth that may
// reach the eye or past it, or is not a number, bounds nothing: every pixel is tested.
struct EdgeDepthBounds {
    float low, high;
};

EdgeDepthBounds BoundEdgeDepth(const OutlineSegment &s, int x0, int y0, int x1, int y1) {
    auto distance = [&s](int x, int y) {
        const double dx = double(s.x1) - x, dy = double(s.y1) - y;
        return std::sqrt(dx * dx + dy * dy);
    };
    const double far = std::max(distance(x0, y0), distance(x1, y1)) + 1.5;
    const double slope = double(s.dz) / double(s.length);
    const double zNear = s.z1 + (slope < 0 ? far * slope : 0.0), zFar = s.z1 + (slope > 0 ? far * slope : 0.0);
    // The test's float depth is off by a few units in the last place of its two terms,
    // which can be large beside the depth they sum to.
    const double margin = 16 * std::ldexp(std::fabs(s.z1) + far * std::fabs(slope), -24) / zNear + 1e-6;
    if (!(zNear > 0) || !(zFar < 1e30) || !(margin < 1e-2))
        return EdgeDepthBounds{-1.0f, std::numeric_limits<float>::infinity()};
    return EdgeDepthBounds{float(EdgeDepthTolerance / zFar * (1 - margin)),
                           float(EdgeDepthTolerance / zNear * (1 + margin))};
}

constexpr int BoundedLineLength = 12;

template <typename Pixels>
void DrawLine(const OutlineScreen &screen, const OutlineSegment &s, float xa, float ya, float xb, float yb,
              PixelRect &extent) {
    int written = 0, firstX = 0, firstY = 0, lastX = 0, lastY = 0;
    const int x0 = static_cast<int>(xa), y0 = static_cast<int>(ya), x1 = static_cast<int>(xb),
              y1 = static_cast<int>(yb);
    // The bounds cost about what the exact test of a few pixels does.
    const bool longLine = std::abs(x1 - x0) >= BoundedLineLength || std::abs(y1 - y0) >= BoundedLineLength;
    const EdgeDepthBounds bounds =
        longLine ? BoundEdgeDepth(s, x0, y0, x1, y1) : EdgeDepthBounds{-1.0f, std::numeric_limits<float>::infinity()};
    StepLineWithin(x0, y0, x1, y1, 0, 0, screen.width, screen.height,
             [&](int x, int y) {
                 if (x < 0 || x >= screen.width || y < 0 || y >= screen.height) return;
                 const float zv = reinterpret_cast<const float *>(screen.zBuffer->line[y])[x];
                 if (zv != 0.0f && !(zv <= bounds.low)) {
                     if (zv > bounds.high) return;
                     if (!(EdgeDepthAt(s, x, y) >= zv)) return;  // also refuses NaN
                 }
                 Pixels::Write(screen.bitmap->line[y], x, 0);
                 if (written++ == 0) {
                     firstX = x;
                     firstY = y;
                 }
                 lastX = x;
                 lastY = y;
             });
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
};

// Edges are gathered and made ready a batch at a time, with no drawing in between, so that
// the arithmetic of many edges overlaps; the batch lives on the stack.
constexpr int EdgeBatch = 256;

// The silhouette edges of the faces [first, last) as the batch's edge lines: corners(n)
// and neighbours(n) of face n, neighbourFlags as SilhouetteEdges takes it, endPoint(v, p, sx, sy)
// a vertex in view space and on the screen. Returns where it stopped (at most EdgeBatch
// edges are gathered; a face's edges are never split).
template <typename Corners, typename Neighbours, typename NeighbourFlags, typename EndPoint>
int32_t GatherEdges(const G3DObject &model, const Projection &projection, int32_t first, int32_t last,
                    Corners corners, Neighbours neighbours, NeighbourFlags neighbourFlags, EndPoint endPoint,
                    EdgeLine *lines,
                    int &count) {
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
            ++pairCount;
        }
    }
    count = 0;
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
        EdgeLine &line = lines[count++];
        line.xa = xa;
        line.ya = ya;
        line.xb = xb;
        line.yb = yb;
        line.segment = OutlineSegment{static_cast<int>(xa),
                                      static_cast<int>(ya),
                                      a.z,
                                      std::sqrt((xb - xa) * (xb - xa) + (yb - ya) * (yb - ya)),
                                      b.z - a.z};
    }
    return n;
}

// Each edge line as width lines side by side in x: the edge itself, then +1, -1, +2, -2, ...
template <typename Pixels>
void DrawEdgeLines(const OutlineScreen &screen, const EdgeLine *lines, int count, int width, PixelRect &extent) {
    for (int k = 0; k < count; ++k) {
        const EdgeLine &line = lines[k];
        DrawLine<Pixels>(screen, line.segment, line.xa, line.ya, line.xb, line.yb, extent);
        for (int i = 1; i < width; ++i) {
            const int o = (i % 2 == 1) ? i / 2 + 1 : -(i / 2);
            if (Drawable(line.xa + o) && Drawable(line.xb + o))
                DrawLine<Pixels>(screen, line.segment, line.xa + o, line.ya, line.xb + o, line.yb, extent);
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
        for (int32_t n = 0; n < model.render.candidateCount;) {
            n = GatherEdges(model, projection, n, model.render.candidateCount, corners, neighbours, neighbourFlags,
                            endPoint, lines, count);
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
        for (int32_t t = 0; t < model.triangleCount;) {
            t = GatherEdges(model, projection, t, model.triangleCount, corners, neighbours, neighbourFlags, endPoint, lines,
                            count);
            drawEdgeLines(screen, lines, count, width, extent);
        }
    }
    return extent;
}

}  // namespace solidar
