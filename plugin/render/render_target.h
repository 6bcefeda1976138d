// Where a model is drawn, and the rectangle a drawing covers.
#pragma once

#include <algorithm>

#include "camera/projection.h"

struct BITMAP;

namespace solidar {

struct EdgeFillRows;

struct RenderTarget {
    BITMAP *bitmap;
    BITMAP *zBuffer;     // the z-buffer installed with set_zbuffer, which the polygons use
    int width, height;   // the screen: the part of both bitmaps that may be drawn into
    Projection projection;  // the screen's
    EdgeFillRows *fillRows = nullptr;  // sized to the screen, for the floor shadow
};

// Inclusive rectangle in bitmap pixels; empty when left > right or top > bottom.
struct PixelRect {
    int left, right, top, bottom;
    bool Empty() const { return left > right || top > bottom; }
};

inline PixelRect RectUnion(const PixelRect &a, const PixelRect &b) {
    if (a.Empty()) return b;
    if (b.Empty()) return a;
    return PixelRect{std::min(a.left, b.left), std::max(a.right, b.right), std::min(a.top, b.top),
                     std::max(a.bottom, b.bottom)};
}

}  // namespace solidar
