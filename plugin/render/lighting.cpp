// Placeholder until lighting lands.
#include "render/lighting.h"

namespace solidar {

void SetDefaultCelShadingMap() {}

}  // namespace solidar
