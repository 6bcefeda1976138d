// Where a rendered rectangle goes in a character's sprite.
#pragma once

#include "render/render_target.h"

namespace solidar {

struct SpriteLayout {
    int width;           // twice the wider half around the anchor column, plus 2
    int height;          // reaches down to the row above the anchor at least
    int destX;           // sprite column where the rectangle's left edge is copied
    int pictureYOffset;  // how many rows of the picture are at or below the anchor row
};

// Layout of a non-empty rectangle around the anchor (cx, cy): the anchor lands on sprite
// column width / 2 and row height - pictureYOffset (one past the bottom row when nothing
// reaches the anchor row), where the engine puts the character's position, so every pixel
// of the rectangle keeps its place around it.
SpriteLayout LayOutSprite(const PixelRect &r, int cx, int cy);

}  // namespace solidar
