#include "script/picking.h"

#include <allegro.h>

#include "state/engine.h"
#include "state/screen.h"
#include "state/solidar_table.h"

namespace solidar {

namespace {

// The pixel under the room point in the sprite that the last frame update made. A point
// outside the sprite reads -1, which counts as opaque.
bool OpaqueAt(const Solidar &s, int32_t x, int32_t y) {
    if (s.spriteSlot == 0) return false;  // nothing shown yet; slot 0 is a game sprite
    BITMAP *sprite = engine->GetSpriteGraphic(s.spriteSlot);
    if (!sprite) return false;
    const int px = resolutionFactor * (x - s.screenLeft) + s.blitOffsetX;
    const int py = resolutionFactor * (y - s.screenTop) + 1;
    const int pixel = getpixel(sprite, px, py);
    if (s.shadowShown && pixel == s.shadowPixel) return false;
    // The sprite's own depth: its transparent colour is what the engine leaves undrawn.
    return pixel != makecol_depth(bitmap_color_depth(sprite), 255, 0, 255);
}

}  // namespace

Solidar *GetSolidarAt(int32_t x, int32_t y) {
    if (engine->GetNumCharacters() < 1) return nullptr;
    Solidar *result = nullptr;
    int32_t bestY = 0;
    for (int i = 0; i < SolidarTableSize && i < engine->GetNumCharacters(); ++i) {
        Solidar *s = solidarTable[i].get();
        if (!s) continue;
        const AGSCharacter *ch = engine->GetCharacter(i);
        if (!ch || !ch->on || ch->room != engine->GetCurrentRoom()) continue;
        if (x < s->screenLeft || x > s->screenRight || y < s->screenTop || y > s->screenBottom) continue;
        if (ch->y <= bestY || (ch->flags & CHF_NOINTERACT)) continue;
        if (!OpaqueAt(*s, x, y)) continue;
        result = s;
        bestY = ch->y;
    }
    return result;
}

}  // namespace solidar
