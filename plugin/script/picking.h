// Which 3-D character shows an opaque pixel at a room point.
#pragma once

#include <cstdint>

namespace solidar {

struct Solidar;

// The front-most (largest y) 3-D character of the current room whose sprite is not
// transparent at (x, y), or null.
Solidar *GetSolidarAt(int32_t x, int32_t y);

}  // namespace solidar
