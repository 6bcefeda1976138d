// The view volume every drawing is clipped to before Allegro rasterises it:
// -z <= x <= z, -z <= y <= z and z >= the near plane, with no far limit.
#pragma once

#include <allegro.h>

#include <algorithm>
#include <limits>

#include "camera/projection.h"
#include "math/lanes.h"
#include "render/render_target.h"

namespace solidar {

// Allegro asks for vc * 1.5^5 clip vertices for five planes: rounding can give a clipped
// triangle more than the eight corners exact arithmetic allows (eleven have been seen).
constexpr int ClipCapacity = 23;

// Bits of the planes a view-space point lies outside: 1 right, 2 left, 4 below, 8 above,
// 16 nearer than the near plane. Without branches, so that loops over points vectorise.
inline int ClipCode(const V3D_f &v) {
    const bool right = (v.x > -v.z) & (v.x > v.z), below = (v.y > -v.z) & (v.y > v.z);
    const bool left = !right & (v.x < -v.z), above = !below & (v.y < -v.z);
    return int(right) | int(left) << 1 | int(below) << 2 | int(above) << 3 | int(v.z < NearPlane) << 4;
}

// ClipCode of four points at once, with the same comparisons.
inline LaneInts ClipCodes(Lanes x, Lanes y, Lanes z) {
    const Lanes minusZ = -z;
    const LaneInts right = (x > minusZ) & (x > z), below = (y > minusZ) & (y > z);
    const LaneInts left = ~right & (x < minusZ), above = ~below & (y < minusZ);
    return (right & 1) | (left & 2) | (below & 4) | (above & 8) | ((z < NearPlane) & 16);
}

// The output and scratch vertices of clip3d_f, set up once per drawing.
struct ClipBuffers {
    V3D_f clipped[ClipCapacity] = {};
    V3D_f scratch[ClipCapacity] = {};
    V3D_f *clippedPointers[ClipCapacity];
    V3D_f *scratchPointers[ClipCapacity];
    int flags[ClipCapacity];

    ClipBuffers() {
        for (int i = 0; i < ClipCapacity; ++i) {
            clippedPointers[i] = &clipped[i];
            scratchPointers[i] = &scratch[i];
        }
    }
    ClipBuffers(const ClipBuffers &) = delete;
    ClipBuffers &operator=(const ClipBuffers &) = delete;

    // Clips a triangle against the near and the four side planes into clippedPointers;
    // returns the number of corners.
    int Clip(int type, const V3D_f *corners[3]) {
        return clip3d_f(type, NearPlane, NearPlane, 3, corners, clippedPointers, scratchPointers, flags);
    }
};

// Clipped corners lie in the viewport up to rounding. One far outside it, or not a number,
// comes only from geometry too large for float arithmetic (a huge scale or position):
// Allegro would turn it into integers without bound and write pixels no rectangle holds.
// The bounds once for many points: without branches, so that loops over points vectorise.
struct DrawableArea {
    float left, right, top, bottom;
    explicit DrawableArea(const BITMAP *bitmap)
        : left(static_cast<float>(-bitmap->w)), right(2.0f * bitmap->w), top(static_cast<float>(-bitmap->h)),
          bottom(2.0f * bitmap->h) {}
};

inline bool Drawable(const V3D_f &v, const DrawableArea &a) {
    return (v.x >= a.left) & (v.x <= a.right) & (v.y >= a.top) & (v.y <= a.bottom) & (v.z > 0) &
           (v.z <= std::numeric_limits<float>::max());
}

// Drawable of four projected points (1 or 0 each).
inline LaneInts Drawable(Lanes sx, Lanes sy, Lanes z, const DrawableArea &a) {
    return (sx >= a.left) & (sx <= a.right) & (sy >= a.top) & (sy <= a.bottom) & (z > 0) &
           (z <= std::numeric_limits<float>::max()) & 1;
}

inline bool Drawable(const V3D_f &v, const BITMAP *bitmap) { return Drawable(v, DrawableArea(bitmap)); }

// Grows the rectangle by a projected vertex, each side truncated toward zero. The rectangle
// keeps to the bitmap (reaching at most its width and height, as a corner on a side plane
// does): Allegro draws nothing outside it.
inline void GrowRectangle(const V3D_f &v, const BITMAP *bitmap, PixelRect &r) {
    if (v.x < r.left) r.left = std::max(static_cast<int>(v.x), 0);
    if (v.x > r.right) r.right = std::min(static_cast<int>(v.x), bitmap->w);
    if (v.y < r.top) r.top = std::max(static_cast<int>(v.y), 0);
    if (v.y > r.bottom) r.bottom = std::min(static_cast<int>(v.y), bitmap->h);
}

}  // namespace solidar
