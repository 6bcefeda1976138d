#include "render/flat_fill.h"

#include <allegro.h>

#include <algorithm>
#include <cstring>

#include "render/pixel_rows.h"

namespace solidar {

namespace {

// The first pixel whose centre is at or past the coordinate (ceil(v - 0.5)), for the
// coordinates the caller keeps within +-1e6: the top-left rule.
int FirstCentreAtOrPast(float v) {
    const float shifted = v - 0.5f;
    const int truncated = static_cast<int>(shifted);
    return truncated + (static_cast<float>(truncated) < shifted);
}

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

// Orders the edges by first row (a stable counting sort, a byte of the row at a time) and
// returns the array that holds them so ordered: edges or spare.
FillEdge *SortByFirstRow(FillEdge *edges, FillEdge *spare, int count) {
    int lowest = edges[0].firstRow, highest = lowest;
    for (int i = 1; i < count; ++i) {
        lowest = std::min(lowest, edges[i].firstRow);
        highest = std::max(highest, edges[i].firstRow);
    }
    const int range = highest - lowest;
    for (int shift = 0; shift < 32 && (range >> shift) != 0; shift += 8) {
        int starts[257] = {};
        for (int i = 0; i < count; ++i) ++starts[((edges[i].firstRow - lowest) >> shift & 255) + 1];
        for (int d = 1; d < 257; ++d) starts[d] += starts[d - 1];
        for (int i = 0; i < count; ++i) spare[starts[(edges[i].firstRow - lowest) >> shift & 255]++] = edges[i];
        std::swap(edges, spare);
    }
    return edges;
}

// A crossing as one number that sorts as its x: the float's bits made to order as unsigned
// integers, then the edge's index, side and direction.
uint64_t CrossingKey(float x, uint32_t edge, const FillEdge &e) {
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    bits ^= (bits & 0x80000000u) ? 0xFFFFFFFFu : 0x80000000u;
    return uint64_t(bits) << 32 | edge << 2 | uint32_t(e.side) << 1 | uint32_t(e.winding > 0);
}

float CrossingX(uint64_t key) {
    uint32_t bits = uint32_t(key >> 32);
    bits ^= (bits & 0x80000000u) ? 0x80000000u : 0xFFFFFFFFu;
    float x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

// Walks the rows from the first edge's down, keeping the crossings of the edges that cross
// the row in order, and fills where either side's winding is nonzero.
template <typename Pixels>
void SweepRows(BITMAP *bitmap, int width, const FillEdge *edges, uint64_t *active, int count, uint32_t pixel) {
    int next = 0, activeCount = 0, row = 0;
    while (next < count || activeCount > 0) {
        if (activeCount == 0) row = edges[next].firstRow;
        const float centre = row + 0.5f;
        int kept = 0;
        for (int i = 0; i < activeCount; ++i) {
            const uint32_t index = uint32_t(active[i]) >> 2;
            const FillEdge &e = edges[index];
            active[kept] = CrossingKey(e.xTop + (centre - e.yTop) * e.slope, index, e);
            kept += e.endRow > row;
        }
        // The crossings move little from row to row: an insertion sort does little work.
        for (int i = 1; i < kept; ++i) {
            const uint64_t key = active[i];
            int j = i;
            for (; j > 0 && active[j - 1] > key; --j) active[j] = active[j - 1];
            active[j] = key;
        }
        // Edges starting on the row go straight to their places.
        for (; next < count && edges[next].firstRow == row; ++next) {
            const FillEdge &e = edges[next];
            const uint64_t key = CrossingKey(e.xTop + (centre - e.yTop) * e.slope, uint32_t(next), e);
            uint64_t *place = std::upper_bound(active, active + kept, key);
            std::move_backward(place, active + kept, active + kept + 1);
            *place = key;
            ++kept;
        }
        activeCount = kept;
        int winding[2] = {0, 0};
        float start = 0;
        for (int i = 0; i < activeCount; ++i) {
            const uint32_t code = uint32_t(active[i]) & 3;
            const bool inside = winding[0] != 0 || winding[1] != 0;
            winding[code >> 1] += (code & 1) ? 1 : -1;
            const bool nowInside = winding[0] != 0 || winding[1] != 0;
            if (nowInside != inside) {
                const float x = CrossingX(active[i]);
                if (nowInside) {
                    start = x;
                } else {
                    FillBetween<Pixels>(bitmap, width, row, start, x, pixel);
                }
            }
        }
        ++row;
    }
}

}  // namespace

bool MakeFillEdge(float xa, float ya, float xb, float yb, int side, int rows, FillEdge &edge) {
    const bool down = ya < yb;
    const float xTop = down ? xa : xb, yTop = down ? ya : yb;
    const float xBottom = down ? xb : xa, yBottom = down ? yb : ya;
    const int firstRow = std::max(FirstCentreAtOrPast(yTop), 0);
    const int endRow = std::min(FirstCentreAtOrPast(yBottom), rows);
    if (firstRow >= endRow) return false;
    edge = FillEdge{xTop, yTop, (xBottom - xTop) / (yBottom - yTop), xTop, firstRow, endRow,
                    static_cast<int8_t>(down ? 1 : -1), static_cast<uint8_t>(side)};
    return true;
}

void FillEdgeUnion(BITMAP *bitmap, int width, FillEdge *edges, FillEdge *spare, uint64_t *crossings, int count,
                   uint32_t pixel) {
    if (count <= 0) return;
    width = std::min(width, bitmap->w);
    const FillEdge *sorted = SortByFirstRow(edges, spare, count);
    uint64_t *active = crossings;
    switch (bitmap_color_depth(bitmap)) {
        case 15:
        case 16: SweepRows<Pixels16>(bitmap, width, sorted, active, count, pixel); break;
        case 24: SweepRows<Pixels24>(bitmap, width, sorted, active, count, pixel); break;
        case 32: SweepRows<Pixels32>(bitmap, width, sorted, active, count, pixel); break;
        default: break;
    }
}

void FillConvexPolygon(BITMAP *bitmap, int width, int height, const float *x, const float *y, int n,
                       uint32_t pixel) {
    if (n < 3) return;
    for (int i = 0; i < n; ++i) {
        // Written so that NaN corners fill nothing.
        if (!(x[i] >= -1e6f && x[i] <= 1e6f && y[i] >= -1e6f && y[i] <= 1e6f)) return;
    }
    width = std::min(width, bitmap->w);
    height = std::min(height, bitmap->h);
    switch (bitmap_color_depth(bitmap)) {
        case 15:
        case 16: Fill<Pixels16>(bitmap, width, height, x, y, n, pixel); break;
        case 24: Fill<Pixels24>(bitmap, width, height, x, y, n, pixel); break;
        case 32: Fill<Pixels32>(bitmap, width, height, x, y, n, pixel); break;
        default: break;
    }
}

void FillRectangle(BITMAP *bitmap, const PixelRect &r, uint32_t pixel) {
    const int left = std::max(r.left, 0), right = std::min(r.right, bitmap->w - 1);
    const int top = std::max(r.top, 0), bottom = std::min(r.bottom, bitmap->h - 1);
    if (left > right || top > bottom) return;
    switch (bitmap_color_depth(bitmap)) {
        case 15:
        case 16: FillRows<Pixels16>(bitmap, left, right, top, bottom, pixel); break;
        case 24: FillRows<Pixels24>(bitmap, left, right, top, bottom, pixel); break;
        case 32: FillRows<Pixels32>(bitmap, left, right, top, bottom, pixel); break;
        default: break;
    }
}

}  // namespace solidar
