// The off-screen bitmap and z-buffer every character is drawn into, made at the first room
// entry and kept until shutdown. Between two character updates all magenta and 0.
#pragma once

#include <cstdint>

struct BITMAP;

namespace solidar {

extern BITMAP *offscreenBitmap;
extern BITMAP *zBuffer;  // Allegro's ZBUFFER is a BITMAP
extern uint8_t targetsCreated;

}  // namespace solidar
