// Double-precision transforms of the import: assimp's affine node matrices split into the
// rotation, translation and uniform scale that MilkShape joints can hold.
#pragma once

#include <assimp/types.h>  // the vector and matrix templates with their operators

namespace solidar_importer {

using Matrix4 = aiMatrix4x4t<double>;
using Matrix3 = aiMatrix3x3t<double>;
using Vector3 = aiVector3t<double>;

struct Rigid {
    Matrix3 rotation;  // identity by default
    Vector3 translation;
};

Rigid operator*(const Rigid &a, const Rigid &b);  // b first
Rigid Inverse(const Rigid &r);
Vector3 Apply(const Rigid &r, const Vector3 &p);

Matrix4 ToDouble(const aiMatrix4x4 &m);
Vector3 Apply(const Matrix4 &m, const Vector3 &p);

// m = its rigid part with its linear part scaled by scale. uniform is false when the linear
// part is not one scale times a rotation (a stretch, a shear or a mirror); rigid then holds
// the nearest rotation.
struct SplitTransform {
    Rigid rigid;
    double scale = 1;
    bool uniform = true;
};
SplitTransform Split(const Matrix4 &m);

// The angles (x, y, z) with rotation = Rz(z) Ry(y) Rx(x), the order MilkShape joints use,
// chosen among the equivalent triples as the one nearest to near (so that angles
// interpolated between neighbouring keys do not swing round).
Vector3 EulerZyx(const Matrix3 &rotation, const Vector3 &near);

}  // namespace solidar_importer
