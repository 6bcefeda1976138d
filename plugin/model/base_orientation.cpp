/*
 * Adds or removes the fixed turn of each model kind.
 */
#include "model/base_orientation.h"

#include "math/angles.h"
#include "model/g3d_object.h"

namespace solidar {

Vector3 OrientationFromAngles(int8_t modelKind, const Vector3 &angles) {
    if (modelKind == EmdModel) return Vector3{float(angles.x + HalfPi), -angles.z, angles.y};
    return Vector3{float(angles.x + Pi), angles.y, angles.z};
}

Vector3 AnglesFromOrientation(int8_t modelKind, const Vector3 &orientation) {
    const Vector3 &o = orientation;
    // The forward step put -z into y and y into z, so z comes back as -o.y.
    if (modelKind == EmdModel) return Vector3{float(o.x - HalfPi), o.z, -o.y};
    return Vector3{float(o.x - Pi), o.y, o.z};
}

}  // namespace solidar
