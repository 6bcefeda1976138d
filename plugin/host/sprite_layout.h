// Where a rendered rectangle goes in a character's sprite.
#pragma once

#include "render/render_target.h"

namespace solidar {

struct SpriteLayout {
    int width;           // twice the wider half around the anchor column, plus 2
    int height;          // reaches down to the anchor row at least
    int destX;           // sprite column where the rectangle's left edge is copied
    int pictureYOffset;  // how far the picture reaches below the anchor row
};

// Layout of a non-empty rectangle around the anchor (cx, cy): the anchor column lands in
// the middle of the sprite and its bottom row on the anchor row, offset included.
SpriteLayout LayOutSprite(const PixelRect &r, int cx, int cy);

}  // namespace solidar
