#include "model/allegro_startup.h"

#include <allegro.h>
#include <jpgalleg.h>
#include <loadpng.h>

#include <cerrno>
#include <cstdlib>

namespace solidar {

namespace {

// The engine's bitmaps and sprites are in its own pixel formats, which it never tells a
// plugin, and our Allegro is not the engine's: without a graphics mode it keeps Allegro's
// defaults (red at bit 0), and every colour we made, loaded or blended would show red and
// blue swapped. makecol, getr, the blenders, the lit polygons and the conversions of
// load_bitmap and blit all read these variables; only set_gfx_mode, which we never call,
// resets them. The _rgb_scale tables do not depend on them.
void UseEnginePixelFormats() {
    _rgb_r_shift_15 = 10;
    _rgb_g_shift_15 = 5;
    _rgb_b_shift_15 = 0;
    _rgb_r_shift_16 = 11;
    _rgb_g_shift_16 = 5;
    _rgb_b_shift_16 = 0;
    _rgb_r_shift_24 = 16;
    _rgb_g_shift_24 = 8;
    _rgb_b_shift_24 = 0;
    _rgb_r_shift_32 = 16;
    _rgb_g_shift_32 = 8;
    _rgb_b_shift_32 = 0;
    _rgb_a_shift_32 = 24;
}

}  // namespace

void StartAllegro() {
    install_allegro(SYSTEM_NONE, &errno, atexit);
    UseEnginePixelFormats();
    register_png_file_type();
    jpgalleg_init();
}

}  // namespace solidar
