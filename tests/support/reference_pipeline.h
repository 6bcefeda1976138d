// The straightforward render pipeline, kept as the oracle that the plugin's Render must
// match bit for bit: every corner of every triangle is transformed, clip-coded, projected
// and lit anew. It can record every polygon it hands to Allegro, so that a benchmark can
// replay them alone as the floor no pipeline can beat.
#pragma once

#include <allegro.h>

#include <vector>

#include "model/g3d_object.h"
#include "render/render_settings.h"
#include "render/render_target.h"

namespace reference_pipeline {

struct Polygon {
    int type;
    BITMAP *texture;
    int first;  // into Recording::vertices
    int count;
};

struct Recording {
    std::vector<Polygon> polygons;
    std::vector<V3D_f> vertices;  // projected, as handed to the polygon routines
};

// Renders as solidar::Render does (matrices, flags, rectangle, pixels); appends every
// polygon drawn to recording when it is not null.
solidar::PixelRect Render(solidar::G3DObject &model, const solidar::RenderSettings &settings,
                          const solidar::RenderTarget &target, Recording *recording = nullptr);

// Draws the recorded polygons again, in order, with the same routines and nothing else.
void Replay(BITMAP *bitmap, const Recording &recording);

// One one-pixel line of the outline with the edge data its pixel test needs.
struct OutlineLine {
    int xa, ya, xb, yb;  // end points handed to do_line
    int x1, y1;          // the edge's unshifted first end point
    float z1, length, dz;
};

// The outline of the last Render as the straightforward pass finds it: every triangle's
// flags and every edge's neighbour tested, both end points transformed and projected.
std::vector<OutlineLine> OutlineLines(const solidar::G3DObject &model, const solidar::Projection &projection,
                                      int width);

// Draws the lines with do_line and the plain pixel test and write of the outline, within the
// target's screen; grows extent with every pixel written when it is not null. Without the
// depth test every pixel of a line on the screen is written.
void DrawOutlineLines(const solidar::RenderTarget &target, const std::vector<OutlineLine> &lines,
                      solidar::PixelRect *extent = nullptr, bool depthTest = true);

}  // namespace reference_pipeline
