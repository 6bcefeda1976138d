// The engine's pixel formats. They are fixed facts of the engine: 32 and 24 bits red at bit
// 16, green 8, blue 0 (alpha 24); 16 bits 11/5/0; 15 bits 10/5/0. The engine's Allegro is
// its own, so a plugin's Allegro starts with Allegro's defaults (red at bit 0) unless the
// plugin sets its layout itself. The stand-in keeps the engine's formats whatever the one
// Allegro it shares with the plugin holds, so that a plugin that forgets shows red as blue
// here as it would in the real engine.
#pragma once

struct BITMAP;

namespace standin {

struct Channels {
    int r, g, b;
};

// Red, green and blue (0 to 255 each) packed at the depth (15, 16, 24 or 32; 32 bits
// with alpha 0, as makecol32 packs), in the engine's format.
int EnginePixel(int depth, int r, int g, int b);
int EnginePixel32(int r, int g, int b, int alpha);
// The channels of an engine pixel, widened to 0 to 255 as Allegro widens them.
Channels EngineChannels(int depth, int pixel);
int EngineAlpha32(int pixel);

// Allegro's own layout, as a fresh instance has it: what a plugin's Allegro starts with.
void SetAllegroDefaultLayout();

// While one lives, Allegro's layout variables hold the engine's formats; the values they
// had come back when it ends. For what the stand-in does with Allegro's layout-dependent
// functions (reading image files, converting between depths, writing PNG files), as the
// engine's own Allegro would. Never alive while the plugin runs.
class EngineLayout {
public:
    EngineLayout();
    ~EngineLayout();
    EngineLayout(const EngineLayout &) = delete;
    EngineLayout &operator=(const EngineLayout &) = delete;

    // Red, green and blue at 15, 16, 24 and 32 bits, then alpha at 32.
    static constexpr int VariableCount = 13;

private:
    int saved[VariableCount];
};

// An image file read as the engine reads its rooms: into the engine's formats at the colour
// depth set; null when it cannot be read.
BITMAP *LoadEngineBitmap(const char *path);
// A copy of bitmap at depth, converted in the engine's formats; null when out of memory.
BITMAP *EngineConvertedCopy(BITMAP *bitmap, int depth);

}  // namespace standin
