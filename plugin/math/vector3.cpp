/*
 * Compares, normalises and combines three-component vectors, with results stored one component at
 * a time.
 */
#include "math/vector3.h"

#include <cmath>

namespace solidar {

int Vector3NearlyEqual(const Vector3 &a, const Vector3 &b, float tolerance) {
    if (std::fabs(a.x - b.x) > tolerance) return 0;
    if (std::fabs(a.y - b.y) > tolerance) return 0;
    if (std::fabs(a.z - b.z) > tolerance) return 0;
    return 1;
}

float Vector3Normalize(Vector3 &v) {
    float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // Returning here avoids dividing by zero and leaves v unchanged.
    if (length == 0.0f) return 0.0f;
    float inverse = 1.0f / length;
    v.x *= inverse;
    v.y *= inverse;
    v.z *= inverse;
    return length;
}

void Vector3Add(const Vector3 &a, const Vector3 &b, Vector3 &out) {
    out.x = a.x + b.x;
    out.y = a.y + b.y;
    out.z = a.z + b.z;
}

void Vector3Subtract(const Vector3 &a, const Vector3 &b, Vector3 &out) {
    out.x = a.x - b.x;
    out.y = a.y - b.y;
    out.z = a.z - b.z;
}

void Vector3Cross(const Vector3 &a, const Vector3 &b, Vector3 &out) {
    // The next line still reads a.x and b.x, so out must be a separate vector. The x axis crossed
    // with the y axis gives +z.
    out.x = a.y * b.z - a.z * b.y;
    out.y = a.z * b.x - a.x * b.z;
    out.z = a.x * b.y - a.y * b.x;
}

}  // namespace solidar
