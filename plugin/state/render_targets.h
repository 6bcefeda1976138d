// The off-screen bitmap and z-buffer every character is drawn into, made at the first room
// entry and kept until shutdown. Between two character updates all magenta and 0. The fill
// rows the floor shadow needs go with them.
#pragma once

#include <cstdint>

#include "render/edge_fill.h"
#include "render/render_target.h"

namespace solidar {

extern BITMAP *offscreenBitmap;
extern BITMAP *zBuffer;  // Allegro's ZBUFFER is a BITMAP
extern EdgeFillRows fillRows;  // sized to the screen; without memory, no shadows
extern uint8_t targetsCreated;

// Both targets with the screen and its projection, for a render.
RenderTarget OffscreenTarget();

}  // namespace solidar
