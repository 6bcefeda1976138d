/*
 * Moves a picture from the off-screen target into a sprite row by row when their colour depths
 * match, otherwise by a blit and separate clears.
 */
#include "render/picture_move.h"

#include "render/flat_fill.h"

namespace solidar {

uint32_t TransparentPixel(int depth) { return static_cast<uint32_t>(makecol_depth(depth, 255, 0, 255)); }

void ClearToTransparent(BITMAP *bitmap) {
    // Rectangle edges are inclusive, hence the - 1.
    FillRectangle(bitmap, PixelRect{0, bitmap->w - 1, 0, bitmap->h - 1}, TransparentPixel(bitmap_color_depth(bitmap)));
}

void ClearDrawn(const RenderTarget &target, const PixelRect &r) {
    FillRectangle(target.bitmap, r, TransparentPixel(bitmap_color_depth(target.bitmap)));
    // Depths are stored as 1 / z, so 0 lies behind every surface.
    FillRectangle(target.zBuffer, r, 0);
}

void MovePicture(const RenderTarget &target, const PixelRect &r, BITMAP *sprite, int destX) {
    const int depth = bitmap_color_depth(target.bitmap);
    const uint32_t transparent = TransparentPixel(depth);
    const CopyArea a = SpriteCopyArea(target, r, sprite, destX);
    // Differing depths skip the row pass, leaving both bitmaps untouched for the blit below.
    const bool moved = bitmap_color_depth(sprite) == depth && WithPixelsOfDepth(depth, [&](auto pixels) {
        using Pixels = decltype(pixels);
        constexpr int bytes = Pixels::Bytes;
        MoveRows<Pixels>(target, r, sprite, a, transparent, [&](int y) {
            // Bitmap rows are byte pointers, so columns scale by bytes; the z-buffer's 32-bit
            // pointer takes them unscaled.
            MoveRow<Pixels>(target.bitmap->line[y] + a.left * bytes,
                            reinterpret_cast<uint32_t *>(target.zBuffer->line[y]) + a.left,
                            sprite->line[y + a.dy] + (a.left + a.dx) * bytes, a.right - a.left + 1, transparent);
        });
    });
    if (moved) return;
    // Through Allegro, which converts the colours.
    ClearToTransparent(sprite);
    blit(target.bitmap, sprite, r.left, r.top, destX, 0, r.right - r.left + 1, r.bottom - r.top + 1);
    // Must follow the blit, since it wipes the source pixels.
    ClearDrawn(target, r);
}

}  // namespace solidar
