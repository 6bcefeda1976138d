#include "support/plugin_harness.h"

#include <allegro.h>

#include <cstdlib>

#include "host/lifecycle.h"
#include "pixel_format.h"

namespace {

// The engine raises its events through the entry point of a loaded library; in-process they
// go to the plugin's own function, whatever the interface's exact signature for it.
template <typename Result, typename Data>
void RouteEventsToPlugin(Result (*&entryPoint)(int, Data)) {
    entryPoint = [](int event, Data data) {
        return static_cast<Result>(solidar::EngineOnEvent(event, data));
    };
}

}  // namespace

PluginHarness::PluginHarness(Screen size, int engineVersion, Start start)
    : engine(size.width, size.height, size.depth, engineVersion), inProcess(start == InProcess) {
    if (inProcess) {
        // The plugin's globals are set up once by its start-up and keep the first room
        // entry's screen: a second in-process plugin would test the first one's leftovers.
        static bool used = false;
        if (used) {
            ADD_FAILURE() << "the in-process plugin runs once per process; run one test per process "
                             "(ctest does, or --gtest_filter=Suite.Test)";
            std::exit(1);
        }
        used = true;
        RouteEventsToPlugin(engine.LoadedPlugin().engineOnEvent);
        solidar::EngineStartup(&engine);
        return;
    }
    if (!engine.LoadPlugin(SOLIDAR_PLUGIN_PATH)) {
        ADD_FAILURE() << "cannot load " << SOLIDAR_PLUGIN_PATH << ": " << engine.LastError();
        return;
    }
    if (start == Started) engine.StartPlugin();
}

PluginHarness::~PluginHarness() {
    if (inProcess) solidar::EngineShutdown();
    EXPECT_EQ(engine.UnusedSlotReport(), "") << "the plugin called engine slots it has no business with";
}

int CountPixels(BITMAP *bitmap, int colour) {
    int count = 0;
    for (int y = 0; y < bitmap->h; ++y) {
        for (int x = 0; x < bitmap->w; ++x) count += getpixel(bitmap, x, y) == colour ? 1 : 0;
    }
    return count;
}

int ColourOf(BITMAP *bitmap, int r, int g, int b) {
    return standin::EnginePixel(bitmap_color_depth(bitmap), r, g, b);
}

BITMAP *FilledBitmap(int depth, int width, int height, int r, int g, int b) {
    BITMAP *bitmap = create_bitmap_ex(depth, width, height);
    clear_to_color(bitmap, standin::EnginePixel(depth, r, g, b));
    return bitmap;
}
