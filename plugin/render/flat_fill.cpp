#include "render/flat_fill.h"

#include <allegro.h>

#include <algorithm>

#include "render/pixel_centres.h"
#include "render/pixel_rows.h"

namespace solidar {

namespace {

// The pixels of one row between two edge crossings, left one first.
template <typename Pixels>
void FillBetween(BITMAP *bitmap, int width, int row, float left, float right, uint32_t pixel) {
    const int from = std::max(FirstCentreAtOrPast(left), 0);
    const int to = std::min(FirstCentreAtOrPast(right), width);
    if (from < to) Pixels::Fill(bitmap->line[row], from, to, pixel);
}

// A triangle walks its two active edges down the rows, without a division per row; the
// long edge (top to bottom corner) stays on one side throughout. Each edge's crossing is
// reckoned from its own top corner, so two triangles sharing an edge agree on it.
template <typename Pixels>
void FillTriangle(BITMAP *bitmap, int width, int height, const float *x, const float *y, uint32_t pixel) {
    int order[3] = {0, 1, 2};
    if (y[order[1]] < y[order[0]]) std::swap(order[0], order[1]);
    if (y[order[2]] < y[order[1]]) std::swap(order[1], order[2]);
    if (y[order[1]] < y[order[0]]) std::swap(order[0], order[1]);
    const float x0 = x[order[0]], y0 = y[order[0]];
    const float x1 = x[order[1]], y1 = y[order[1]];
    const float x2 = x[order[2]], y2 = y[order[2]];
    const float turn = (x2 - x0) * (y1 - y0) - (y2 - y0) * (x1 - x0);
    if (turn == 0) return;  // no area
    const bool longLeft = turn < 0;  // the middle corner lies right of the long edge
    const int firstRow = std::max(FirstCentreAtOrPast(y0), 0);
    const int middleRow = std::min(std::max(FirstCentreAtOrPast(y1), firstRow), height);
    const int endRow = std::min(FirstCentreAtOrPast(y2), height);
    if (firstRow >= endRow) return;
    const float longSlope = (x2 - x0) / (y2 - y0);
    if (firstRow < middleRow) {
        const float slope = (x1 - x0) / (y1 - y0);
        for (int row = firstRow; row < middleRow; ++row) {
            const float down = row + 0.5f - y0;
            const float onLong = x0 + down * longSlope, onShort = x0 + down * slope;
            FillBetween<Pixels>(bitmap, width, row, longLeft ? onLong : onShort, longLeft ? onShort : onLong, pixel);
        }
    }
    if (middleRow < endRow) {
        const float slope = (x2 - x1) / (y2 - y1);
        for (int row = middleRow; row < endRow; ++row) {
            const float centre = row + 0.5f;
            const float onLong = x0 + (centre - y0) * longSlope, onShort = x1 + (centre - y1) * slope;
            FillBetween<Pixels>(bitmap, width, row, longLeft ? onLong : onShort, longLeft ? onShort : onLong, pixel);
        }
    }
}

// Any convex polygon: on each row the span between the edges that cross its centre.
template <typename Pixels>
void FillPolygon(BITMAP *bitmap, int width, int height, const float *x, const float *y, int n, uint32_t pixel) {
    float top = y[0], bottom = y[0];
    for (int i = 1; i < n; ++i) {
        top = std::min(top, y[i]);
        bottom = std::max(bottom, y[i]);
    }
    const int firstRow = std::max(FirstCentreAtOrPast(top), 0);
    const int endRow = std::min(FirstCentreAtOrPast(bottom), height);
    for (int row = firstRow; row < endRow; ++row) {
        const float centre = row + 0.5f;
        float left = 1e30f, right = -1e30f;
        for (int i = 0, j = n - 1; i < n; j = i++) {
            const float y0 = y[j], y1 = y[i];
            if ((y0 <= centre) == (y1 <= centre)) continue;
            const float at = x[j] + (centre - y0) * (x[i] - x[j]) / (y1 - y0);
            left = std::min(left, at);
            right = std::max(right, at);
        }
        if (left <= right) FillBetween<Pixels>(bitmap, width, row, left, right, pixel);
    }
}

template <typename Pixels>
void Fill(BITMAP *bitmap, int width, int height, const float *x, const float *y, int n, uint32_t pixel) {
    if (n == 3) {
        FillTriangle<Pixels>(bitmap, width, height, x, y, pixel);
    } else {
        FillPolygon<Pixels>(bitmap, width, height, x, y, n, pixel);
    }
}

template <typename Pixels>
void FillRows(BITMAP *bitmap, int left, int right, int top, int bottom, uint32_t pixel) {
    for (int row = top; row <= bottom; ++row) Pixels::Fill(bitmap->line[row], left, right + 1, pixel);
}

}  // namespace

void FillConvexPolygon(BITMAP *bitmap, int width, int height, const float *x, const float *y, int n,
                       uint32_t pixel) {
    if (n < 3) return;
    for (int i = 0; i < n; ++i) {
        // Written so that NaN corners fill nothing.
        if (!(x[i] >= -1e6f && x[i] <= 1e6f && y[i] >= -1e6f && y[i] <= 1e6f)) return;
    }
    width = std::min(width, bitmap->w);
    height = std::min(height, bitmap->h);
    WithPixelsOfDepth(bitmap_color_depth(bitmap), [&](auto pixels) {
        Fill<decltype(pixels)>(bitmap, width, height, x, y, n, pixel);
    });
}

void FillRectangle(BITMAP *bitmap, const PixelRect &r, uint32_t pixel) {
    const int left = std::max(r.left, 0), right = std::min(r.right, bitmap->w - 1);
    const int top = std::max(r.top, 0), bottom = std::min(r.bottom, bitmap->h - 1);
    if (left > right || top > bottom) return;
    WithPixelsOfDepth(bitmap_color_depth(bitmap), [&](auto pixels) {
        FillRows<decltype(pixels)>(bitmap, left, right, top, bottom, pixel);
    });
}

}  // namespace solidar
