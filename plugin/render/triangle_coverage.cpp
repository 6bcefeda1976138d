#include "render/triangle_coverage.h"

#include <cstdint>
#include <utility>

namespace solidar {

namespace {

// Allegro's 16.16 arithmetic as its C build does it, less the error flag it sets on
// overflow. Its sums wrap in 32 bits; here they wrap on purpose, through unsigned words.
int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// ftofix: rounded half away from zero, clamped to +-32767.
int32_t ToFixed(double x) {
    if (x > 32767.0) return 0x7FFFFFFF;
    if (x < -32767.0) return -0x7FFFFFFF;
    if (x != x) return INT32_MIN;  // what the x86 conversion gives a NaN
    return static_cast<int32_t>(x * 65536.0 + (x < 0 ? -0.5 : 0.5));
}

int32_t FixMul(int32_t x, int32_t y) {
    const int64_t product = int64_t(x) * int64_t(y);
    if (product > 0x7FFFFFFF0000LL) return 0x7FFFFFFF;
    if (product < -0x7FFFFFFF0000LL) return INT32_MIN;
    return static_cast<int32_t>(product >> 16);
}

int FixFloor(int32_t x) { return x >= 0 ? x >> 16 : ~((~x) >> 16); }

int FixCeil(int32_t x) { return x > 0x7FFF0000 ? 0x7FFF : FixFloor(x + 0xFFFF); }

struct Edge {
    int top, bottom;  // rows
    int32_t x, dx;    // at the top row, and per row
};

// A corner as the filler sees it: its y in 16.16 and the first row at or below it.
struct FixedCorner {
    const V3D_f *v;
    int32_t y;
    int row;
};

FixedCorner ToFixedCorner(const V3D_f *v) {
    const int32_t y = ToFixed(v->y);
    return FixedCorner{v, y, FixCeil(y)};
}

// _fill_3d_edge_structure_f, its stepping alone, from the upper corner to the lower. false
// when the edge takes no row.
bool SetUpEdge(Edge &e, const FixedCorner &upper, const FixedCorner &lower, const BITMAP *bitmap) {
    e.top = upper.row;
    e.bottom = lower.row - 1;
    if (e.bottom < e.top) return false;
    const V3D_f *v1 = upper.v, *v2 = lower.v;
    // Allegro divides in double and keeps a float: the same as dividing in float, a double
    // holding more than twice a float's digits.
    const float h1 = 1.0f / (v2->y - v1->y);
    const int32_t step = Wrap(int64_t(e.top) * 65536 - upper.y);
    e.dx = ToFixed((v2->x - v1->x) * h1);
    e.x = Wrap(int64_t(ToFixed(v1->x)) + FixMul(step, e.dx));
    if (bitmap->clip) {
        if (e.top < bitmap->ct) {
            e.x = Wrap(int64_t(e.x) + Wrap(int64_t(bitmap->ct - e.top) * e.dx));
            e.top = bitmap->ct;
        }
        if (e.bottom >= bitmap->cb) e.bottom = bitmap->cb - 1;
    }
    return e.bottom >= e.top;
}

// draw_triangle_part, its spans alone: true at the first row whose span keeps a pixel.
// Otherwise both edges end stepped past the part, as Allegro leaves them.
bool PartFillsPixel(int top, int bottom, Edge &a, Edge &b, const BITMAP *bitmap) {
    Edge *left = &a, *right = &b;
    if (right->x < left->x || (left->x == right->x && right->dx < left->dx)) std::swap(left, right);
    for (int y = top; y <= bottom; ++y) {
        int x = FixCeil(left->x);
        int w = FixCeil(right->x) - x;
        if (bitmap->clip) {
            if (x < bitmap->cl) {
                w -= bitmap->cl - x;
                x = bitmap->cl;
            }
            if (x + w > bitmap->cr) w = bitmap->cr - x;
        }
        if (w > 0) return true;
        left->x = Wrap(int64_t(left->x) + left->dx);
        right->x = Wrap(int64_t(right->x) + right->dx);
    }
    return false;
}

}  // namespace

bool TriangleFillsPixel(const V3D_f &a, const V3D_f &b, const V3D_f &c, const BITMAP *bitmap) {
    // Sorted by y with Allegro's own comparisons, so that ties pair the same edges.
    const V3D_f *v1, *v2, *v3;
    if (a.y > b.y) {
        v1 = &b;
        v2 = &a;
    } else {
        v1 = &a;
        v2 = &b;
    }
    if (v1->y > c.y) {
        v3 = v1;
        v1 = &c;
    } else {
        v3 = &c;
    }
    if (v2->y > v3->y) std::swap(v2, v3);

    // The rows first, with no division: many small triangles fall between two of them.
    const FixedCorner upper = ToFixedCorner(v1), middle = ToFixedCorner(v2), lower = ToFixedCorner(v3);
    int top = upper.row, bottom = lower.row - 1;
    if (bitmap->clip) {
        top = top < bitmap->ct ? bitmap->ct : top;
        bottom = bottom >= bitmap->cb ? bitmap->cb - 1 : bottom;
    }
    if (bottom < top) return false;

    Edge longEdge, shortEdge;
    if (!SetUpEdge(longEdge, upper, lower, bitmap)) return false;
    if (SetUpEdge(shortEdge, upper, middle, bitmap) &&
        PartFillsPixel(shortEdge.top, shortEdge.bottom, longEdge, shortEdge, bitmap))
        return true;
    return SetUpEdge(shortEdge, middle, lower, bitmap) &&
           PartFillsPixel(shortEdge.top, shortEdge.bottom, longEdge, shortEdge, bitmap);
}

}  // namespace solidar
