// Sprites: static ones the game brings and dynamic ones a plugin makes, by slot number.
#include <allegro.h>

#include "pixel_format.h"
#include "stand_in_engine.h"

namespace standin {

// Takes ownership: on a depth mismatch the passed bitmap is destroyed, so callers must keep only
// the returned pointer. Null passes through.
BITMAP *Engine::ToGameDepth(BITMAP *bitmap) {
    if (!bitmap || bitmap_color_depth(bitmap) == screenDepth) return bitmap;
    BITMAP *converted = EngineConvertedCopy(bitmap, screenDepth);
    destroy_bitmap(bitmap);
    return converted;
}

// Appends without looking for empty slots. A null bitmap still takes a number, which
// NewDynamicSprite may later fill.
int Engine::AddSprite(BITMAP *bitmap) {
    sprites.push_back(Sprite{ToGameDepth(bitmap), false});
    return static_cast<int>(sprites.size()) - 1;
}

// Null means either a number out of range or an empty slot.
BITMAP *Engine::SpriteBitmap(int32_t slot) const {
    if (slot < 0 || slot >= static_cast<int32_t>(sprites.size())) return nullptr;
    return sprites[static_cast<size_t>(slot)].bitmap;
}

int Engine::NewDynamicSprite(int32_t depth, int32_t width, int32_t height) {
    if (depth != 8 && depth != 15 && depth != 16 && depth != 24 && depth != 32) return 0;
    BITMAP *bitmap = create_bitmap_ex(depth, width, height);
    if (!bitmap) return 0;
    // create_bitmap_ex leaves the pixels undefined; the mask colour makes the new sprite start
    // transparent.
    clear_to_color(bitmap, bitmap_mask_color(bitmap));
    // Skips slot 0, since 0 means failure here. With 1 and 3 occupied and 2 empty, the result is
    // 2.
    for (size_t slot = 1; slot < sprites.size(); ++slot) {
        if (!sprites[slot].bitmap) {
            // Replacing the whole record also resets alphaBlended left by the slot's previous
            // sprite.
            sprites[slot] = Sprite{bitmap, true};
            return static_cast<int>(slot);
        }
    }
    sprites.push_back(Sprite{bitmap, true});
    return static_cast<int>(sprites.size()) - 1;
}

bool Engine::IsDynamicSprite(int slot) const {
    return slot > 0 && slot < static_cast<int>(sprites.size()) && sprites[static_cast<size_t>(slot)].dynamic &&
           sprites[static_cast<size_t>(slot)].bitmap;
}

bool Engine::IsAlphaBlendedSprite(int slot) const {
    return slot > 0 && slot < static_cast<int>(sprites.size()) && sprites[static_cast<size_t>(slot)].bitmap &&
           sprites[static_cast<size_t>(slot)].alphaBlended;
}

int Engine::DynamicSpriteCount() const {
    int count = 0;
    // The dynamic flag alone is not enough: an entry without a bitmap is not live.
    for (const Sprite &sprite : sprites) count += (sprite.dynamic && sprite.bitmap) ? 1 : 0;
    return count;
}

}  // namespace standin
