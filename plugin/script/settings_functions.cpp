// Placeholder until the settings functions land.
#include "script/settings_functions.h"

namespace solidar {

void RegisterSettingsFunctions() {}

}  // namespace solidar
