// The SolidarPlugin script struct: global settings and picking for game scripts.
#pragma once

namespace solidar {

// Registers the 24 SolidarPlugin functions, in order (picking first).
void RegisterSettingsFunctions();

}  // namespace solidar
