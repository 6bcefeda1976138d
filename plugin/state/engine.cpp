#include "state/engine.h"

#include <allegro.h>

namespace solidar {

IAGSEngine *engine = nullptr;
IAGSEditor *editor = nullptr;
int32_t screenWidth = 0;
int32_t screenHeight = 0;
int32_t colourDepth = 0;
int32_t resolutionFactor = 0;
BITMAP *offscreenBitmap = nullptr;
BITMAP *zBuffer = nullptr;
uint8_t targetsCreated = 0;
PlaySoundFunction playSoundFunction = nullptr;
LockViewFunction lockViewFunction = nullptr;
UnlockViewFunction unlockViewFunction = nullptr;
FaceLocationFunction faceLocationFunction = nullptr;

int TransparentColour() { return makecol(255, 0, 255); }

void SetAllegroColourDepth(int32_t depth) {
    set_color_depth(depth);
    // rectfill must write exact magenta when the targets are cleared, never blend.
    solid_mode();
}

}  // namespace solidar
