// The polygons the code under test hands to Allegro, caught on their way there, and the
// fewest of them that give the same picture: the honest floor of a render.
#pragma once

#include <allegro.h>

#include "support/reference_pipeline.h"

namespace bench_scenes {

// While it lives, every polygon drawn into the bitmap is appended to the recording, then
// drawn: the bitmap's drawing table is swapped for a copy whose two 3-D polygon entries
// catch. One at a time.
class PolygonCatcher {
public:
    PolygonCatcher(BITMAP *bitmap, reference_pipeline::Recording &recording);
    ~PolygonCatcher();
    PolygonCatcher(const PolygonCatcher &) = delete;
    PolygonCatcher &operator=(const PolygonCatcher &) = delete;

private:
    BITMAP *bitmap_;
    GFX_VTABLE *original_;
    GFX_VTABLE catching_;
};

// The polygons of recording (drawn in order into bitmap and the installed z-buffer, both
// cleared as the recording began) that change a pixel of the final picture: each written
// pixel takes a new depth, so a polygon that is the last to write the depth of some pixel is
// kept, and one whose every pixel is written again later, or that writes none, is not.
// Leaves bitmap and z-buffer as the whole recording draws them.
reference_pipeline::Recording PixelChangingPolygons(const reference_pipeline::Recording &recording, BITMAP *bitmap,
                                                    BITMAP *zbuffer);

}  // namespace bench_scenes
