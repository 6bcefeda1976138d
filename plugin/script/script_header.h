// The script header the editor shows game scripts.
#pragma once

namespace solidar {

extern const char scriptHeader[];

}  // namespace solidar
