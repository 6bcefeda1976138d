#include "host/motion.h"

#include <cmath>

#include "math/angles.h"
#include "model/base_orientation.h"
#include "model/pose_blend.h"
#include "state/global_settings.h"

namespace solidar {

namespace {

// A last step this much past the target (float rounding of the steps before) still lands.
constexpr double HeadingTolerance = 1e-6;

}  // namespace

void TurnToHeading(Solidar &obj, float heading, bool smooth) {
    if (!smooth || !(GlobalSettings.turnSpeed > 0)) {
        obj.model.SetOrientation(0, heading, 0);
        obj.motion.turning = 0;
        return;
    }
    obj.motion.turnTarget = heading;
    obj.motion.turning = 1;
}

void ContinueTurn(Solidar &obj) {
    Motion &m = obj.motion;
    if (!m.turning) return;
    const double current = AnglesFromOrientation(obj.model.modelKind, obj.model.orientation).y;
    const double left = std::remainder(double(m.turnTarget) - current, 2 * Pi);  // -pi to pi
    // A speed set to 0 during a turn ends it.
    const double step = GlobalSettings.turnSpeed > 0 ? GlobalSettings.turnSpeed * DegreesToRadians : 2 * Pi;
    if (std::fabs(left) <= step + HeadingTolerance) {
        obj.model.SetOrientation(0, m.turnTarget, 0);
        m.turning = 0;
    } else {
        obj.model.SetOrientation(0, static_cast<float>(current + std::copysign(step, left)), 0);
    }
    obj.dirty = 1;
}

void PoseAt(Solidar &obj, float frame) {
    if (!obj.model.UpdatePose(obj.currentSlot, frame)) return;
    Motion &m = obj.motion;
    m.posedSlot = obj.currentSlot;
    m.posedFrame = frame;
    m.posedWeight = 1;
}

bool CrossFade(Solidar &obj, bool switched, float frame) {
    Motion &m = obj.motion;
    G3DObject &model = obj.model;
    const bool canFade = GlobalSettings.animationBlend > 0 && model.jointCount > 0 &&
                         obj.scratch.jointCount == model.jointCount && PlayableSlot(model, obj.currentSlot);
    // The fade starts from the pose shown, itself perhaps part of a fade.
    if (switched && canFade && m.posedSlot >= 0 &&
        CapturePose(model, m.posedSlot, m.posedFrame, m.fading ? m.posedWeight : 1, obj.scratch.fadeFrom.get())) {
        m.fading = 1;
        m.fadeFrame = 0;
        m.fadeLength = GlobalSettings.animationBlend;
    }
    if (!m.fading) return false;
    if (++m.fadeFrame >= m.fadeLength) {
        m.fading = 0;
        PoseAt(obj, frame);
        return true;
    }
    const float weight = static_cast<float>(m.fadeFrame) / static_cast<float>(m.fadeLength);
    if (!UpdateBlendedPose(model, obj.currentSlot, frame, obj.scratch.fadeFrom.get(), weight)) {
        m.fading = 0;  // the slot was emptied under the fade
        return false;
    }
    m.posedSlot = obj.currentSlot;
    m.posedFrame = frame;
    m.posedWeight = weight;
    return true;
}

}  // namespace solidar
