#include "support/plugin_harness.h"

#include <allegro.h>

PluginHarness::PluginHarness(Screen screen, int engineVersion, Start start)
    : engine(screen.width, screen.height, screen.depth, engineVersion) {
    if (!engine.LoadPlugin(SOLIDAR_PLUGIN_PATH)) {
        ADD_FAILURE() << "cannot load " << SOLIDAR_PLUGIN_PATH << ": " << engine.LastError();
        return;
    }
    if (start == Started) engine.StartPlugin();
}

int CountPixels(BITMAP *bitmap, int colour) {
    int count = 0;
    for (int y = 0; y < bitmap->h; ++y) {
        for (int x = 0; x < bitmap->w; ++x) count += getpixel(bitmap, x, y) == colour ? 1 : 0;
    }
    return count;
}

int ColourOf(BITMAP *bitmap, int r, int g, int b) {
    return makecol_depth(bitmap_color_depth(bitmap), r, g, b);
}

BITMAP *FilledBitmap(int depth, int width, int height, int r, int g, int b) {
    BITMAP *bitmap = create_bitmap_ex(depth, width, height);
    clear_to_color(bitmap, makecol_depth(depth, r, g, b));
    return bitmap;
}
