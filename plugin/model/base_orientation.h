// Each kind of model file stands its model differently: an MS3D model is turned half a turn
// about x to face the viewer upright, an EMD model a quarter turn with y and z exchanged.
// Scripts give their angles (radians) on top of that; these two turn one into the other.
#pragma once

#include <cstdint>

#include "math/vector3.h"

namespace solidar {

// The orientation of a model of that kind (a ModelKind; NoModel as MS3D) for the script's
// angles. Angles 0 give the orientation a freshly loaded model has.
Vector3 OrientationFromAngles(int8_t modelKind, const Vector3 &angles);
// The script's angles of an orientation made by OrientationFromAngles.
Vector3 AnglesFromOrientation(int8_t modelKind, const Vector3 &orientation);

}  // namespace solidar
