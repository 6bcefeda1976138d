// Placeholder until the math lands.
#include "math/matrix3x4.h"

namespace solidar {

void MatrixCopy(Matrix3x4 &dst, const Matrix3x4 &src) { dst = src; }
Matrix3x4 &MatrixTranslation(Matrix3x4 &m, const Vector3 &v) {
    m = Matrix3x4{{1, 0, 0, v.x, 0, 1, 0, v.y, 0, 0, 1, v.z}};
    return m;
}

}  // namespace solidar
