// Moving a character's picture out of the shared off-screen targets into its sprite in one
// pass over the rows: each row is copied, the sprite's pixels beside it made transparent and
// the row cleared in the bitmap and z-buffer while it is still in the cache.
#pragma once

#include <allegro.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "render/pixel_rows.h"
#include "render/render_target.h"

namespace solidar {

struct CopyArea {
    int left, right, top, bottom;  // inside the target and, moved by the offset, the sprite
    int dx, dy;                    // target pixel (x, y) lands on sprite pixel (x + dx, y + dy)
};

// The part of rectangle r that lands in the sprite when r's top left corner goes to sprite
// pixel (destX, 0); left > right or top > bottom when none does.
inline CopyArea SpriteCopyArea(const RenderTarget &target, const PixelRect &r, const BITMAP *sprite, int destX) {
    const int dx = destX - r.left, dy = -r.top;
    const int width = std::min(target.bitmap->w, target.zBuffer->w);
    const int height = std::min(target.bitmap->h, target.zBuffer->h);
    return CopyArea{std::max({r.left, 0, -dx}), std::min({r.right, width - 1, sprite->w - 1 - dx}),
                    std::max({r.top, 0, -dy}),  std::min({r.bottom, height - 1, sprite->h - 1 - dy}),
                    dx,
                    dy};
}

// Copies count pixels from source to out, leaving them transparent in source and 0 in
// depths: one loop over the three rows.
template <typename Pixels>
void MoveRow(uint8_t *__restrict source, uint32_t *__restrict depths, uint8_t *__restrict out, int count,
             uint32_t transparent) {
    for (int i = 0; i < count; ++i) {
        Pixels::Write(out, i, Pixels::Read(source, i));
        Pixels::Write(source, i, transparent);
        depths[i] = 0;
    }
}

// Every sprite row: moveRow(y) writes target row y's pixels a.left..a.right into it, and
// leaves them as ClearDrawn does, when the row is in the area; the rest of the sprite row is
// made transparent. The rest of r (kept to the targets) is cleared as ClearDrawn does. The
// sprite has the target's depth, whose pixels Pixels writes.
template <typename Pixels, typename MoveRowOfArea>
void MoveRows(const RenderTarget &target, const PixelRect &r, BITMAP *sprite, const CopyArea &a, uint32_t transparent,
              MoveRowOfArea moveRow) {
    const int clearLeft = std::max(r.left, 0), clearTop = std::max(r.top, 0);
    const int clearRight = std::min({r.right, target.bitmap->w - 1, target.zBuffer->w - 1});
    const int clearBottom = std::min({r.bottom, target.bitmap->h - 1, target.zBuffer->h - 1});
    // Columns from to end - 1 of row y.
    auto clear = [&](int y, int from, int end) {
        if (y < clearTop || y > clearBottom || from >= end) return;
        Pixels::Fill(target.bitmap->line[y], from, end, transparent);
        std::memset(reinterpret_cast<uint32_t *>(target.zBuffer->line[y]) + from, 0, sizeof(uint32_t) * size_t(end - from));
    };
    const bool copied = a.left <= a.right && a.top <= a.bottom;
    for (int row = 0; row < sprite->h; ++row) {
        const int y = row - a.dy;
        uint8_t *out = sprite->line[row];
        if (copied && y >= a.top && y <= a.bottom) {
            Pixels::Fill(out, 0, a.left + a.dx, transparent);
            moveRow(y);
            Pixels::Fill(out, a.right + a.dx + 1, sprite->w, transparent);
            clear(y, clearLeft, a.left);
            clear(y, a.right + 1, clearRight + 1);
        } else {
            Pixels::Fill(out, 0, sprite->w, transparent);
            clear(y, clearLeft, clearRight + 1);
        }
    }
    // Rows of r that no sprite row takes.
    for (int y = clearTop; y <= clearBottom; ++y)
        if (y + a.dy < 0 || y + a.dy >= sprite->h) clear(y, clearLeft, clearRight + 1);
}

// The transparent colour (magenta) as a raw pixel of a bitmap of that depth.
uint32_t TransparentPixel(int depth);

// Makes every pixel of the bitmap the transparent colour of its depth, through its rows: the
// engine's bitmaps belong to the engine's Allegro, whose drawing table clear_to_color would
// call into (and crashed there).
void ClearToTransparent(BITMAP *bitmap);

// Makes rectangle r (kept to the targets) transparent in the target's bitmap and 0 in its
// z-buffer.
void ClearDrawn(const RenderTarget &target, const PixelRect &r);

// Moves rectangle r of the target into the sprite with its top left corner at sprite pixel
// (destX, 0), as blit would copy it into a sprite cleared to the transparent colour, and
// leaves r as ClearDrawn does. A sprite of another depth than the target's is cleared and
// blitted into, the colours converted.
void MovePicture(const RenderTarget &target, const PixelRect &r, BITMAP *sprite, int destX);

}  // namespace solidar
