/*
 * Packs and unpacks pixels with fixed shifts, and lends the same shifts to Allegro calls that
 * depend on its global layout variables. EnginePixel and EngineChannels ignore those variables at
 * 15, 16, 24 and 32 bits. LoadEngineBitmap and EngineConvertedCopy hold an EngineLayout around
 * their Allegro call; it saves the globals, overwrites them and restores them when it ends.
 */
#include "pixel_format.h"

#include <allegro.h>

namespace standin {

namespace {

constexpr int LayoutVariableCount = EngineLayout::VariableCount;

// This order is shared by the two tables below and by saved: the same index must mean the same
// variable in each.
int *const layoutVariables[LayoutVariableCount] = {
    &_rgb_r_shift_15, &_rgb_g_shift_15, &_rgb_b_shift_15, &_rgb_r_shift_16, &_rgb_g_shift_16,
    &_rgb_b_shift_16, &_rgb_r_shift_24, &_rgb_g_shift_24, &_rgb_b_shift_24, &_rgb_r_shift_32,
    &_rgb_g_shift_32, &_rgb_b_shift_32, &_rgb_a_shift_32,
};
constexpr int engineLayout[LayoutVariableCount] = {10, 5, 0, 11, 5, 0, 16, 8, 0, 16, 8, 0, 24};
constexpr int allegroDefaultLayout[LayoutVariableCount] = {0, 5, 10, 0, 5, 11, 0, 8, 16, 0, 8, 16, 24};

void SetLayout(const int (&values)[LayoutVariableCount]) {
    for (int i = 0; i < LayoutVariableCount; ++i) *layoutVariables[i] = values[i];
}

}  // namespace

int EnginePixel(int depth, int r, int g, int b) {
    switch (depth) {
        case 15:
            return ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
        case 16:
            // Pure red, 255, 0, 0, becomes 31 << 11, which is 63488.
            return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
        case 24:
        case 32:
            return (r << 16) | (g << 8) | b;
        default:
            return makecol_depth(depth, r, g, b);  // 8 bits: the palette's, no layout
    }
}

int EnginePixel32(int r, int g, int b, int alpha) {
    // Shifted as unsigned, because an alpha of 128 or more reaches the sign bit of an int.
    return static_cast<int>((static_cast<unsigned>(alpha) << 24) | static_cast<unsigned>(EnginePixel(32, r, g, b)));
}

Channels EngineChannels(int depth, int pixel) {
    switch (depth) {
        case 15:
            return {_rgb_scale_5[(pixel >> 10) & 31], _rgb_scale_5[(pixel >> 5) & 31], _rgb_scale_5[pixel & 31]};
        case 16:
            return {_rgb_scale_5[(pixel >> 11) & 31], _rgb_scale_6[(pixel >> 5) & 63], _rgb_scale_5[pixel & 31]};
        case 24:
        case 32:
            return {(pixel >> 16) & 255, (pixel >> 8) & 255, pixel & 255};
        default:
            return {getr_depth(depth, pixel), getg_depth(depth, pixel), getb_depth(depth, pixel)};
    }
}

// The mask removes the sign bits that shifting a negative pixel brings in.
int EngineAlpha32(int pixel) { return (pixel >> 24) & 255; }

void SetAllegroDefaultLayout() { SetLayout(allegroDefaultLayout); }

EngineLayout::EngineLayout() {
    for (int i = 0; i < LayoutVariableCount; ++i) saved[i] = *layoutVariables[i];
    SetLayout(engineLayout);
}

EngineLayout::~EngineLayout() { SetLayout(saved); }

BITMAP *LoadEngineBitmap(const char *path) {
    EngineLayout layout;
    return load_bitmap(path, nullptr);
}

BITMAP *EngineConvertedCopy(BITMAP *bitmap, int depth) {
    BITMAP *copy = create_bitmap_ex(depth, bitmap->w, bitmap->h);
    if (!copy) return nullptr;
    // Set for the blit, which reads the layout when the depths differ.
    EngineLayout layout;
    blit(bitmap, copy, 0, 0, 0, 0, bitmap->w, bitmap->h);
    return copy;
}

}  // namespace standin
