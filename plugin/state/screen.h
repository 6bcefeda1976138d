// The game's screen as the plugin draws for it, fixed at the first room entry. Room
// coordinates become its pixels only through the engine (RoomToViewport), which knows the
// viewport and whether the game keeps low-resolution coordinates.
#pragma once

#include <cstdint>

#include "camera/projection.h"

namespace solidar {

extern int32_t screenWidth;
extern int32_t screenHeight;
extern int32_t colourDepth;  // also refreshed by Solidar::LoadModel

// makecol(255, 0, 255) at the current colour depth: the sprite's transparent colour.
int TransparentColour();

// Sets Allegro's colour depth to the game's, so bitmaps and textures match it.
void SetAllegroColourDepth(int32_t depth);

// The projection Allegro holds: the whole screen from room entry on (Allegro's own
// 320x200 default before it).
Projection ScreenProjection();

}  // namespace solidar
