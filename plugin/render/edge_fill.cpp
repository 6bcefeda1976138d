#include "render/edge_fill.h"

#include <allegro.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "render/pixel_centres.h"
#include "render/pixel_rows.h"

namespace solidar {

namespace {

// What a crossing adds to a column's windings: side 0 counts in the low half, side 1 in the
// high half, so that the sum is 0 only when both counts are (each stays below 2^31).
int64_t WindingStep(const FillEdge &e) { return int64_t(e.winding) * (e.side ? int64_t(1) << 32 : int64_t(1)); }

// Walks the rows from the edges' first down. On each, every edge crossing it adds its winding
// to the first pixel whose centre lies at or past the crossing (the first column for one left
// of the screen); the columns with crossings, in order, then tell where either side's
// winding is nonzero, and the pixels from one such column to the next are filled. The rows
// are left clear.
template <typename Pixels>
void SweepRows(BITMAP *bitmap, int width, const FillEdge *edges, int firstRow, int endRow, EdgeFillScratch &scratch,
               EdgeFillRows &rows, uint32_t pixel) {
    int64_t *windings = rows.windings.get();
    uint8_t *crossed = rows.crossed.get();
    const int32_t *links = scratch.links.get();
    int32_t *__restrict active = scratch.active.get();
    int32_t *__restrict columns = scratch.columns.get();
    float *__restrict xTop = scratch.xTop.get();
    float *__restrict yTop = scratch.yTop.get();
    float *__restrict slope = scratch.slope.get();
    int activeCount = 0;
    for (int row = firstRow; row < endRow; ++row) {
        for (int32_t e = rows.firstEdges[row]; e >= 0; e = links[e]) {
            xTop[activeCount] = edges[e].xTop;
            yTop[activeCount] = edges[e].yTop;
            slope[activeCount] = edges[e].slope;
            active[activeCount++] = e;
        }
        rows.firstEdges[row] = -1;
        const float centre = row + 0.5f;
        // Apart from the rest, so that it vectorises.
        for (int i = 0; i < activeCount; ++i)
            columns[i] = std::clamp(FirstCentreAtOrPast(xTop[i] + (centre - yTop[i]) * slope[i]), 0, width);
        int kept = 0, leftmost = width, rightmost = 0;
        for (int i = 0; i < activeCount; ++i) {
            const int32_t index = active[i];
            const FillEdge &e = edges[index];
            const int column = columns[i];
            windings[column] += WindingStep(e);
            // Stored, not or-ed into a word: crossings close together would wait on each other.
            crossed[column] = 1;
            leftmost = std::min(leftmost, column);
            rightmost = std::max(rightmost, column);
            active[kept] = index;
            xTop[kept] = xTop[i];
            yTop[kept] = yTop[i];
            slope[kept] = slope[i];
            kept += e.endRow > row + 1;
        }
        activeCount = kept;
        // The columns where the winding turns nonzero and back, in turn, without branches: the
        // runs' first and end columns. No more of them than crossings.
        int64_t winding = 0;
        int turns = 0;
        for (int word = leftmost >> 3; word <= rightmost >> 3; ++word) {
            uint64_t bits;
            std::memcpy(&bits, crossed + 8 * word, sizeof bits);
            if (bits == 0) continue;
            std::memset(crossed + 8 * word, 0, sizeof bits);
            // Each byte 0 or 1: its lowest bit stands for the column.
            for (; bits != 0; bits &= bits - 1) {
                const int column = word * 8 + (__builtin_ctzll(bits) >> 3);
                const bool inside = winding != 0;
                winding += windings[column];
                windings[column] = 0;
                columns[turns] = column;
                turns += (winding != 0) != inside;
            }
        }
        for (int run = 0; run + 1 < turns; run += 2)
            Pixels::Fill(bitmap->line[row], columns[run], columns[run + 1], pixel);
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
    edge = FillEdge{xTop, yTop, (xBottom - xTop) / (yBottom - yTop), firstRow, endRow,
                    static_cast<int8_t>(down ? 1 : -1), static_cast<uint8_t>(side)};
    return true;
}

int SizeEdgeFillRows(EdgeFillRows &rows, int width, int height) {
    rows.width = 0;
    rows.height = 0;
    const size_t columns = width > 0 ? size_t(width) + 1 : 1;
    const size_t bytes = (columns / 8 + 1) * 8;
    const size_t rowCount = height > 0 ? size_t(height) : 1;
    rows.windings.reset(new (std::nothrow) int64_t[columns]());
    rows.crossed.reset(new (std::nothrow) uint8_t[bytes]());
    rows.firstEdges.reset(new (std::nothrow) int32_t[rowCount]);
    if (!rows.windings || !rows.crossed || !rows.firstEdges) return 0;
    std::fill(rows.firstEdges.get(), rows.firstEdges.get() + rowCount, -1);
    rows.width = std::max(width, 0);
    rows.height = std::max(height, 0);
    return 1;
}

int SizeEdgeFillScratch(EdgeFillScratch &scratch, size_t count) {
    count = std::max(count, size_t(1));
    scratch.links.reset(new (std::nothrow) int32_t[count]);
    scratch.active.reset(new (std::nothrow) int32_t[count]);
    scratch.columns.reset(new (std::nothrow) int32_t[count]);
    scratch.xTop.reset(new (std::nothrow) float[count]);
    scratch.yTop.reset(new (std::nothrow) float[count]);
    scratch.slope.reset(new (std::nothrow) float[count]);
    return scratch.links && scratch.active && scratch.columns && scratch.xTop && scratch.yTop && scratch.slope;
}

void FillEdgeUnion(BITMAP *bitmap, int width, const FillEdge *edges, int count, EdgeFillScratch &scratch,
                   EdgeFillRows &rows, uint32_t pixel) {
    if (count <= 0) return;
    width = std::min(width, bitmap->w);
    int32_t *links = scratch.links.get();
    // Each row's edges linked from it, in no order: the crossings need none.
    int firstRow = edges[0].firstRow, endRow = edges[0].endRow;
    for (int32_t i = 0; i < count; ++i) {
        const FillEdge &e = edges[i];
        links[i] = rows.firstEdges[e.firstRow];
        rows.firstEdges[e.firstRow] = i;
        firstRow = std::min(firstRow, e.firstRow);
        endRow = std::max(endRow, e.endRow);
    }
    const bool swept = WithPixelsOfDepth(bitmap_color_depth(bitmap), [&](auto pixels) {
        SweepRows<decltype(pixels)>(bitmap, width, edges, firstRow, endRow, scratch, rows, pixel);
    });
    // The sweep leaves the rows clear; without it they are cleared here.
    if (!swept)
        for (int row = firstRow; row < endRow; ++row) rows.firstEdges[row] = -1;
}

}  // namespace solidar
