// Cross-fading between two poses of a model: each joint's rotation along the shorter arc,
// its translation and scale in a straight line, then skinned as UpdatePose skins.
#pragma once

#include "math/quaternion.h"
#include "math/vector3.h"
#include "model/g3d_object.h"

namespace solidar {

// One joint's part of a pose, as read from an animation slot's keys at a frame.
struct JointPose {
    Vector3 translation;
    Quaternion rotation;
    Vector3 scale;  // (1, 1, 1) for MS3D models and for slots without scale keys
};

// Reads every joint's pose of slot at frame, as UpdatePose reads its keys, into poses
// (jointCount entries): the pose itself at weight 1, else the cross-fade from what poses
// held to it at that weight. 0 for a bad or empty slot, poses unchanged. Allocates nothing.
int CapturePose(const G3DObject &model, int slot, float frame, float weight, JointPose *poses);

// Poses posedVertices and posedNormals at the cross-fade from poses (weight 0) to slot's
// pose at frame (weight 1); poses is left as it was. 0 for a bad or empty slot, nothing
// changed. Allocates nothing.
int UpdateBlendedPose(G3DObject &model, int slot, float frame, const JointPose *poses, float weight);

}  // namespace solidar
