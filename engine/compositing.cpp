// Compositing a frame: the background through the viewport, then each character in the
// current room drawn from its view frame, in baseline order.
#include <allegro.h>

#include <algorithm>
#include <cstdint>

#include "pixel_format.h"
#include "stand_in_engine.h"

namespace standin {

void Engine::SetBackgroundColour(int r, int g, int b) {
    if (background) destroy_bitmap(background);
    background = nullptr;
    backgroundColour = EnginePixel(screenDepth, r, g, b);
}

void Engine::SetBackgroundImage(BITMAP *bitmap) {
    if (background) destroy_bitmap(background);
    background = ToGameDepth(bitmap);
}

void Engine::Composite() {
    if (!screen) return;
    if (background) {
        clear_to_color(screen, EnginePixel(screenDepth, 0, 0, 0));
        const Point corner = RoomToScreen(0, 0);
        blit(background, screen, 0, 0, corner.x, corner.y, background->w, background->h);
    } else {
        clear_to_color(screen, backgroundColour);
    }
    drawOrder.clear();
    for (int number = 0; number < characterCount; ++number) {
        const AGSCharacter &character = characters[number];
        if (character.on && character.room == currentRoom && character.view >= 0) drawOrder.push_back(number);
    }
    // Baseline 0 or less means "use y", as in the engine.
    auto baselineOf = [this](int number) {
        const AGSCharacter &character = characters[number];
        return character.baseline < 1 ? character.y : character.baseline;
    };
    std::stable_sort(drawOrder.begin(), drawOrder.end(),
                     [&](int a, int b) { return baselineOf(a) < baselineOf(b); });
    for (int number : drawOrder) DrawCharacter(number);
}

// As the engine: column width / 2 lands on the character's x, and the bottom row on the
// row just above its y, moved down by pic_yoffs. A mirrored frame keeps the same box.
void Engine::DrawCharacter(int number) {
    const AGSCharacter &character = characters[number];
    const AGSViewFrame *frame = FindViewFrame(character.view, character.loop, character.frame);
    if (!frame) return;
    SavedSprite &kept = keptPictures[number];
    if (kept.bitmap && kept.slot != frame->pic) kept = SavedSprite{};
    if (!kept.bitmap) {
        DrawnPicture &drawn = drawnPictures[number];
        if (drawn.changed || drawn.picture.slot != frame->pic) {
            BITMAP *current = SpriteBitmap(frame->pic);
            BITMAP *copy = current ? EngineConvertedCopy(current, bitmap_color_depth(current)) : nullptr;
            drawn.picture = SavedSprite{frame->pic, std::shared_ptr<BITMAP>(copy, [](BITMAP *b) { if (b) destroy_bitmap(b); }),
                                        IsAlphaBlendedSprite(frame->pic)};
            drawn.changed = false;
        }
    }
    const SavedSprite &shown = kept.bitmap ? kept : drawnPictures[number].picture;
    BITMAP *sprite = shown.bitmap.get();
    if (!sprite) return;
    const Point anchor = RoomToScreen(character.x, character.y);
    const int64_t left = int64_t{anchor.x} - sprite->w / 2;
    const int64_t top = int64_t{anchor.y} + character.pic_yoffs - sprite->h;
    if (left >= screen->w || top >= screen->h || left + sprite->w <= 0 || top + sprite->h <= 0) return;
    const bool mirrored = frame->flags & AGSVF_MIRRORED;
    const bool alphaBlended = shown.alphaBlended;
    if (alphaBlended && bitmap_color_depth(sprite) == 32 && screenDepth == 32) {
        DrawAlphaSprite(sprite, static_cast<int>(left), static_cast<int>(top), mirrored);
        return;
    }
    BITMAP *source = sprite;
    if (bitmap_color_depth(sprite) != screenDepth) {
        source = EngineConvertedCopy(sprite, screenDepth);
        if (!source) return;
    }
    if (mirrored) {
        draw_sprite_h_flip(screen, source, static_cast<int>(left), static_cast<int>(top));
    } else {
        draw_sprite(screen, source, static_cast<int>(left), static_cast<int>(top));
    }
    if (source != sprite) destroy_bitmap(source);
}

// Each pixel over the room by its alpha, as the engine's software renderer does with
// Allegro's alpha blender: the room keeps 256 - (alpha + 1) 256ths of itself, alpha 0
// none of the sprite. Done here rather than with set_alpha_blender, which would replace
// the blender a plugin in the same process installed for its own drawing.
void Engine::DrawAlphaSprite(BITMAP *sprite, int left, int top, bool mirrored) {
    for (int y = 0; y < sprite->h; ++y) {
        const int sy = top + y;
        if (sy < 0 || sy >= screen->h) continue;
        const uint32_t *row = reinterpret_cast<const uint32_t *>(sprite->line[y]);
        uint32_t *out = reinterpret_cast<uint32_t *>(screen->line[sy]);
        for (int x = 0; x < sprite->w; ++x) {
            const int sx = left + x;
            if (sx < 0 || sx >= screen->w) continue;
            const uint32_t s = row[mirrored ? sprite->w - 1 - x : x];
            uint32_t n = static_cast<uint32_t>(EngineAlpha32(static_cast<int>(s)));
            if (n == 0) continue;
            n += 1;
            const uint32_t d = out[sx];
            uint32_t result = 0;
            for (int shift : {16, 8, 0}) {  // the engine's red, green and blue
                const int sc = (s >> shift) & 0xFF;
                const int dc = (d >> shift) & 0xFF;
                result |= static_cast<uint32_t>(dc + (sc - dc) * static_cast<int>(n) / 256) << shift;
            }
            out[sx] = result;
        }
    }
}

}  // namespace standin
