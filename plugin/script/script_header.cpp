// Placeholder until the script header lands.
#include "host/plugin.h"

namespace solidar {

const char scriptHeader[] = "";

}  // namespace solidar
