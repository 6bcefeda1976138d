/*
 * Composes and inverts rigid transforms, splits an affine matrix into rotation, translation and
 * one scale, and turns a rotation into joint angles. Split reports through uniform whether the
 * matrix really had that form. EulerZyx expects a pure rotation, such as the one Split returns.
 */
#include "importer/rigid_transform.h"

#include <algorithm>
#include <cmath>

#include "math/angles.h"

namespace solidar_importer {

namespace {

using solidar::Pi;

// Adds whole turns until the angle is within Pi of near: 0.1 with near 6.2 becomes about 6.383.
double Nearest(double angle, double near) {
    return angle + 2 * Pi * std::round((near - angle) / (2 * Pi));
}

// The squared distance, which is enough for comparing candidates.
double Distance(const Vector3 &a, const Vector3 &b) {
    return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z);
}

Vector3 Column(const Matrix3 &m, int c) { return Vector3(m[0][c], m[1][c], m[2][c]); }

}  // namespace

Rigid operator*(const Rigid &a, const Rigid &b) {
    Rigid out;
    out.rotation = a.rotation * b.rotation;
    out.translation = a.rotation * b.translation + a.translation;
    return out;
}

Rigid Inverse(const Rigid &r) {
    Rigid out;
    // The inverse of a rotation is its transpose; this holds only while the matrix carries no
    // scale or shear.
    out.rotation = r.rotation;
    out.rotation.Transpose();
    out.translation = -(out.rotation * r.translation);
    return out;
}

Vector3 Apply(const Rigid &r, const Vector3 &p) { return r.rotation * p + r.translation; }

Matrix4 ToDouble(const aiMatrix4x4 &m) {
    Matrix4 out;
    for (unsigned r = 0; r < 4; ++r)
        for (unsigned c = 0; c < 4; ++c) out[r][c] = m[r][c];
    return out;
}

Vector3 Apply(const Matrix4 &m, const Vector3 &p) { return m * p; }

SplitTransform Split(const Matrix4 &m) {
    SplitTransform out;
    Matrix3 linear(m);
    out.rigid.translation = Vector3(m.a4, m.b4, m.c4);
    double det = linear.Determinant();
    // A uniform scale s multiplies the determinant by s cubed: scale 2 gives 8, and the cube root
    // gives 2 back.
    out.scale = std::cbrt(std::fabs(det));
    // Written as a negation so that NaN is caught too. A flattened matrix keeps its translation
    // with an identity rotation and scale 1.
    if (!(out.scale > 0) || !std::isfinite(out.scale)) {
        out.scale = 1;
        out.uniform = false;
        return out;
    }
    // Gram-Schmidt on the columns, then a check that nothing but the scale was removed.
    Vector3 x = Column(linear, 0), y = Column(linear, 1);
    Vector3 ux = x.NormalizeSafe();
    Vector3 uy = (y - ux * (ux * y)).NormalizeSafe();
    Vector3 uz = ux ^ uy;
    Matrix3 &r = out.rigid.rotation;
    for (int k = 0; k < 3; ++k) {
        r[k][0] = ux[k];
        r[k][1] = uy[k];
        r[k][2] = uz[k];
    }
    double worst = 0;
    for (int row = 0; row < 3; ++row)
        for (int c = 0; c < 3; ++c) worst = std::max(worst, std::fabs(linear[row][c] / out.scale - r[row][c]));
    // The cross product makes r right-handed, so a mirror needs the sign test. A stretch of (1, 1,
    // 2) has scale 1.26; 1 / 1.26 = 0.79 is 0.21 off the rotation's 1, so it is not uniform.
    out.uniform = det > 0 && worst < 1e-3;
    return out;
}

Vector3 EulerZyx(const Matrix3 &r, const Vector3 &near) {
    // Rz Ry Rx has row 2 = (-sin y, sin x cos y, cos x cos y) and column 0 = cos y (cos z, sin z, .).
    double sy = std::clamp(-r[2][0], -1.0, 1.0);
    Vector3 first;
    first.y = std::asin(sy);
    if (std::fabs(sy) < 0.9999999) {
        first.x = std::atan2(r[2][1], r[2][2]);
        first.z = std::atan2(r[1][0], r[0][0]);
    } else {  // x and z turn about the same axis: put it all into z
        first.x = 0;
        // With x = 0, column 1 of Rz Ry is (-sin z, cos z, 0), which gives z even where cos y
        // vanishes.
        first.z = std::atan2(-r[0][1], r[1][1]);
    }
    // The same rotation written the other way. For (0, 0.1, 0) it is about (3.14, 3.04, 3.14), the
    // closer choice when the previous key was near (3.1, 3, 3.1).
    Vector3 second(first.x + Pi, Pi - first.y, first.z + Pi);
    const Vector3 candidates[2] = {first, second};
    Vector3 best;
    double bestDistance = 0;
    for (int i = 0; i < 2; ++i) {
        const Vector3 &c = candidates[i];
        Vector3 unwrapped(Nearest(c.x, near.x), Nearest(c.y, near.y), Nearest(c.z, near.z));
        double d = Distance(unwrapped, near);
        if (i == 0 || d < bestDistance) {
            best = unwrapped;
            bestDistance = d;
        }
    }
    return best;
}

}  // namespace solidar_importer
