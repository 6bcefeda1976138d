// Compositing a frame: the background, then each character in the current room drawn
// from its view frame, in baseline order.
#include <allegro.h>

#include <algorithm>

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
        blit(background, screen, 0, 0, 0, 0, background->w, background->h);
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
// position in screen pixels; pic_yoffs moves the picture down.
void Engine::DrawCharacter(int number) {
    const AGSCharacter &character = characters[number];
    const AGSViewFrame *frame = FindViewFrame(character.view, character.loop, character.frame);
    if (!frame) return;
    BITMAP *sprite = SpriteBitmap(frame->pic);
    if (!sprite) return;
    int factor = ResolutionFactor();
    int left = character.x * factor - sprite->w / 2;
    int top = character.y * factor + character.pic_yoffs - (sprite->h - 1);
    BITMAP *source = sprite;
    if (bitmap_color_depth(sprite) != screenDepth) {
        source = create_bitmap_ex(screenDepth, sprite->w, sprite->h);
        if (!source) return;
        blit(sprite, source, 0, 0, 0, 0, sprite->w, sprite->h);
    }
    if (frame->flags & AGSVF_MIRRORED) {
        draw_sprite_h_flip(screen, source, left, top);
    } else {
        draw_sprite(screen, source, left, top);
    }
    if (source != sprite) destroy_bitmap(source);
}

}  // namespace standin
