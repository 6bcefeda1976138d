/*
 * Converts between rotation matrices and unit quaternions and blends two rotations. The work is
 * done in double and rounded to float at the end, and quaternion results pass through one
 * normalising helper.
 */
#include "math/quaternion.h"

#include <cmath>

namespace solidar {

namespace {

Quaternion Normalized(double w, double x, double y, double z) {
    const double length = std::sqrt(w * w + x * x + y * y + z * z);
    // Written as a negation so that a NaN length also gives the identity rotation.
    if (!(length > 0)) return Quaternion{1, 0, 0, 0};
    return Quaternion{float(w / length), float(x / length), float(y / length), float(z / length)};
}

}  // namespace

// From the largest of the four diagonal terms, so that no division is by a small number.
Quaternion QuaternionFromMatrix(const Matrix3x4 &m) {
    const double m00 = m[0], m01 = m[1], m02 = m[2];
    const double m10 = m[4], m11 = m[5], m12 = m[6];
    const double m20 = m[8], m21 = m[9], m22 = m[10];
    const double trace = m00 + m11 + m22;
    // For a rotation the trace is 4w² - 1, so s equals 4w. The identity has trace 3, s = 4 and w =
    // 1.
    if (trace > 0) {
        const double s = 2 * std::sqrt(trace + 1);
        return Normalized(s / 4, (m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s);
    }
    // Now s is 4x. A half turn about x has diagonal 1, -1, -1, so s = 4 and x = 1.
    if (m00 > m11 && m00 > m22) {
        const double s = 2 * std::sqrt(1 + m00 - m11 - m22);
        return Normalized((m21 - m12) / s, s / 4, (m01 + m10) / s, (m02 + m20) / s);
    }
    if (m11 > m22) {
        const double s = 2 * std::sqrt(1 + m11 - m00 - m22);
        return Normalized((m02 - m20) / s, (m01 + m10) / s, s / 4, (m12 + m21) / s);
    }
    const double s = 2 * std::sqrt(1 + m22 - m00 - m11);
    return Normalized((m10 - m01) / s, (m02 + m20) / s, (m12 + m21) / s, s / 4);
}

// The diagonal leaves w out by using the unit length, so q of another length would not give a
// rotation.
Matrix3x4 &MatrixRotationQuaternion(Matrix3x4 &m, const Quaternion &q) {
    const double w = q.w, x = q.x, y = q.y, z = q.z;
    m[0] = float(1 - 2 * (y * y + z * z));
    m[1] = float(2 * (x * y - w * z));
    m[2] = float(2 * (x * z + w * y));
    m[3] = 0;
    m[4] = float(2 * (x * y + w * z));
    m[5] = float(1 - 2 * (x * x + z * z));
    m[6] = float(2 * (y * z - w * x));
    m[7] = 0;
    m[8] = float(2 * (x * z - w * y));
    m[9] = float(2 * (y * z + w * x));
    m[10] = float(1 - 2 * (x * x + y * y));
    m[11] = 0;
    return m;
}

Quaternion QuaternionSlerp(const Quaternion &a, const Quaternion &b, float t) {
    double cosine = double(a.w) * b.w + double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z;
    // b and -b are one rotation: the one nearer a gives the shorter arc.
    const double sign = cosine < 0 ? -1 : 1;
    cosine *= sign;
    double fromA = 1 - t, fromB = t * sign;
    // Close to 1 the sine nears zero and would spoil the division. Rounding can also push the
    // cosine past 1, where acos has no result; both cases keep the linear weights.
    if (cosine < 0.9995) {
        const double angle = std::acos(cosine);
        const double sine = std::sin(angle);
        fromA = std::sin((1 - t) * angle) / sine;
        fromB = sign * std::sin(t * angle) / sine;
    }
    return Normalized(fromA * a.w + fromB * b.w, fromA * a.x + fromB * b.x, fromA * a.y + fromB * b.y,
                      fromA * a.z + fromB * b.z);
}

}  // namespace solidar
