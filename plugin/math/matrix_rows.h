// A Matrix3x4 as its three rows of four lanes (math/lanes.h), for the products a pose makes
// per joint. Each lane does the scalar functions' operations in their order, so the results
// are theirs bit for bit.
#pragma once

#include <cstring>

#include "math/lanes.h"
#include "math/matrix3x4.h"

namespace solidar {

struct MatrixRows {
    Lanes row[3];
};

inline MatrixRows RowsOf(const Matrix3x4 &m) {
    MatrixRows rows;
    std::memcpy(rows.row, m.m, sizeof m.m);
    return rows;
}

inline void StoreRows(const MatrixRows &rows, Matrix3x4 &m) { std::memcpy(m.m, rows.row, sizeof m.m); }

// Lane l of v in every lane.
template <int l>
inline Lanes LaneSplat(Lanes v) {
    return __builtin_shufflevector(v, v, l, l, l, l);
}

// Each angle's sine and cosine (std::sin, std::cos), in one place, where the compiler may
// take both from one call.
void SinesCosines(const Vector3 &angles, Vector3 &sines, Vector3 &cosines);

// Rz·Ry·Rx and Ry·Rz·Rx (MatrixRotationZYX, MatrixRotationYZX), no translation: made in
// registers, so that rows read back at once do not wait on stores a float at a time.
inline MatrixRows RowsRotationZYX(const Vector3 &angles) {
    Vector3 s, c;
    SinesCosines(angles, s, c);
    const float sx = s.x, cx = c.x, sy = s.y, cy = c.y, sz = s.z, cz = c.z;
    return MatrixRows{{Lanes{cy * cz, sx * sy * cz - cx * sz, cx * sy * cz + sx * sz, 0},
                       Lanes{cy * sz, sx * sy * sz + cx * cz, cx * sy * sz - sx * cz, 0},
                       Lanes{-sy, sx * cy, cx * cy, 0}}};
}
inline MatrixRows RowsRotationYZX(const Vector3 &angles) {
    Vector3 s, c;
    SinesCosines(angles, s, c);
    const float sx = s.x, cx = c.x, sy = s.y, cy = c.y, sz = s.z, cz = c.z;
    return MatrixRows{{Lanes{cy * cz, sx * sy - cx * cy * sz, cx * sy + sx * cy * sz, 0},
                       Lanes{sz, cx * cz, -sx * cz, 0},
                       Lanes{-sy * cz, sx * cy + cx * sy * sz, cx * cy - sx * sy * sz, 0}}};
}

// rows with its translation set to t.
inline MatrixRows RowsWithTranslation(const MatrixRows &rows, const Vector3 &t) {
    auto with = [](Lanes row, float translation) {
        return __builtin_shufflevector(row, Lanes{translation, translation, translation, translation}, 0, 1, 2, 4);
    };
    return MatrixRows{{with(rows.row[0], t.x), with(rows.row[1], t.y), with(rows.row[2], t.z)}};
}

// t added to rows' translation: -0 to the rest, which keeps them as they are.
inline MatrixRows RowsAddTranslation(const MatrixRows &rows, const Vector3 &t) {
    const float z = -0.0f;
    return MatrixRows{{rows.row[0] + Lanes{z, z, z, t.x}, rows.row[1] + Lanes{z, z, z, t.y},
                       rows.row[2] + Lanes{z, z, z, t.z}}};
}

// MatrixMultiply(a, b). The translation lane adds a's translation; the others add -0, which
// leaves every sum as it is, signed zeros too.
inline MatrixRows RowsProduct(const MatrixRows &a, const MatrixRows &b) {
    MatrixRows out;
    for (int r = 0; r < 3; ++r) {
        const Lanes row = a.row[r];
        const Lanes translation = __builtin_shufflevector(row, Lanes{-0.0f, -0.0f, -0.0f, -0.0f}, 4, 4, 4, 3);
        out.row[r] = LaneSplat<0>(row) * b.row[0] + LaneSplat<1>(row) * b.row[1] + LaneSplat<2>(row) * b.row[2] +
                     translation;
    }
    return out;
}

// MatrixNormalTransform(m): each cofactor row the cross product of the two other rows, zero
// in the translation lane.
inline MatrixRows RowsNormalTransform(const MatrixRows &m) {
    const Lanes zero = {0, 0, 0, 0};
    auto yzx = [&zero](Lanes v) { return __builtin_shufflevector(v, zero, 1, 2, 0, 4); };
    auto zxy = [&zero](Lanes v) { return __builtin_shufflevector(v, zero, 2, 0, 1, 4); };
    auto cross = [&](Lanes u, Lanes v) { return yzx(u) * zxy(v) - zxy(u) * yzx(v); };
    return MatrixRows{{cross(m.row[1], m.row[2]), cross(m.row[2], m.row[0]), cross(m.row[0], m.row[1])}};
}

}  // namespace solidar
