// Silhouette outline drawn after a render, from the flags and matrix that render left.
#include <allegro.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "math/matrix3x4.h"
#include "model/g3d_object.h"
#include "state/screen.h"

namespace solidar {
namespace {

// The render's near plane: nearer end points would project without bound.
constexpr float NearPlane = 0.1f;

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
    int depth;
    int *left, *right, *top, *bottom;
};

OutlineContext *context = nullptr;

// The face beside a silhouette edge is filled over the edge's right and bottom lines, at
// nearly the edge's depth (perspective-correct there, linear along the line): with an
// exact test those sides of every silhouette would lose their outline.
constexpr float EdgeDepthTolerance = 1.003f;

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
    // 0 is black at every depth; the write is as wide as the bitmap's pixels.
    switch (c.depth) {
        case 15:
        case 16:
            reinterpret_cast<uint16_t *>(bitmap->line[y])[x] = 0;
            break;
        case 24:
            std::memset(bitmap->line[y] + 3 * x, 0, 3);
            break;
        default:
            reinterpret_cast<uint32_t *>(bitmap->line[y])[x] = 0;
    }
    if (x < *c.left) *c.left = x;
    if (x > *c.right) *c.right = x;
    if (y < *c.top) *c.top = y;
    if (y > *c.bottom) *c.bottom = y;
}

bool Drawable(float v) { return v > -MaxScreenCoordinate && v < MaxScreenCoordinate; }

void DrawLine(BITMAP *bitmap, float xa, float ya, float xb, float yb) {
    if (!Drawable(xa) || !Drawable(ya) || !Drawable(xb) || !Drawable(yb)) return;
    do_line(bitmap, static_cast<int>(xa), static_cast<int>(ya), static_cast<int>(xb),
            static_cast<int>(yb), 0, OutlinePixel);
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

void G3DObject::DrawOutline(BITMAP *bitmap, BITMAP *zbuf, int width, int &left, int &right, int &top,
                            int &bottom) {
    left = screenWidth;
    right = -1;
    top = screenHeight;
    bottom = -1;
    if (!bitmap || !zbuf || !triangles || !posedVertices) return;

    OutlineContext c;
    c.segment.zBuffer = zbuf;
    c.width = screenWidth < bitmap->w ? screenWidth : bitmap->w;
    if (zbuf->w < c.width) c.width = zbuf->w;
    c.height = screenHeight < bitmap->h ? screenHeight : bitmap->h;
    if (zbuf->h < c.height) c.height = zbuf->h;
    c.depth = bitmap_color_depth(bitmap);
    c.left = &left;
    c.right = &right;
    c.top = &top;
    c.bottom = &bottom;
    context = &c;

    for (int32_t t = 0; t < triangleCount; ++t) {
        const Triangle &triangle = triangles[t];
        if ((triangle.renderFlags & (InView | BackFacing)) != (InView | BackFacing)) continue;
        for (int e = 0; e < 3; ++e) {
            if (!DrawsEdgeTo(*this, triangle.neighbours[e])) continue;
            const int32_t ia = triangle.vertexIndices[e];
            const int32_t ib = triangle.vertexIndices[(e + 1) % 3];
            if (ia < 0 || ia >= vertexCount || ib < 0 || ib >= vertexCount) continue;

            Vector3 a, b;
            MatrixTransformPoint(modelViewMatrix, posedVertices[ia], a);
            MatrixTransformPoint(modelViewMatrix, posedVertices[ib], b);
            const bool aNear = NearerThanNearPlane(a);
            const bool bNear = NearerThanNearPlane(b);
            if (aNear && bNear) continue;
            if (aNear) ClipToNearPlane(a, b);
            if (bNear) ClipToNearPlane(b, a);

            const float xa = a.x * (1.0f / a.z) * _persp_xscale_f + _persp_xoffset_f;
            const float ya = a.y * (1.0f / a.z) * _persp_yscale_f + _persp_yoffset_f;
            const float xb = b.x * (1.0f / b.z) * _persp_xscale_f + _persp_xoffset_f;
            const float yb = b.y * (1.0f / b.z) * _persp_yscale_f + _persp_yoffset_f;
            if (!Drawable(xa) || !Drawable(ya) || !Drawable(xb) || !Drawable(yb)) continue;

            OutlineSegment &s = c.segment;
            s.x1 = static_cast<int>(xa);
            s.y1 = static_cast<int>(ya);
            s.z1 = a.z;
            s.length = std::sqrt((xb - xa) * (xb - xa) + (yb - ya) * (yb - ya));
            s.dz = b.z - a.z;

            DrawLine(bitmap, xa, ya, xb, yb);
            // Extra lines side by side in x: +1, -1, +2, -2, ...
            for (int i = 1; i < width; ++i) {
                const int o = (i % 2 == 1) ? i / 2 + 1 : -(i / 2);
                DrawLine(bitmap, xa + o, ya, xb + o, yb);
            }
        }
    }
    context = nullptr;
}

}  // namespace solidar
