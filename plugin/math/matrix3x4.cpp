/*
 * Builds 3x4 transforms, undoes them on points and recovers angles from them. MatrixAnglesXYZ
 * reads back the very elements MatrixRotationXYZ writes, so their layout and signs must change
 * together.
 */
#include "math/matrix3x4.h"

#include <algorithm>
#include <cmath>

#include "math/matrix_rows.h"

namespace solidar {

void MatrixCopy(Matrix3x4 &dst, const Matrix3x4 &src) {
    for (int i = 0; i < 12; ++i) dst.m[i] = src.m[i];
}

Matrix3x4 &MatrixIdentity(Matrix3x4 &m) {
    m = Matrix3x4{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}};
    return m;
}

Matrix3x4 &MatrixTranslation(Matrix3x4 &m, const Vector3 &v) {
    m = Matrix3x4{{1, 0, 0, v.x, 0, 1, 0, v.y, 0, 0, 1, v.z}};
    return m;
}

Matrix3x4 &MatrixInverseTranslation(Matrix3x4 &m, const Vector3 &v) {
    m = Matrix3x4{{1, 0, 0, -v.x, 0, 1, 0, -v.y, 0, 0, 1, -v.z}};
    return m;
}

Matrix3x4 &MatrixScaling(Matrix3x4 &m, const Vector3 &v) {
    m = Matrix3x4{{v.x, 0, 0, 0, 0, v.y, 0, 0, 0, 0, v.z, 0}};
    return m;
}

// The product is written out by hand. Angles (0, 0, quarter turn) give m[1] = -1 and m[4] = 1, up
// to rounding, so (1, 0, 0) goes to (0, 1, 0).
Matrix3x4 &MatrixRotationXYZ(Matrix3x4 &m, const Vector3 &angles) {
    float sx = std::sin(angles.x), cx = std::cos(angles.x);
    float sy = std::sin(angles.y), cy = std::cos(angles.y);
    float sz = std::sin(angles.z), cz = std::cos(angles.z);
    m.m[0] = cy * cz;
    m.m[1] = -cy * sz;
    m.m[2] = sy;
    m.m[3] = 0;
    m.m[4] = cx * sz + sx * sy * cz;
    m.m[5] = cx * cz - sx * sy * sz;
    m.m[6] = -sx * cy;
    m.m[7] = 0;
    m.m[8] = sx * sz - cx * sy * cz;
    m.m[9] = sx * cz + cx * sy * sz;
    m.m[10] = cx * cy;
    m.m[11] = 0;
    return m;
}

// The angles are read into locals first, so either result may be the same vector as angles.
void SinesCosines(const Vector3 &angles, Vector3 &sines, Vector3 &cosines) {
    const float x = angles.x, y = angles.y, z = angles.z;
    sines = Vector3{std::sin(x), std::sin(y), std::sin(z)};
    cosines = Vector3{std::cos(x), std::cos(y), std::cos(z)};
}

Matrix3x4 &MatrixRotationYZX(Matrix3x4 &m, const Vector3 &angles) {
    StoreRows(RowsRotationYZX(angles), m);
    return m;
}

Matrix3x4 &MatrixRotationZYX(Matrix3x4 &m, const Vector3 &angles) {
    StoreRows(RowsRotationZYX(angles), m);
    return m;
}

Matrix3x4 &MatrixScaleLinear(Matrix3x4 &m, float s) {
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) m.m[4 * row + col] *= s;
    return m;
}

Vector3 MatrixAnglesXYZ(const Matrix3x4 &m) {
    // Rounding can push the sine just past 1, where asin returns NaN; the clamp makes it a quarter
    // turn.
    const float sy = std::max(-1.0f, std::min(1.0f, m.m[2]));
    const float y = std::asin(sy);
    // m[0] = cos y cos z and m[1] = -cos y sin z vanish together only in gimbal lock.
    if (std::fabs(m.m[0]) + std::fabs(m.m[1]) < 1e-6f) return Vector3{std::atan2(m.m[9], m.m[5]), y, 0};
    // Both pairs share the factor cos y, which is positive because asin stays within a quarter
    // turn, so atan2 drops it and keeps the quadrant.
    return Vector3{std::atan2(-m.m[6], m.m[10]), y, std::atan2(-m.m[1], m.m[0])};
}

void MatrixInverseRotatePoint(const Matrix3x4 &m, const Vector3 &p, Vector3 &out) {
    // The copy keeps p's values when out is p, since out.x is stored before the later sums.
    // Indices run down the columns, which applies the transpose.
    const Vector3 d = p;
    out.x = m.m[0] * d.x + m.m[4] * d.y + m.m[8] * d.z;
    out.y = m.m[1] * d.x + m.m[5] * d.y + m.m[9] * d.z;
    out.z = m.m[2] * d.x + m.m[6] * d.y + m.m[10] * d.z;
}

void MatrixInverseTransformPoint(const Matrix3x4 &m, const Vector3 &p, Vector3 &out) {
    // The translation comes off before the turn, the reverse of the forward order: with no
    // rotation and t = (5, 0, 0), the point (7, 0, 0) returns to (2, 0, 0).
    MatrixInverseRotatePoint(m, Vector3{p.x - m.m[3], p.y - m.m[7], p.z - m.m[11]}, out);
}

}  // namespace solidar
