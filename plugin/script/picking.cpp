#include "script/picking.h"

#include <allegro.h>

#include <cstdint>

#include "render/picture_move.h"
#include "state/engine.h"
#include "state/solidar_table.h"

namespace solidar {

namespace {

// The pixel of the sprite that the last frame update made, at (dx, dy) screen pixels from
// the character's anchor; the engine draws the sprite with the anchor on the character.
bool OpaqueAt(const Solidar &s, int64_t dx, int64_t dy) {
    if (s.spriteSlot == 0) return false;  // nothing shown yet; slot 0 is a game sprite
    BITMAP *sprite = engine->GetSpriteGraphic(s.spriteSlot);
    if (!sprite) return false;
    const int px = static_cast<int>(dx - s.pictureLeft + s.blitOffsetX);
    const int py = static_cast<int>(dy - s.pictureTop);
    const int pixel = getpixel(sprite, px, py);
    if (s.shadowShown && pixel == s.shadowPixel) return false;
    // The sprite's own depth: its transparent colour is what the engine leaves undrawn.
    return uint32_t(pixel) != TransparentPixel(bitmap_color_depth(sprite));
}

}  // namespace

Solidar *GetSolidarAt(int32_t x, int32_t y) {
    if (engine->GetNumCharacters() < 1) return nullptr;
    // The point and every character as the engine shows them: scrolled and scaled alike.
    int32_t pointX = x, pointY = y;
    engine->RoomToViewport(&pointX, &pointY);
    Solidar *result = nullptr;
    int32_t bestY = 0;
    for (int i = 0; i < SolidarTableSize && i < engine->GetNumCharacters(); ++i) {
        Solidar *s = solidarTable[i].get();
        if (!s) continue;
        const AGSCharacter *ch = engine->GetCharacter(i);
        if (!ch || !ch->on || ch->room != engine->GetCurrentRoom()) continue;
        int32_t anchorX = ch->x, anchorY = ch->y;
        engine->RoomToViewport(&anchorX, &anchorY);
        const int64_t dx = int64_t{pointX} - anchorX, dy = int64_t{pointY} - anchorY;
        if (dx < s->pictureLeft || dx > s->pictureRight || dy < s->pictureTop || dy > s->pictureBottom) continue;
        if (ch->y <= bestY || (ch->flags & CHF_NOINTERACT)) continue;
        if (!OpaqueAt(*s, dx, dy)) continue;
        result = s;
        bestY = ch->y;
    }
    return result;
}

}  // namespace solidar
