// Placeholder until the frame update lands.
#include "host/plugin.h"

namespace solidar {

void UpdateFrame() {}

}  // namespace solidar
