// Filling flat convex polygons given in screen coordinates with one raw pixel value, for
// drawings that need their coverage and nothing else (no depth, texture or light). Much
// cheaper per polygon than Allegro's 3-D polygons, whose set-up serves every polygon type.
#pragma once

#include <cstdint>

#include "render/render_target.h"

struct BITMAP;

namespace solidar {

// Fills the pixels whose centres (x + 0.5, y + 0.5) lie inside the convex polygon of n
// corners (x[i], y[i]), within columns 0..width-1 and rows 0..height-1 of the bitmap
// (15, 16, 24 or 32 bits; others are left alone). Edges shared by two polygons fill each
// pixel once: a centre exactly on a left or top edge belongs to the polygon.
void FillConvexPolygon(BITMAP *bitmap, int width, int height, const float *x, const float *y, int n,
                       uint32_t pixel);

// Fills the rectangle's pixels, sides included as rectfill takes them, kept to the bitmap,
// with one raw pixel value (15, 16, 24 or 32 bits; others are left alone). A memory bitmap's
// rows are written directly: rectfill's calls per row cost more than small rows' pixels.
void FillRectangle(BITMAP *bitmap, const PixelRect &r, uint32_t pixel);

}  // namespace solidar
