#include "render/outline.h"

#include <allegro.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "camera/projection.h"
#include "math/matrix3x4.h"

namespace solidar {
namespace {

// Beyond this many pixels from the origin a projected end point is not truncated or
// handed to do_line: only non-finite or absurd geometry gets there, since edges clipped
// at the near plane of a model in view stay far inside it.
constexpr float MaxScreenCoordinate = 4194304.0f;

struct OutlineSegment {
    ZBUFFER *zBuffer;
    int x1;  // first end point, never shifted for the extra lines of a wide outline
    int y1;
    float z1;
    float length;
    float dz;
};

// do_line's data argument is an int, too narrow for a pointer on 64-bit hosts, so the
// callback finds the segment and the extent here, set only while DrawOutline runs.
struct OutlineContext {
    OutlineSegment segment;
    int width, height;  // the screen, bounded by both bitmaps as well
    PixelRect *extent;
};

OutlineContext *context = nullptr;

// The face beside a silhouette edge is filled over the edge's right and bottom lines, at
// nearly the edge's depth (perspective-correct there, linear along the line): with an
// exact test those sides of every silhouette would lose their outline.
constexpr float EdgeDepthTolerance = 1.003f;

// do_line's callback, one per pixel size: 0 is black at every depth, and the write is as
// wide as the bitmap's pixels.
template <int Bytes>
void OutlinePixel(BITMAP *bitmap, int x, int y, int) {
    const OutlineContext &c = *context;
    if (x < 0 || x >= c.width || y < 0 || y >= c.height) return;
    const OutlineSegment &s = c.segment;
    const float zv = reinterpret_cast<const float *>(s.zBuffer->line[y])[x];
    if (zv != 0.0f) {
        // 64-bit squares: the unshifted first end point may lie far off the screen.
        const int64_t dy = static_cast<int64_t>(s.y1) - y;
        const int64_t dx = static_cast<int64_t>(s.x1) - x;
        const float dist = std::sqrt(static_cast<float>(dy * dy + dx * dx));
        const float z = s.z1 + dist * s.dz / s.length;
        if (!(1.0f / z * EdgeDepthTolerance >= zv)) return;  // also refuses NaN
    }
    if constexpr (Bytes == 2) {
        reinterpret_cast<uint16_t *>(bitmap->line[y])[x] = 0;
    } else if constexpr (Bytes == 3) {
        std::memset(bitmap->line[y] + 3 * x, 0, 3);
    } else {
        reinterpret_cast<uint32_t *>(bitmap->line[y])[x] = 0;
    }
    PixelRect &e = *c.extent;
    if (x < e.left) e.left = x;
    if (x > e.right) e.right = x;
    if (y < e.top) e.top = y;
    if (y > e.bottom) e.bottom = y;
}

using PixelWriter = void (*)(BITMAP *bitmap, int x, int y, int);

PixelWriter PixelWriterFor(int depth) {
    switch (depth) {
        case 15:
        case 16:
            return OutlinePixel<2>;
        case 24:
            return OutlinePixel<3>;
        default:
            return OutlinePixel<4>;
    }
}

bool Drawable(float v) { return v > -MaxScreenCoordinate && v < MaxScreenCoordinate; }

void DrawLine(BITMAP *bitmap, PixelWriter writer, float xa, float ya, float xb, float yb) {
    if (!Drawable(xa) || !Drawable(ya) || !Drawable(xb) || !Drawable(yb)) return;
    do_line(bitmap, static_cast<int>(xa), static_cast<int>(ya), static_cast<int>(xb),
            static_cast<int>(yb), 0, writer);
}

// Moves p along the edge towards q until it lies on the near plane; q must be beyond it.
void ClipToNearPlane(Vector3 &p, const Vector3 &q) {
    const float t = (NearPlane - p.z) / (q.z - p.z);
    p.x = p.x + t * (q.x - p.x);
    p.y = p.y + t * (q.y - p.y);
    p.z = NearPlane;
}

bool NearerThanNearPlane(const Vector3 &p) { return !(p.z >= NearPlane); }  // NaN counts as near

bool DrawsEdgeTo(const G3DObject &object, int32_t neighbour) {
    if (neighbour == 0) return true;
    if (neighbour < 0 || neighbour > object.triangleCount) return false;
    const int32_t flags = object.triangles[neighbour - 1].renderFlags;
    return (flags & InView) && !(flags & BackFacing);
}

}  // namespace

PixelRect DrawOutline(const G3DObject &model, const RenderTarget &target, int width) {
    PixelRect extent{target.width, -1, target.height, -1};
    BITMAP *bitmap = target.bitmap;
    BITMAP *zbuf = target.zBuffer;
    if (!bitmap || !zbuf || !model.triangles || !model.posedVertices) return extent;

    OutlineContext c;
    c.segment.zBuffer = zbuf;
    c.width = target.width < bitmap->w ? target.width : bitmap->w;
    if (zbuf->w < c.width) c.width = zbuf->w;
    c.height = target.height < bitmap->h ? target.height : bitmap->h;
    if (zbuf->h < c.height) c.height = zbuf->h;
    c.extent = &extent;
    const PixelWriter writer = PixelWriterFor(bitmap_color_depth(bitmap));
    context = &c;

    for (int32_t t = 0; t < model.triangleCount; ++t) {
        const Triangle &triangle = model.triangles[t];
        if ((triangle.renderFlags & (InView | BackFacing)) != (InView | BackFacing)) continue;
        for (int e = 0; e < 3; ++e) {
            if (!DrawsEdgeTo(model, triangle.neighbours[e])) continue;
            const int32_t ia = triangle.vertexIndices[e];
            const int32_t ib = triangle.vertexIndices[(e + 1) % 3];
            if (ia < 0 || ia >= model.vertexCount || ib < 0 || ib >= model.vertexCount) continue;

            Vector3 a, b;
            MatrixTransformPoint(model.modelViewMatrix, model.posedVertices[ia], a);
            MatrixTransformPoint(model.modelViewMatrix, model.posedVertices[ib], b);
            const bool aNear = NearerThanNearPlane(a);
            const bool bNear = NearerThanNearPlane(b);
            if (aNear && bNear) continue;
            if (aNear) ClipToNearPlane(a, b);
            if (bNear) ClipToNearPlane(b, a);

            float xa, ya, xb, yb;
            ProjectToScreen(target.projection, a.x, a.y, a.z, xa, ya);
            ProjectToScreen(target.projection, b.x, b.y, b.z, xb, yb);
            if (!Drawable(xa) || !Drawable(ya) || !Drawable(xb) || !Drawable(yb)) continue;

            OutlineSegment &s = c.segment;
            s.x1 = static_cast<int>(xa);
            s.y1 = static_cast<int>(ya);
            s.z1 = a.z;
            s.length = std::sqrt((xb - xa) * (xb - xa) + (yb - ya) * (yb - ya));
            s.dz = b.z - a.z;

            DrawLine(bitmap, writer, xa, ya, xb, yb);
            // Extra lines side by side in x: +1, -1, +2, -2, ...
            for (int i = 1; i < width; ++i) {
                const int o = (i % 2 == 1) ? i / 2 + 1 : -(i / 2);
                DrawLine(bitmap, writer, xa + o, ya, xb + o, yb);
            }
        }
    }
    context = nullptr;
    return extent;
}

}  // namespace solidar
