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

// Twice the signed area of a triangle's projected corners, as the coverage tests form it.
inline float DoubleArea(const V3D_f &a, const V3D_f &b, const V3D_f &c) {
    return (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
}

// false only when triangle3d_f would fill no pixel; doubleArea is DoubleArea(a, b, c). A
// triangle of more than a pixel's area mostly fills one and goes to Allegro untested (the
// test would cost more than it saves); should it fill none, Allegro draws nothing, as it
// would have.
inline bool TriangleMayFillPixel(const V3D_f &a, const V3D_f &b, const V3D_f &c, float doubleArea,
                                 const BITMAP *bitmap) {
    return doubleArea > 2.0f || doubleArea < -2.0f || TriangleFillsPixel(a, b, c, bitmap);
}

inline bool TriangleMayFillPixel(const V3D_f &a, const V3D_f &b, const V3D_f &c, const BITMAP *bitmap) {
    return TriangleMayFillPixel(a, b, c, DoubleArea(a, b, c), bitmap);
}

}  // namespace solidar
