#include "render/floor_shadow.h"

#include <allegro.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>

#include "camera/projection.h"
#include "math/matrix3x4.h"
#include "render/flat_fill.h"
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

struct CopyArea {
    int left, right, top, bottom;  // inside the target and, moved by the offset, the sprite
    int dx, dy;                    // target pixel (x, y) lands on sprite pixel (x + dx, y + dy)
};

// Alpha: 32 bits, the shadow as alpha and the model made opaque; else the dither.
template <typename Pixels, bool Alpha>
void CopyPixels(const RenderTarget &target, const CopyArea &a, BITMAP *sprite, float strength) {
    const int depth = bitmap_color_depth(target.bitmap);
    const uint32_t transparent = static_cast<uint32_t>(makecol_depth(depth, 255, 0, 255));
    const uint32_t marker = static_cast<uint32_t>(MarkerColour(depth));
    const uint32_t shadow = static_cast<uint32_t>(ShadowPixel(depth, strength));
    const uint32_t opaque = Alpha ? uint32_t(0xFF) << _rgb_a_shift_32 : 0;
    const uint32_t colourBits = Alpha ? ~opaque : ~uint32_t(0);
    const float rankLimit = strength * 16;
    for (int y = a.top; y <= a.bottom; ++y) {
        const uint8_t *source = target.bitmap->line[y];
        const float *depthRow = reinterpret_cast<const float *>(target.zBuffer->line[y]);
        uint8_t *out = sprite->line[y + a.dy];
        for (int x = a.left; x <= a.right; ++x) {
            uint32_t p = Pixels::Read(source, x);
            // The sprite comes transparent from the engine.
            if (p == transparent) continue;
            if (p == marker && depthRow[x] == 0.0f) {
                // Ranks 0..15 stand for the shares 1/32, 3/32, ... 31/32.
                if (!Alpha && !(DitherRank[y & 3][x & 3] + 0.5f < rankLimit)) continue;
                p = shadow;
            } else {
                p = (p & colourBits) | opaque;
                if (p == shadow) p ^= 1;
            }
            Pixels::Write(out, x + a.dx, p);
        }
    }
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

PixelRect DrawFloorShadow(G3DObject &model, const RenderSettings &settings, const RenderTarget &target,
                          FloorVertex *vertices, const uint8_t *closed) {
    BITMAP *bitmap = target.bitmap;
    PixelRect drawn{bitmap->w, 0, bitmap->h, 0};
    UpdateTransforms(model, settings.viewMatrix);
    const Vector3 fall = ShadowDirection(settings.globalLightDirection);
    // How far a point slides across the floor for each unit of its height above it.
    const float slideX = fall.x / fall.y;
    const float slideZ = fall.z / fall.y;
    // Each vertex once: most are corners of several triangles.
    for (int32_t v = 0; v < model.vertexCount; ++v) {
        Vector3 world, view;
        MatrixTransformPoint(model.modelMatrix, model.posedVertices[v], world);
        // y grows downward: a point above the floor has a negative y; one below it casts
        // its shadow where it stands.
        const float height = world.y < 0 ? -world.y : 0.0f;
        const Vector3 floor{world.x + height * slideX, 0, world.z + height * slideZ};
        MatrixTransformPoint(settings.viewMatrix, floor, view);
        FloorVertex &f = vertices[v];
        f.x = view.x;
        f.y = view.y;
        f.z = view.z;
        const V3D_f corner{view.x, view.y, view.z, 0, 0, 0};
        f.code = ClipCode(corner);
        if (f.code == 0) ProjectToScreen(target.projection, view.x, view.y, view.z, f.screenX, f.screenY);
    }

    const uint32_t marker = static_cast<uint32_t>(MarkerColour(bitmap_color_depth(bitmap)));
    V3D_f corners[3] = {};
    const V3D_f *clipInput[3] = {&corners[0], &corners[1], &corners[2]};
    ClipBuffers clip;
    float xs[ClipCapacity], ys[ClipCapacity], zs[ClipCapacity];

    for (int g = 0; g < model.groupCount; ++g) {
        const Group &group = model.groups[g];
        for (int k = 0; k < group.triangleCount; ++k) {
            const int32_t index = group.triangleIndices[k];
            const Triangle &t = model.triangles[index];
            const FloorVertex *f[3] = {&vertices[t.vertexIndices[0]], &vertices[t.vertexIndices[1]],
                                       &vertices[t.vertexIndices[2]]};
            if (f[0]->code & f[1]->code & f[2]->code) continue;
            int n = 3;
            if (f[0]->code | f[1]->code | f[2]->code) {
                for (int i = 0; i < 3; ++i) {
                    corners[i].x = f[i]->x;
                    corners[i].y = f[i]->y;
                    corners[i].z = f[i]->z;
                }
                n = clip.Clip(POLYTYPE_FLAT, clipInput);
                if (n < 3) continue;
                for (int i = 0; i < n; ++i) {
                    const V3D_f &v = *clip.clippedPointers[i];
                    ProjectToScreen(target.projection, v.x, v.y, v.z, xs[i], ys[i]);
                    zs[i] = v.z;
                }
            } else {
                for (int i = 0; i < 3; ++i) {
                    xs[i] = f[i]->screenX;
                    ys[i] = f[i]->screenY;
                    zs[i] = f[i]->z;
                }
                // The turn of the image as polygon_z_normal_f gives it; no area, no pixels. A
                // closed surface draws half its faces: their images cover its shadow once.
                const float turn = (xs[1] - xs[0]) * (ys[2] - ys[1]) - (xs[2] - xs[1]) * (ys[1] - ys[0]);
                if (closed[index] ? !(turn < 0) : turn == 0) continue;
            }
            V3D_f projected[ClipCapacity];
            bool drawable = true;
            for (int i = 0; i < n; ++i) {
                projected[i] = V3D_f{xs[i], ys[i], zs[i], 0, 0, 0};
                drawable = drawable && Drawable(projected[i], bitmap);
            }
            if (!drawable) continue;
            for (int i = 0; i < n; ++i) GrowRectangle(projected[i], bitmap, drawn);
            FillConvexPolygon(bitmap, target.width, target.height, xs, ys, n, marker);
        }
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
    const int dx = destX - r.left;
    const int dy = -r.top;
    const int targetWidth = std::min(target.bitmap->w, target.zBuffer->w);
    const int targetHeight = std::min(target.bitmap->h, target.zBuffer->h);
    const CopyArea a{std::max({r.left, 0, -dx}), std::min({r.right, targetWidth - 1, sprite->w - 1 - dx}),
                     std::max({r.top, 0, -dy}), std::min({r.bottom, targetHeight - 1, sprite->h - 1 - dy}),
                     dx, dy};
    if (a.left > a.right || a.top > a.bottom) return;
    switch (bitmap_color_depth(target.bitmap)) {
        case 15:
        case 16: CopyPixels<Pixels16, false>(target, a, sprite, strength); break;
        case 24: CopyPixels<Pixels24, false>(target, a, sprite, strength); break;
        case 32: CopyPixels<Pixels32, true>(target, a, sprite, strength); break;
        default: break;
    }
}

}  // namespace solidar
