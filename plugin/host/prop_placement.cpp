/*
 * Chains model matrix, joint hold and the prop's own offset into one matrix, then splits it into
 * the angles, single scale and position that the prop's model stores. PropShown reads the scale
 * left here, so placement has to come first.
 */
#include "host/prop_placement.h"

#include <cmath>

#include "render/render_pipeline.h"

namespace solidar {

namespace {

float Determinant(const Matrix3x4 &m) {
    return m.m[0] * (m.m[5] * m.m[10] - m.m[6] * m.m[9]) - m.m[1] * (m.m[4] * m.m[10] - m.m[6] * m.m[8]) +
           m.m[2] * (m.m[4] * m.m[9] - m.m[5] * m.m[8]);
}

}  // namespace

void PlaceProps(Solidar &obj, const Matrix3x4 &viewMatrix) {
    UpdateTransforms(obj.model, viewMatrix);
    for (HeldProp &held : obj.props) {
        if (!held.prop) continue;
        Matrix3x4 hold, local, inModel, placed;
        JointHoldMatrix(obj.model, held.joint, hold);
        MatrixRotationXYZ(local, held.rotation);
        MatrixScaleLinear(local, held.scale);
        local[3] = held.offset.x;
        local[7] = held.offset.y;
        local[11] = held.offset.z;
        MatrixMultiply(hold, local, inModel);
        MatrixMultiply(obj.model.modelMatrix, inModel, placed);
        // A turn times one scale, unless a joint stretches: then the nearest such.
        G3DObject &prop = held.prop->model;
        const float determinant = Determinant(placed);
        // Written as a negated test so that NaN fails too. Scale 0 is the mark by which PropShown
        // leaves the prop out.
        if (!(determinant > 0) || !std::isfinite(determinant)) {
            prop.scale = 0;
            continue;
        }
        // A scale s multiplies the determinant by s cubed: 8 gives 2, and halving the linear part
        // leaves a turn.
        const float scale = std::cbrt(determinant);
        Matrix3x4 turn = placed;
        MatrixScaleLinear(turn, 1 / scale);
        prop.orientation = MatrixAnglesXYZ(turn);
        prop.scale = scale;
        prop.position = Vector3{placed[3], placed[7], placed[11]};
    }
}

bool PropShown(const HeldProp &held) { return held.prop && held.prop->model.scale > 0; }

}  // namespace solidar
