// Whether a triangle handed to Allegro would fill any pixel, known before Allegro sets up its
// filler: many triangles of a small or dense model fall between pixel rows or columns.
#pragma once

#include <allegro.h>

namespace solidar {

// What triangle3d_f fills for a z-buffered type, worked out as it works it out: corners
// sorted by y, edges set up in 16.16 fixed point (rows from the ceiling of the upper end to
// before the ceiling of the lower), both halves stepped row by row, a row's span from the
// ceiling of its left edge to before the ceiling of its right, all kept to the bitmap's clip
// rectangle. true when some row's span holds a pixel. The corners must be drawable (finite,
// within a bitmap's size of the bitmap), as Render hands them to Allegro.
bool TriangleFillsPixel(const V3D_f &a, const V3D_f &b, const V3D_f &c, const BITMAP *bitmap);

// false only when triangle3d_f would fill no pixel. A triangle of more than half a pixel's
// area mostly fills one and goes to Allegro untested: the test would cost more than Allegro
// spends on the few that fill none, which it draws as nothing, as it would have.
inline bool TriangleMayFillPixel(const V3D_f &a, const V3D_f &b, const V3D_f &c, const BITMAP *bitmap) {
    const float doubleArea = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
    return doubleArea > 1.0f || doubleArea < -1.0f || TriangleFillsPixel(a, b, c, bitmap);
}

}  // namespace solidar
