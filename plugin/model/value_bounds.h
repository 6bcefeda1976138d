// The values a model or animation file may hold. Beyond a million in any coordinate,
// texture coordinate, key or rate a file is damaged rather than large: such a value (or a
// NaN, or an infinity) only makes every later product meaningless.
#pragma once

#include "math/vector3.h"

namespace solidar {

constexpr float MaxFileValue = 1e6f;

// False for NaN, either infinity and anything beyond MaxFileValue.
inline bool SaneValue(float v) { return v >= -MaxFileValue && v <= MaxFileValue; }
inline bool SaneVector(const Vector3 &v) { return SaneValue(v.x) && SaneValue(v.y) && SaneValue(v.z); }

}  // namespace solidar
