// Whether a polygon about to go to Allegro's z-buffered fillers would lose the depth test at
// every pixel it may write, so that drawing it would change nothing: what the z-buffer
// already holds is nearer everywhere it could touch. No depth sorting: the polygons still go
// in their order, the hidden ones left out.
#pragma once

#include <allegro.h>

#include <algorithm>

namespace solidar {

// Whether the z-buffer at the pixel holding (x, y) is at least as near as depth z (view
// space): a guess, with no division, that sends a polygon on to Allegro when it fails. A
// point off the z-buffer fails.
inline bool PixelAsNear(const BITMAP *zBuffer, float x, float y, float z) {
    if (!(x >= 0 && x < float(zBuffer->w) && y >= 0 && y < float(zBuffer->h))) return false;
    return reinterpret_cast<const float *>(zBuffer->line[static_cast<int>(y)])[static_cast<int>(x)] * z >= 1.0f;
}

// The first look, inline: the z-buffer at the centre against the nearest corner. Most
// triangles in sight fail it and go on to Allegro at this cost alone.
inline bool CentreCovered(const V3D_f &a, const V3D_f &b, const V3D_f &c, const BITMAP *zBuffer) {
    return zBuffer && PixelAsNear(zBuffer, (a.x + b.x + c.x) * (1.0f / 3), (a.y + b.y + c.y) * (1.0f / 3),
                                  std::min({a.z, b.z, c.z}));
}

// The test proper, for a triangle that passed the first look.
bool TriangleCovered(const V3D_f &a, const V3D_f &b, const V3D_f &c, const BITMAP *bitmap, const BITMAP *zBuffer);

// true only when triangle3d_f, of any z-buffered type, would write no pixel of the bitmap
// nor of zBuffer, the installed z-buffer. Triangles whose depths Allegro's arithmetic is not
// bounded for here (see the source) are not tested: false.
inline bool TriangleHidden(const V3D_f &a, const V3D_f &b, const V3D_f &c, const BITMAP *bitmap, const BITMAP *zBuffer) {
    return CentreCovered(a, b, c, zBuffer) && TriangleCovered(a, b, c, bitmap, zBuffer);
}

// The same for polygon3d_f of n corners.
bool PolygonHidden(int n, V3D_f *const corners[], const BITMAP *bitmap, const BITMAP *zBuffer);

}  // namespace solidar
