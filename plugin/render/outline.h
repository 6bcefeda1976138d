// The black silhouette drawn after a render.
#pragma once

#include "model/g3d_object.h"
#include "render/render_target.h"

namespace solidar {

// Draws width lines side by side along every silhouette edge of the last Render of model
// (its renderFlags and modelViewMatrix), hidden where the z-buffer holds a nearer surface.
// Returns the extent of every pixel written: {screen width, -1, screen height, -1} for none.
PixelRect DrawOutline(const G3DObject &model, const RenderTarget &target, int width);

}  // namespace solidar
