// Three-component float vector: points, directions, normals, Euler angles (radians)
// and per-axis scales. Outputs come last; none of these allocate or fail. They sit in
// per-vertex and per-triangle loops, so they live here, inline.
#pragma once

#include <cmath>

namespace solidar {

struct Vector3 {
    float x, y, z;
};

// 1 when every component differs by no more than tolerance (exact compare at the edge).
inline int Vector3NearlyEqual(const Vector3 &a, const Vector3 &b, float tolerance) {
    if (std::fabs(a.x - b.x) > tolerance) return 0;
    if (std::fabs(a.y - b.y) > tolerance) return 0;
    if (std::fabs(a.z - b.z) > tolerance) return 0;
    return 1;
}

// Scales v to unit length and returns its old length; a zero vector is left as it is
// and 0 returned.
inline float Vector3Normalize(Vector3 &v) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (length == 0.0f) return 0.0f;
    const float inverse = 1.0f / length;
    v.x *= inverse;
    v.y *= inverse;
    v.z *= inverse;
    return length;
}

// out may alias a or b.
inline void Vector3Add(const Vector3 &a, const Vector3 &b, Vector3 &out) {
    out.x = a.x + b.x;
    out.y = a.y + b.y;
    out.z = a.z + b.z;
}

// out may alias a or b.
inline void Vector3Subtract(const Vector3 &a, const Vector3 &b, Vector3 &out) {
    out.x = a.x - b.x;
    out.y = a.y - b.y;
    out.z = a.z - b.z;
}

// out must not alias a or b.
inline void Vector3Cross(const Vector3 &a, const Vector3 &b, Vector3 &out) {
    out.x = a.y * b.z - a.z * b.y;
    out.y = a.z * b.x - a.x * b.z;
    out.z = a.x * b.y - a.y * b.x;
}

}  // namespace solidar
