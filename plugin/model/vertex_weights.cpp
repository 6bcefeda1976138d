/*
 * Turns a vertex's joints and percent weights into one binding: damaged input is rejected first,
 * all-zero weights fall back to the own joint, and otherwise weights are merged per joint and the
 * distinct joints counted.
 */
#include "model/vertex_weights.h"

namespace solidar {

VertexBinding BindVertex(int32_t ownJoint, const int8_t (&joints)[3], const uint8_t (&weights)[3],
                         int32_t jointCount, int32_t &joint, WeightedVertex &blend) {
    const int32_t stored = int32_t(weights[0]) + weights[1] + weights[2];
    if (stored > 100) return VertexBinding::Damaged;
    for (int8_t j : joints)
        if (j != -1 && (j < 0 || j >= jointCount)) return VertexBinding::Damaged;
    const bool ownJointValid = ownJoint >= 0 && ownJoint < jointCount;
    if (stored == 0) {
        // Written even when the result is Unbound, so joint means something only after Rigid.
        joint = ownJoint;
        return ownJointValid ? VertexBinding::Rigid : VertexBinding::Unbound;
    }

    const int32_t places[MaxVertexJoints] = {ownJointValid ? ownJoint : -1, joints[0], joints[1], joints[2]};
    const int32_t percents[MaxVertexJoints] = {weights[0], weights[1], weights[2], 100 - stored};
    int32_t found[MaxVertexJoints], share[MaxVertexJoints];
    int32_t count = 0, total = 0;
    bool named = false;
    for (int k = 0; k < MaxVertexJoints; ++k) {
        if (places[k] < 0) continue;
        // Set before the weight test, so that joints with no weight end as Damaged, not Unbound.
        named = true;
        if (percents[k] == 0) continue;
        total += percents[k];
        int n = 0;
        while (n < count && found[n] != places[k]) ++n;
        // Places 2, 2, -1, 5 with percents 50, 30, 0, 20 give joint 2 a share of 80 and joint 5
        // one of 20.
        if (n == count) found[count] = places[k], share[count++] = 0;
        share[n] += percents[k];
    }
    if (count == 0) return named ? VertexBinding::Damaged : VertexBinding::Unbound;
    if (count == 1) {
        joint = found[0];
        return VertexBinding::Rigid;
    }
    // Spare slots repeat the first joint at weight 0, so every slot holds a valid joint index.
    for (int n = 0; n < MaxVertexJoints; ++n) {
        blend.joints[n] = n < count ? found[n] : found[0];
        blend.weights[n] = n < count ? float(share[n]) / float(total) : 0.0f;
    }
    return VertexBinding::Blended;
}

}  // namespace solidar
