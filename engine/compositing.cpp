// Compositing a frame: the background through the viewport, then each character in the
// current room drawn from its view frame, in baseline order.
#include <allegro.h>

#include <algorithm>
#include <cstdint>

#include "stand_in_engine.h"

namespace standin {

void Engine::SetBackgroundColour(int r, int g, int b) {
    if (background) destroy_bitmap(background);
    background = nullptr;
    backgroundColour = makecol_depth(screenDepth, r, g, b);
}

void Engine::SetBackgroundImage(BITMAP *bitmap) {
    if (background) destroy_bitmap(background);
    background = ToGameDepth(bitmap);
}

void Engine::Composite() {
    if (!screen) return;
    if (background) {
        clear_to_color(screen, makecol_depth(screenDepth, 0, 0, 0));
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

// The sprite's anchor, column width / 2 of its bottom row, lands on the character's
// position on the screen; pic_yoffs moves the picture down.
void Engine::DrawCharacter(int number) {
    const AGSCharacter &character = characters[number];
    const AGSViewFrame *frame = FindViewFrame(character.view, character.loop, character.frame);
    if (!frame) return;
    BITMAP *sprite = SpriteBitmap(frame->pic);
    if (!sprite) return;
    const Point anchor = RoomToScreen(character.x, character.y);
    const int64_t left = int64_t{anchor.x} - sprite->w / 2;
    const int64_t top = int64_t{anchor.y} + character.pic_yoffs - (sprite->h - 1);
    if (left >= screen->w || top >= screen->h || left + sprite->w <= 0 || top + sprite->h <= 0) return;
    BITMAP *source = sprite;
    if (bitmap_color_depth(sprite) != screenDepth) {
        source = create_bitmap_ex(screenDepth, sprite->w, sprite->h);
        if (!source) return;
        blit(sprite, source, 0, 0, 0, 0, sprite->w, sprite->h);
    }
    if (frame->flags & AGSVF_MIRRORED) {
        draw_sprite_h_flip(screen, source, static_cast<int>(left), static_cast<int>(top));
    } else {
        draw_sprite(screen, source, static_cast<int>(left), static_cast<int>(top));
    }
    if (source != sprite) destroy_bitmap(source);
}

}  // namespace standin
