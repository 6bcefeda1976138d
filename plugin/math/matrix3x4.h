// 3x4 affine matrix, twelve floats, row-major:
//
//     | m[0] m[1]  m[2]  m[3]  |     L = the 3x3 linear part
//     | m[4] m[5]  m[6]  m[7]  |     t = (m[3], m[7], m[11])
//     | m[8] m[9]  m[10] m[11] |
//
// It maps a column vector p to L·p + t; A·B applies B first. Angles are radians.
#pragma once

#include "math/vector3.h"

namespace solidar {

struct Matrix3x4 {
    float m[12];
    float &operator[](int i) { return m[i]; }
    float operator[](int i) const { return m[i]; }
};
static_assert(sizeof(Matrix3x4) == 12 * sizeof(float), "Matrix3x4 is twelve packed floats");

void MatrixCopy(Matrix3x4 &dst, const Matrix3x4 &src);
Matrix3x4 &MatrixIdentity(Matrix3x4 &m);
Matrix3x4 &MatrixTranslation(Matrix3x4 &m, const Vector3 &v);         // L = I, t = v
Matrix3x4 &MatrixInverseTranslation(Matrix3x4 &m, const Vector3 &v);  // L = I, t = -v
Matrix3x4 &MatrixScaling(Matrix3x4 &m, const Vector3 &v);             // diagonal, t = 0
Matrix3x4 &MatrixRotationXYZ(Matrix3x4 &m, const Vector3 &angles);  // Rx·Ry·Rz, t = 0
Matrix3x4 &MatrixRotationYZX(Matrix3x4 &m, const Vector3 &angles);  // Ry·Rz·Rx, t = 0
Matrix3x4 &MatrixRotationZYX(Matrix3x4 &m, const Vector3 &angles);  // Rz·Ry·Rx, t = 0
Matrix3x4 &MatrixScaleLinear(Matrix3x4 &m, float s);  // L *= s, t kept
// The angles MatrixRotationXYZ turns into m's linear part, which must be a rotation; in
// gimbal lock (y a quarter turn) z is 0.
Vector3 MatrixAnglesXYZ(const Matrix3x4 &m);

// Points take the translation; directions (normals) are only rotated: L·p. These run once
// per vertex and per corner, so they are inline; each forms its three results before it
// stores the first, so out may be any vector.
inline void MatrixRotatePoint(const Matrix3x4 &m, const Vector3 &p, Vector3 &out) {
    const float x = m.m[0] * p.x + m.m[1] * p.y + m.m[2] * p.z;
    const float y = m.m[4] * p.x + m.m[5] * p.y + m.m[6] * p.z;
    const float z = m.m[8] * p.x + m.m[9] * p.y + m.m[10] * p.z;
    out = Vector3{x, y, z};
}
inline void MatrixTransformPoint(const Matrix3x4 &m, const Vector3 &p, Vector3 &out) {
    const float x = m.m[0] * p.x + m.m[1] * p.y + m.m[2] * p.z + m.m[3];
    const float y = m.m[4] * p.x + m.m[5] * p.y + m.m[6] * p.z + m.m[7];
    const float z = m.m[8] * p.x + m.m[9] * p.y + m.m[10] * p.z + m.m[11];
    out = Vector3{x, y, z};
}
// The cofactor matrix of m's linear part (its inverse transpose times its determinant),
// no translation. Normals turned by it stay perpendicular to their surfaces under any
// scale, uniform or not, and point the way the transformed triangles face. out != m.
inline void MatrixNormalTransform(const Matrix3x4 &m, Matrix3x4 &out) {
    const float a = m.m[0], b = m.m[1], c = m.m[2];
    const float d = m.m[4], e = m.m[5], f = m.m[6];
    const float g = m.m[8], h = m.m[9], i = m.m[10];
    out = Matrix3x4{{e * i - f * h, f * g - d * i, d * h - e * g, 0,  //
                     c * h - b * i, a * i - c * g, b * g - a * h, 0,  //
                     b * f - c * e, c * d - a * f, a * e - b * d, 0}};
}
// Lᵀ·(p − t) and Lᵀ·p: the inverses only when L is a rotation. out may alias p.
void MatrixInverseTransformPoint(const Matrix3x4 &m, const Vector3 &p, Vector3 &out);
void MatrixInverseRotatePoint(const Matrix3x4 &m, const Vector3 &p, Vector3 &out);
// out = a·b, written element by element into out, which must differ from a and b.
inline void MatrixMultiply(const Matrix3x4 &a, const Matrix3x4 &b, Matrix3x4 &out) {
    for (int r = 0; r < 3; ++r) {
        const float *row = &a.m[4 * r];
        for (int c = 0; c < 3; ++c)
            out.m[4 * r + c] = row[0] * b.m[c] + row[1] * b.m[4 + c] + row[2] * b.m[8 + c];
        out.m[4 * r + 3] = row[0] * b.m[3] + row[1] * b.m[7] + row[2] * b.m[11] + row[3];
    }
}
// The same through a temporary: out may be a or b.
inline void MatrixMultiplySafe(const Matrix3x4 &a, const Matrix3x4 &b, Matrix3x4 &out) {
    Matrix3x4 product;
    MatrixMultiply(a, b, product);
    out = product;
}

}  // namespace solidar
