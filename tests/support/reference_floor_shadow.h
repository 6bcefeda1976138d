// The floor shadow drawn the straightforward way, kept as the oracle that DrawFloorShadow
// must match pixel for pixel: every casting face's image filled on its own, so that a pixel
// under several faces is written once for each.
#pragma once

#include <cstdint>

#include "model/g3d_object.h"
#include "render/render_settings.h"
#include "render/render_target.h"

namespace reference_floor_shadow {

// Draws the shadow as DrawFloorShadow does (marker colour, rectangle); closed is
// MarkClosedSurfaces' marking.
solidar::PixelRect Draw(solidar::G3DObject &model, const solidar::RenderSettings &settings,
                        const solidar::RenderTarget &target, const uint8_t *closed);

}  // namespace reference_floor_shadow
