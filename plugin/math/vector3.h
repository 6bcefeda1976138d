// Three-component float vector: points, directions, normals, Euler angles (radians)
// and per-axis scales. Outputs come last; none of these allocate or fail.
#pragma once

namespace solidar {

struct Vector3 {
    float x, y, z;
};

// 1 when every component differs by no more than tolerance (exact compare at the edge).
int Vector3NearlyEqual(const Vector3 &a, const Vector3 &b, float tolerance);
// Scales v to unit length and returns its old length; a zero vector is left as it is
// and 0 returned.
float Vector3Normalize(Vector3 &v);
void Vector3Add(const Vector3 &a, const Vector3 &b, Vector3 &out);       // out may alias
void Vector3Subtract(const Vector3 &a, const Vector3 &b, Vector3 &out);  // out may alias
void Vector3Cross(const Vector3 &a, const Vector3 &b, Vector3 &out);     // out must not alias

}  // namespace solidar
