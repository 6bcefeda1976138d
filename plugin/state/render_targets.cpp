#include "state/render_targets.h"

namespace solidar {

BITMAP *offscreenBitmap = nullptr;
BITMAP *zBuffer = nullptr;
uint8_t targetsCreated = 0;

}  // namespace solidar
