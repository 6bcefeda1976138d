// Filling the union of many flat polygons given by their edges, each pixel once, at the
// pixels FillConvexPolygon would fill for them one by one: the floor shadow's fill, whose
// faces overlap many times over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

struct BITMAP;

namespace solidar {

// One directed edge of polygons filled together: on each row it crosses at the same x as the
// edge of a triangle FillConvexPolygon fills, so that the union of its polygons is filled as
// they would be one by one, each pixel once.
struct FillEdge {
    float xTop, yTop;  // the upper end
    float slope;       // x per unit of y, from the upper end down
    int32_t firstRow, endRow;  // the rows whose centres it crosses: firstRow <= row < endRow
    int8_t winding;    // +1 running down the screen, -1 up
    uint8_t side;      // 0 or 1: the set of polygons it bounds
};

// The edge from (xa, ya) to (xb, yb) bounding a polygon of the side, within rows 0..rows-1
// (rows at most the bitmap's height; coordinates within +-1e6). False when it crosses no
// row centre there.
bool MakeFillEdge(float xa, float ya, float xb, float yb, int side, int rows, FillEdge &edge);

// FillEdgeUnion's rows, sized to a screen and clear between fills: for each column the
// windings its crossings add and a byte telling that it has any, for each row the first edge
// starting on it.
struct EdgeFillRows {
    int32_t width = 0, height = 0;          // 0 when memory was short
    std::unique_ptr<int64_t[]> windings;    // width + 1: a crossing past the screen lands on the last
    std::unique_ptr<uint8_t[]> crossed;     // 1 per winding that has crossings, in whole words of 8
    std::unique_ptr<int32_t[]> firstEdges;  // height; -1 = none
};

// Sizes the rows to a screen of width x height and clears them; 0 when memory is short.
int SizeEdgeFillRows(EdgeFillRows &rows, int width, int height);

// FillEdgeUnion's arrays, an entry per edge: the edges crossing the row being filled, with
// their ends and slopes side by side so that their crossings are worked out together.
struct EdgeFillScratch {
    std::unique_ptr<int32_t[]> links;  // the next edge starting on the same row
    std::unique_ptr<int32_t[]> active, columns;
    std::unique_ptr<float[]> xTop, yTop, slope;
};

// Sizes the scratch to count edges; 0 when memory is short.
int SizeEdgeFillScratch(EdgeFillScratch &scratch, size_t count);

// Fills, within columns 0..width-1, the pixels whose centres lie where the edges of side 0
// or those of side 1 wind a nonzero number of times: the union of the polygons they bound,
// when each side's polygons all turn one way. The edges, in any order, lie within the rows'
// height; width is at most theirs; the scratch holds count entries (count below 2^30).
void FillEdgeUnion(BITMAP *bitmap, int width, const FillEdge *edges, int count, EdgeFillScratch &scratch,
                   EdgeFillRows &rows, uint32_t pixel);

}  // namespace solidar
