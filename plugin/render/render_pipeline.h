// A model drawn with Allegro's z-buffered 3-D polygons.
#pragma once

#include "math/matrix3x4.h"
#include "model/g3d_object.h"
#include "render/render_settings.h"
#include "render/render_target.h"

namespace solidar {

// modelMatrix from the model's orientation, scale and position; modelViewMatrix through the
// view; rotationMatrix from the orientation alone.
void UpdateTransforms(G3DObject &model, const Matrix3x4 &viewMatrix);

// Draws the posed model into the target through the installed z-buffer and the installed
// blenders, writing every triangle's renderFlags for the outline. Returns the rectangle of
// every projected vertex: {bitmap width, 0, bitmap height, 0} when nothing was drawn.
PixelRect Render(G3DObject &model, const RenderSettings &settings, const RenderTarget &target);

}  // namespace solidar
