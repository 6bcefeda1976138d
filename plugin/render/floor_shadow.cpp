#include "render/floor_shadow.h"

#include <allegro.h>

#include <algorithm>
#include <cstdint>

#include "camera/projection.h"
#include "math/matrix3x4.h"
#include "render/render_pipeline.h"
#include "render/view_volume.h"

namespace solidar {

namespace {

// Which of 16 shadow pixels go black first: a share s of the strength blackens the cells
// whose rank lies below 16 s, spread evenly over the 4x4 block.
constexpr int DitherRank[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// The shadow's colour while it waits in the target for the copy: any colour the outline
// (black) and the transparent colour are not. A model pixel of that colour is told apart
// by its depth, which the shadow leaves at 0.
int MarkerColour(int depth) { return makecol_depth(depth, 0, 255, 0); }

struct Pixels16 {
    static uint32_t Read(const uint8_t *row, int x) { return reinterpret_cast<const uint16_t *>(row)[x]; }
    static void Write(uint8_t *row, int x, uint32_t p) { reinterpret_cast<uint16_t *>(row)[x] = uint16_t(p); }
};

// Allegro keeps 24-bit pixels as three bytes, lowest first.
struct Pixels24 {
    static uint32_t Read(const uint8_t *row, int x) {
        const uint8_t *p = row + 3 * x;
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    }
    static void Write(uint8_t *row, int x, uint32_t p) {
        uint8_t *q = row + 3 * x;
        q[0] = uint8_t(p);
        q[1] = uint8_t(p >> 8);
        q[2] = uint8_t(p >> 16);
    }
};

struct Pixels32 {
    static uint32_t Read(const uint8_t *row, int x) { return reinterpret_cast<const uint32_t *>(row)[x]; }
    static void Write(uint8_t *row, int x, uint32_t p) { reinterpret_cast<uint32_t *>(row)[x] = p; }
};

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
            if (p == marker && depthRow[x] == 0.0f) {
                // Ranks 0..15 stand for the shares 1/32, 3/32, ... 31/32.
                p = (Alpha || DitherRank[y & 3][x & 3] + 0.5f < rankLimit) ? shadow : transparent;
            } else if (p != transparent) {
                p = (p & colourBits) | opaque;
                if (p == shadow) p ^= 1;
            }
            Pixels::Write(out, x + a.dx, p);
        }
    }
}

}  // namespace

Vector3 ShadowDirection(const Vector3 &lightDirection) {
    Vector3 d{-lightDirection.x, -lightDirection.y, -lightDirection.z};
    const float length = Vector3Normalize(d);
    // Written so that a NaN falls straight down too.
    if (!(length > 0) || !(d.y >= LowestShadowLightSlope)) return Vector3{0, 1, 0};
    return d;
}

PixelRect DrawFloorShadow(G3DObject &model, const RenderSettings &settings, const RenderTarget &target) {
    BITMAP *bitmap = target.bitmap;
    PixelRect drawn{bitmap->w, 0, bitmap->h, 0};
    UpdateTransforms(model, settings.viewMatrix);
    const Vector3 fall = ShadowDirection(settings.globalLightDirection);
    // How far a point slides across the floor for each unit of its height above it.
    const float slideX = fall.x / fall.y;
    const float slideZ = fall.z / fall.y;
    const int marker = MarkerColour(bitmap_color_depth(bitmap));

    V3D_f corners[3] = {};
    V3D_f *cornerPointers[3] = {&corners[0], &corners[1], &corners[2]};
    const V3D_f *clipInput[3] = {&corners[0], &corners[1], &corners[2]};
    ClipBuffers clip;
    constexpr int type = POLYTYPE_FLAT;

    for (int g = 0; g < model.groupCount; ++g) {
        const Group &group = model.groups[g];
        for (int k = 0; k < group.triangleCount; ++k) {
            const Triangle &t = model.triangles[group.triangleIndices[k]];
            int codes[3];
            for (int i = 0; i < 3; ++i) {
                Vector3 world, view;
                MatrixTransformPoint(model.modelMatrix, model.posedVertices[t.vertexIndices[i]], world);
                // y grows downward: a point above the floor has a negative y; one below it
                // casts its shadow where it stands.
                const float height = world.y < 0 ? -world.y : 0.0f;
                const Vector3 floor{world.x + height * slideX, 0, world.z + height * slideZ};
                MatrixTransformPoint(settings.viewMatrix, floor, view);
                corners[i].x = view.x;
                corners[i].y = view.y;
                corners[i].z = view.z;
                codes[i] = ClipCode(corners[i]);
            }
            if (codes[0] & codes[1] & codes[2]) continue;
            V3D_f **polygon = cornerPointers;
            int n = 3;
            if (codes[0] | codes[1] | codes[2]) {
                n = clip.Clip(type, clipInput);
                if (n < 3) continue;
                polygon = clip.clippedPointers;
            }
            polygon[0]->c = marker;
            for (int i = 0; i < n; ++i) {
                ProjectToScreen(target.projection, polygon[i]->x, polygon[i]->y, polygon[i]->z, polygon[i]->x,
                                polygon[i]->y);
                GrowRectangle(*polygon[i], drawn);
            }
            if (n == 3) {
                triangle3d_f(bitmap, type, nullptr, polygon[0], polygon[1], polygon[2]);
            } else {
                polygon3d_f(bitmap, type, nullptr, n, polygon);
            }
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
