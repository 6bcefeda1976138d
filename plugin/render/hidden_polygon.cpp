#include "render/hidden_polygon.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>

namespace solidar {

namespace {

// How far the depth a filler compares may stray past the corners' nearest depth, zmax (1/z
// as a float), their spread being range. Allegro's fillers write where the z-buffer holds a
// depth strictly below theirs, so a z-buffer at or above zmax + margin everywhere the polygon
// may write keeps it out.
//
// Rounding: a pixel's depth ends a chain of float additions, one per row down an edge and
// one per pixel along a row, each off by at most half a unit in the last place (2^-24 of the
// value); the rows and pixels stepped never outnumber the bitmap's height and width (clipped
// rows and pixels are jumped over with one product). 8 times that covers the few roundings
// besides (the corner's 1/z, a slope's product).
double SteppingMargin(double zmax, const BITMAP *bitmap) {
    return zmax * (double(bitmap->w) + double(bitmap->h) + 64) * 0x1p-21;
}

// polygon3d_f steps each edge's depth by a slope from its own two corners, and each row's
// from the two edges bounding it, over the row's 16.16 width; the pixels filled lie before
// that width, the rows within the edges' heights. So every depth mixes two edge depths, each
// two corners', in shares between 0 and 1 whatever the positions' rounding: only the
// slopes' few units in the last place of the spread add, here more than 2^6 times over.
double PolygonMargin(double zmax, double range, const BITMAP *bitmap) {
    return SteppingMargin(zmax, bitmap) + range * 0x1p-16;
}

// triangle3d_f gives every row one depth slope: the spread between the middle corner and
// the long edge over the width between them (the widest row's) as its 16.16 stepping finds
// it, and lays it along each row from the left edge's stepped position. The depths are off
// by (range / that width) times the errors of those positions and widths: the edges' x,
// off by a 2^-17 pixel a row from the rounding of their 16.16 slopes and a float slope's
// rounding (slopes below 1024 pixels a row), and the rows, off their edges' heights by a
// 2^-17 pixel, worth the plane's slope up the screen, below range * (width + height) /
// (height * that width). 4 to 8 times those bounds. across is the middle row's width times
// the height, at least the height.
double TriangleMargin(double zmax, double range, double height, double width, double across, const BITMAP *bitmap) {
    const double positions =
        ((height + 8) * 0x1p-12 + (width + 2048) * 0x1p-17) * height + (width + height) * 0x1p-13;
    return SteppingMargin(zmax, bitmap) + range * positions / across;
}

// Allegro's depth of a corner: 1/z divided in double, kept as a float.
double Depth(float z) { return double(float(1.0 / double(z))); }

// The pixels a polygon may write and the depths of its corners.
struct Extent {
    int left, right, top, bottom;  // inclusive, within the clip rectangle: empty when left > right
    double nearest, farthest;
};

// Rows lie between the floor and the ceiling of the corners' y and spans between those of
// their x: the 16.16 edges stray far less than a pixel from the corners' hull. false when a
// corner is not a finite point in front of the eye, or lies farther out than Render draws.
bool ExtentOf(int n, const V3D_f *const corners[], const BITMAP *bitmap, const BITMAP *zBuffer, Extent &e) {
    constexpr float far = 1 << 20;
    float left = far, right = -far, top = far, bottom = -far, nearZ = FLT_MAX, farZ = 0;
    for (int i = 0; i < n; ++i) {
        const V3D_f &v = *corners[i];
        if (!(v.x > -far && v.x < far && v.y > -far && v.y < far && v.z > 0 && v.z < 1e30f)) return false;
        left = std::min(left, v.x);
        right = std::max(right, v.x);
        top = std::min(top, v.y);
        bottom = std::max(bottom, v.y);
        nearZ = std::min(nearZ, v.z);
        farZ = std::max(farZ, v.z);
    }
    e.nearest = Depth(nearZ);
    e.farthest = Depth(farZ);
    if (!std::isfinite(e.nearest)) return false;
    // Floors and ceilings within +-2^20, by truncation.
    const int l = static_cast<int>(left), r = static_cast<int>(right), t = static_cast<int>(top),
              b = static_cast<int>(bottom);
    e.left = std::max({l - (left < float(l)), bitmap->cl, 0});
    e.right = std::min({r + (right > float(r)), bitmap->cr - 1, zBuffer->w - 1});
    e.top = std::max({t - (top < float(t)), bitmap->ct, 0});
    e.bottom = std::min({b + (bottom > float(b)), bitmap->cb - 1, zBuffer->h - 1});
    return true;
}

// Whether the z-buffer holds zmax + margin or nearer over every pixel of the extent.
bool Covered(const Extent &e, double margin, const BITMAP *zBuffer) {
    const double limit = e.nearest + margin;
    if (!(limit < 1e30)) return false;
    // Rounded to a float no smaller: limit is a normal float's size (the corners' z are
    // below 1e30), so that the nearest float to a 2^-23 more is.
    const float threshold = static_cast<float>(limit * (1 + 0x1p-23));
    for (int y = e.top; y <= e.bottom; ++y) {
        const float *row = reinterpret_cast<const float *>(zBuffer->line[y]);
        // A whole row at a time, without a branch per pixel, so that the loop vectorises.
        int farther = 0;
        for (int x = e.left; x <= e.right; ++x) farther += row[x] < threshold;
        if (farther) return false;
    }
    return true;
}

// A second look, at the corners' pixels (the nearest pixel of the z-buffer for a corner off
// it), where a polygon in sight past its centre shows.
bool CornersCovered(int n, const V3D_f *const corners[], const BITMAP *zBuffer) {
    float nearest = corners[0]->z;
    for (int i = 1; i < n; ++i) nearest = std::min(nearest, corners[i]->z);
    const float right = float(zBuffer->w - 1), bottom = float(zBuffer->h - 1);
    for (int i = 0; i < n; ++i) {
        const float x = std::min(std::max(corners[i]->x, 0.0f), right), y = std::min(std::max(corners[i]->y, 0.0f), bottom);
        if (!PixelAsNear(zBuffer, x, y, nearest)) return false;
    }
    return true;
}

}  // namespace

bool TriangleCovered(const V3D_f &a, const V3D_f &b, const V3D_f &c, const BITMAP *bitmap, const BITMAP *zBuffer) {
    if (!bitmap->clip || !zBuffer) return false;
    const V3D_f *corners[3] = {&a, &b, &c};
    if (!CornersCovered(3, corners, zBuffer)) return false;
    const V3D_f *top = &a, *middle = &b, *bottom = &c;
    if (top->y > middle->y) std::swap(top, middle);
    if (top->y > bottom->y) std::swap(top, bottom);
    if (middle->y > bottom->y) std::swap(middle, bottom);
    // Rows above the clip rectangle: Allegro clips a flat triangle's edges there without
    // their depths, and the slope it then takes from the middle row is not the plane's.
    if (!(top->y >= bitmap->ct - 1 + 0x1p-15)) return false;
    for (int i = 0; i < 3; ++i) {
        const V3D_f &p = *corners[i], &q = *corners[(i + 1) % 3];
        const double dx = std::fabs(double(q.x) - p.x), dy = std::fabs(double(q.y) - p.y);
        if (dy != 0 && !(dx <= 1024 * dy)) return false;
    }
    const double height = double(bottom->y) - top->y;
    if (!(height > 0)) return false;
    // The middle row's width times the height: a pixel or more wide.
    const double across =
        std::fabs((double(top->x) - middle->x) * height + (double(bottom->x) - top->x) * (double(middle->y) - top->y));
    if (!(across >= height)) return false;
    Extent e;
    if (!ExtentOf(3, corners, bitmap, zBuffer, e)) return false;
    const double width = double(std::max({a.x, b.x, c.x})) - std::min({a.x, b.x, c.x});
    return Covered(e, TriangleMargin(e.nearest, e.nearest - e.farthest, height, width, across, bitmap), zBuffer);
}

bool PolygonHidden(int n, V3D_f *const corners[], const BITMAP *bitmap, const BITMAP *zBuffer) {
    if (n < 3 || !bitmap->clip || !zBuffer) return false;
    float cx = 0, cy = 0, nearest = corners[0]->z;
    for (int i = 0; i < n; ++i) {
        cx += corners[i]->x;
        cy += corners[i]->y;
        nearest = std::min(nearest, corners[i]->z);
    }
    if (!PixelAsNear(zBuffer, cx / float(n), cy / float(n), nearest) || !CornersCovered(n, corners, zBuffer)) return false;
    Extent e;
    if (!ExtentOf(n, corners, bitmap, zBuffer, e)) return false;
    return Covered(e, PolygonMargin(e.nearest, e.nearest - e.farthest, bitmap), zBuffer);
}

}  // namespace solidar
