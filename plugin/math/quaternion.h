// Unit quaternions for rotations that blend: w + xi + yj + zk, the rotation by angle a about
// the unit axis n being (cos a/2, sin a/2 n). q and -q are the same rotation.
#pragma once

#include "math/matrix3x4.h"

namespace solidar {

struct Quaternion {
    float w, x, y, z;
};

// The rotation of m's linear part, which must be a rotation (orthonormal, determinant 1).
Quaternion QuaternionFromMatrix(const Matrix3x4 &m);
// The linear part of m := the rotation of q (unit length); translation 0.
Matrix3x4 &MatrixRotationQuaternion(Matrix3x4 &m, const Quaternion &q);
// From a (t = 0) to b (t = 1) at a constant turning speed along the shorter of the two
// arcs between the rotations; nearly equal rotations are mixed linearly and renormalised.
Quaternion QuaternionSlerp(const Quaternion &a, const Quaternion &b, float t);

}  // namespace solidar
