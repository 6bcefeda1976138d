#include "host/sprite_layout.h"

namespace solidar {

SpriteLayout LayOutSprite(const PixelRect &r, int cx, int cy) {
    SpriteLayout layout;
    const bool leftWider = cx - r.left > r.right - cx;
    layout.width = leftWider ? 2 * (cx - r.left) + 2 : 2 * (r.right - cx) + 2;
    layout.destX = layout.width / 2 - cx + r.left;
    // The engine draws the sprite's bottom row just above the character's position: the
    // anchor row is one past the bottom row, or pic_yoffs rows higher up.
    if (r.bottom >= cy) {
        layout.height = r.bottom - r.top + 1;
        layout.pictureYOffset = r.bottom - cy + 1;
    } else {
        layout.height = cy - r.top;
        layout.pictureYOffset = 0;
    }
    return layout;
}

}  // namespace solidar
