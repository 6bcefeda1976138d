#include <cmath>
#include <vector>

#include "model/model_build.h"

namespace solidar {

namespace {

// Key value at a fractional frame; n = ceil(frame) decided by the caller.
Vector3 SampleKeys(const AnimationKey *keys, int32_t frameCount, float frame, float ceiling) {
    if (!(ceiling > 0)) return keys[0].value;  // also a NaN frame
    if (double(ceiling) > double(frameCount - 1)) return keys[frameCount - 1].value;
    int32_t n = int32_t(ceiling);
    float t = frame + 1 - float(n);
    const Vector3 &a = keys[n - 1].value;
    const Vector3 &b = keys[n].value;
    return Vector3{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)};
}

void SetTranslation(Matrix3x4 &m, const Vector3 &t) {
    m.m[3] = t.x;
    m.m[7] = t.y;
    m.m[11] = t.z;
}

}  // namespace

void SetupJoints(G3DObject &model, const int32_t *boneIndices) {
    for (int32_t j = 0; j < model.jointCount; ++j) model.joints[j].vertexCount = 0;
    for (int32_t v = 0; v < model.vertexCount; ++v)
        if (boneIndices[v] >= 0 && boneIndices[v] < model.jointCount) ++model.joints[boneIndices[v]].vertexCount;
    for (int32_t j = 0; j < model.jointCount; ++j) {
        Joint &joint = model.joints[j];
        joint.vertexIndices.reset(joint.vertexCount > 0 ? new int32_t[joint.vertexCount] : nullptr);
        joint.vertexCount = 0;
    }
    for (int32_t v = 0; v < model.vertexCount; ++v)
        if (boneIndices[v] >= 0 && boneIndices[v] < model.jointCount) {
            Joint &joint = model.joints[boneIndices[v]];
            joint.vertexIndices[joint.vertexCount++] = v;
        }

    if (model.modelKind == EmdModel) {
        for (int32_t j = 0; j < model.jointCount; ++j)
            MatrixInverseTranslation(model.joints[j].localMatrix, model.joints[j].position);
        return;
    }
    std::vector<Matrix3x4> bind(model.jointCount);
    for (int32_t j = 0; j < model.jointCount; ++j) {
        Joint &joint = model.joints[j];
        MatrixRotationZYX(joint.localMatrix, joint.rotation);
        SetTranslation(joint.localMatrix, joint.position);
        if (joint.parent == -1)
            MatrixCopy(bind[j], joint.localMatrix);
        else
            MatrixMultiply(bind[joint.parent], joint.localMatrix, bind[j]);
        for (int32_t n = 0; n < joint.vertexCount; ++n) {
            int32_t v = joint.vertexIndices[n];
            MatrixInverseTransformPoint(bind[j], model.vertices[v], model.vertices[v]);
            MatrixInverseRotatePoint(bind[j], model.normals[v], model.normals[v]);
        }
    }
}

int G3DObject::UpdatePose(int slot, float frame) {
    if (slot < 0 || slot > MaxAnimationSlot || animations[slot].frameCount == 0) return 0;
    const AnimationSlot &animation = animations[slot];
    const int32_t frameCount = animation.frameCount;
    const float ceiling = std::ceil(frame);
    for (int32_t i = 0; i < jointCount; ++i) {
        Joint &joint = joints[i];
        const JointTrack &track = animation.tracks[i];
        Vector3 t = SampleKeys(track.translationKeys.get(), frameCount, frame, ceiling);
        Vector3 r = SampleKeys(track.rotationKeys.get(), frameCount, frame, ceiling);
        if (modelKind == EmdModel) {
            Vector3 s = track.scaleKeys != nullptr
                            ? SampleKeys(track.scaleKeys.get(), frameCount, frame, ceiling)
                            : Vector3{1, 1, 1};
            Matrix3x4 rotation, a, scaling;
            MatrixRotationYZX(rotation, r);
            MatrixMultiply(rotation, joint.localMatrix, a);
            a.m[3] += t.x;
            a.m[7] += t.y;
            a.m[11] += t.z;
            MatrixScaling(scaling, s);
            MatrixMultiply(scaling, a, joint.absoluteMatrix);
            joint.absoluteMatrix.m[3] += joint.position.x;
            joint.absoluteMatrix.m[7] += joint.position.y;
            joint.absoluteMatrix.m[11] += joint.position.z;
            if (joint.parent >= 0)
                MatrixMultiplySafe(joints[joint.parent].absoluteMatrix, joint.absoluteMatrix,
                                   joint.absoluteMatrix);
        } else {
            Matrix3x4 key, out;
            MatrixRotationZYX(key, r);
            SetTranslation(key, t);
            MatrixMultiply(joint.localMatrix, key, out);
            if (joint.parent == -1)
                MatrixCopy(joint.absoluteMatrix, out);
            else
                MatrixMultiply(joints[joint.parent].absoluteMatrix, out, joint.absoluteMatrix);
        }
        // Unit normals whatever the joint's scale: their length would be taken for light.
        // Both matrices are copies the stores into the posed arrays cannot alias, so they
        // stay in registers.
        const Matrix3x4 m = joint.absoluteMatrix;
        Matrix3x4 normalMatrix;
        MatrixNormalTransform(m, normalMatrix);
        const int32_t *bound = joint.vertexIndices.get();
        for (int32_t n = 0; n < joint.vertexCount; ++n) {
            const int32_t v = bound[n];
            MatrixTransformPoint(m, vertices[v], posedVertices[v]);
            MatrixRotatePoint(normalMatrix, normals[v], posedNormals[v]);
            Vector3Normalize(posedNormals[v]);
        }
    }
    return 1;
}

}  // namespace solidar
