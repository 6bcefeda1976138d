#include "state/screen.h"

#include <allegro.h>

namespace solidar {

int32_t screenWidth = 0;
int32_t screenHeight = 0;
int32_t colourDepth = 0;

int TransparentColour() { return makecol(255, 0, 255); }

void SetAllegroColourDepth(int32_t depth) {
    set_color_depth(depth);
    // rectfill must write exact magenta when the targets are cleared, never blend.
    solid_mode();
}

Projection ScreenProjection() {
    return Projection{_persp_xscale_f, _persp_yscale_f, _persp_xoffset_f, _persp_yoffset_f};
}

}  // namespace solidar
