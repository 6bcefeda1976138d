// A second, simplified level of a model's triangles for drawing it small: made once at
// load over the same vertices, so that joints, weights, texture coordinates and groups hold
// for it as for the full mesh.
#pragma once

#include <cstdint>

#include "model/g3d_object.h"

namespace solidar {

// Picture heights, in screen pixels, around which a character changes level: the simplified
// mesh below SimplifiedBelow, the full one again from FullFrom; between them it keeps the
// level it has, so that a size wavering across one height does not flicker.
constexpr int32_t SimplifiedBelow = 80;
constexpr int32_t FullFrom = 96;

// Makes model.otherLevel the simplified mesh of the full one the model holds (shown),
// grouped as its groups; leaves it empty when the mesh is too small to gain from it, has a
// coordinate that is not finite, the simplifier keeps nearly every triangle, or the model
// with it would not fit the memory budgets.
void BuildSimplifiedMesh(G3DObject &model);

// Whether the simplified mesh should be drawn for a picture height (0 = no picture known:
// the level shown stays).
bool WantsSimplifiedMesh(bool shown, int32_t pictureHeight);

// Trades the model's groups and triangles with otherLevel's and nothing else: for work
// that must see the other level's faces for a moment (sizing its arrays), then trade back.
void SwapMeshLevels(G3DObject &model);

// Draws the simplified mesh from now on, or the full one; trades the arrays, allocating
// nothing. A model without a simplified mesh keeps its full one.
void ShowSimplifiedMesh(G3DObject &model, bool simplified);

}  // namespace solidar
