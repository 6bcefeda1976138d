/*
 * Holds the shared drawing targets and bundles their current values on request, with the fill rows
 * lent by pointer.
 */
#include "state/render_targets.h"

#include "state/screen.h"

namespace solidar {

BITMAP *offscreenBitmap = nullptr;
BITMAP *zBuffer = nullptr;
EdgeFillRows fillRows;
uint8_t targetsCreated = 0;

RenderTarget OffscreenTarget() {
    return RenderTarget{offscreenBitmap, zBuffer, screenWidth, screenHeight, ScreenProjection(), &fillRows};
}

}  // namespace solidar
