/*
 * Poses a model's joints from animation keys and moves its vertices and normals with them.
 * SetupJoints comes first: it lists each joint's vertices, puts an MS3D mesh into joint space and
 * packs it into blocks of four. UpdatePose and UpdateBlendedPose then sample a slot, write each
 * joint's absoluteMatrix and skin from it into posedVertices and posedNormals, leaving the rest
 * data alone. Vertices in a joint's list go through the blocks, weighted ones through skinColumns
 * once all joints are posed. While the simplified mesh is shown, partlyPosed records that the
 * other vertices still wait for PoseLeftOutVertices.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "math/lanes.h"
#include "math/matrix_rows.h"
#include "model/model_build.h"
#include "model/pose_blend.h"

namespace solidar {

namespace {

// Where a frame falls among a slot's keys: the same for every track of the slot, so found
// once a pose.
struct KeyPlace {
    int32_t key;   // the key read as it is, or the later of the two mixed
    float weight;  // the later key's share when between is set
    bool between;
};

// Key n holds frame n, and frames outside the keys take the first or last one. With 10 keys, frame
// 2.25 has ceiling 3 and weight 2.25 + 1 - 3 = 0.25, a quarter of the way from key 2 to key 3;
// frame 3 gives key 3 at weight 1; frame 9.2 has ceiling 10, past 9, and reads key 9 alone.
KeyPlace PlaceFrame(int32_t frameCount, float frame) {
    const float ceiling = std::ceil(frame);
    if (!(ceiling > 0)) return KeyPlace{0, 0, false};  // also a NaN frame
    // Compared as doubles, which hold every int32_t exactly; the test also keeps the conversion to
    // int32_t below within range.
    if (double(ceiling) > double(frameCount - 1)) return KeyPlace{frameCount - 1, 0, false};
    const int32_t n = int32_t(ceiling);
    return KeyPlace{n, frame + 1 - float(n), true};
}

Vector3 SampleKeys(const AnimationKey *keys, const KeyPlace &place) {
    // Without this return a place at key 0 would read keys[-1] below.
    if (!place.between) return keys[place.key].value;
    const float t = place.weight;
    const Vector3 &a = keys[place.key - 1].value;
    const Vector3 &b = keys[place.key].value;
    return Vector3{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)};
}

void SetTranslation(Matrix3x4 &m, const Vector3 &t) {
    m.m[3] = t.x;
    m.m[7] = t.y;
    m.m[11] = t.z;
}

// The inverse of a rotation with a translation: Lᵀ, −Lᵀ·t.
void RigidInverse(const Matrix3x4 &m, Matrix3x4 &out) {
    // The transpose undoes L only while L is a pure rotation, so a matrix with scale in it must
    // not come here.
    Vector3 t;
    MatrixInverseRotatePoint(m, Vector3{m.m[3], m.m[7], m.m[11]}, t);
    out = Matrix3x4{{m.m[0], m.m[4], m.m[8], -t.x,  //
                     m.m[1], m.m[5], m.m[9], -t.y,  //
                     m.m[2], m.m[6], m.m[10], -t.z}};
}

// An MS3D model's bound vertices and normals into their joints' spaces at rest.
void MoveIntoJointSpace(G3DObject &model) {
    // The bind matrices in model space, built down the tree: bind[parent] is read while its child
    // is built, so a parent must have a lower index than its children.
    std::vector<Matrix3x4> bind(model.jointCount);
    for (int32_t j = 0; j < model.jointCount; ++j) {
        Joint &joint = model.joints[j];
        MatrixRotationZYX(joint.localMatrix, joint.rotation);
        SetTranslation(joint.localMatrix, joint.position);
        if (joint.parent == -1)
            MatrixCopy(bind[j], joint.localMatrix);
        else
            MatrixMultiply(bind[joint.parent], joint.localMatrix, bind[j]);
        // Weighted vertices need this inverse: they stay in model space and are taken into the
        // joint's space at each pose.
        RigidInverse(bind[j], joint.inverseBindMatrix);
        MatrixCopy(joint.absoluteMatrix, bind[j]);
        for (int32_t n = 0; n < joint.vertexCount; ++n) {
            int32_t v = joint.vertexIndices[n];
            // Changed in place, so a second run over the same vertices would move them twice.
            // Posing with absoluteMatrix equal to the bind matrix brings them back to where they
            // were in the model.
            MatrixInverseTransformPoint(bind[j], model.vertices[v], model.vertices[v]);
            MatrixInverseRotatePoint(bind[j], model.normals[v], model.normals[v]);
        }
    }
}

}  // namespace

// A vertex whose bone index is outside the joints enters no joint's list, so only an entry in
// weighted can move it. The steps depend on their order: the lists are needed to move vertices
// into joint space, and the blocks copy the vertices as moved.
void SetupJoints(G3DObject &model, const int32_t *boneIndices, const WeightedVertex *weighted,
                 int32_t weightedCount) {
    for (int32_t j = 0; j < model.jointCount; ++j) model.joints[j].vertexCount = 0;
    for (int32_t v = 0; v < model.vertexCount; ++v)
        if (boneIndices[v] >= 0 && boneIndices[v] < model.jointCount) ++model.joints[boneIndices[v]].vertexCount;
    for (int32_t j = 0; j < model.jointCount; ++j) {
        Joint &joint = model.joints[j];
        joint.vertexIndices.reset(joint.vertexCount > 0 ? new int32_t[joint.vertexCount] : nullptr);
        // Back to zero to serve as the write position while the list is filled; it ends at the
        // same count again.
        joint.vertexCount = 0;
    }
    for (int32_t v = 0; v < model.vertexCount; ++v)
        if (boneIndices[v] >= 0 && boneIndices[v] < model.jointCount) {
            Joint &joint = model.joints[boneIndices[v]];
            joint.vertexIndices[joint.vertexCount++] = v;
        }

    model.weightedVertexCount = weightedCount;
    model.weightedVertices.reset(weightedCount > 0 ? new WeightedVertex[weightedCount] : nullptr);
    std::copy_n(weighted, weightedCount, model.weightedVertices.get());
    model.skinColumns.reset(weightedCount > 0 ? new SkinColumns[model.jointCount] : nullptr);

    if (model.modelKind == EmdModel) {
        for (int32_t j = 0; j < model.jointCount; ++j) {
            // For an EMD model localMatrix only takes the joint's position away, so that PoseJoint
            // turns and scales about it. The vertices stay in model space, hence the identity as
            // inverse bind.
            MatrixInverseTranslation(model.joints[j].localMatrix, model.joints[j].position);
            MatrixIdentity(model.joints[j].inverseBindMatrix);
            MatrixIdentity(model.joints[j].absoluteMatrix);
        }
    } else {
        MoveIntoJointSpace(model);
    }
    ArrangeSkinBlocks(model);
}

// Orders each joint's blocks so that those of the simplified mesh's vertices come first, and the
// weighted vertices likewise: a partial pose is then a shorter range, with no test per vertex. The
// blocks hold copies, so this must run again after vertices, normals or the simplified mesh's
// vertex list change, and the model must then be posed anew.
void ArrangeSkinBlocks(G3DObject &model) {
    std::vector<uint8_t> used(size_t(model.vertexCount), 0);
    for (int32_t n = 0; n < model.simplifiedVertexCount; ++n) used[size_t(model.simplifiedVertices[n])] = 1;
    // Rounds up to whole blocks. The two parts are rounded apart so that no block mixes them: 10
    // vertices of which 5 are used take 2 + 2 = 4 blocks, not 3.
    auto blocks = [](int32_t vertices) { return (vertices + 3) / 4; };
    model.skinBlockCount = 0;
    for (int32_t j = 0; j < model.jointCount; ++j) {
        Joint &joint = model.joints[j];
        int32_t usedCount = 0;
        for (int32_t n = 0; n < joint.vertexCount; ++n) usedCount += used[size_t(joint.vertexIndices[n])];
        joint.firstBlock = model.skinBlockCount;
        joint.simplifiedBlockCount = blocks(usedCount);
        joint.blockCount = joint.simplifiedBlockCount + blocks(joint.vertexCount - usedCount);
        model.skinBlockCount += joint.blockCount;
    }
    model.skinBlocks.reset(model.skinBlockCount > 0 ? new SkinBlock[model.skinBlockCount] : nullptr);
    std::vector<int32_t> order;
    for (int32_t j = 0; j < model.jointCount; ++j) {
        const Joint &joint = model.joints[j];
        SkinBlock *block = model.skinBlocks.get() + joint.firstBlock;
        for (const bool usedPart : {true, false}) {
            order.clear();
            for (int32_t n = 0; n < joint.vertexCount; ++n)
                if ((used[size_t(joint.vertexIndices[n])] != 0) == usedPart) order.push_back(joint.vertexIndices[n]);
            for (size_t first = 0; first < order.size(); first += 4, ++block)
                for (size_t l = 0; l < 4; ++l) {
                    // A short last block repeats its last vertex: of 5 vertices the second block
                    // holds number 4 in all four lanes. Skinning then writes the same result four
                    // times, which does no harm and needs no lane count.
                    const int32_t v = order[std::min(first + l, order.size() - 1)];
                    const Vector3 &p = model.vertices[v], &q = model.normals[v];
                    block->x[l] = p.x, block->y[l] = p.y, block->z[l] = p.z;
                    block->normalX[l] = q.x, block->normalY[l] = q.y, block->normalZ[l] = q.z;
                    block->vertex[l] = v;
                }
        }
    }
    WeightedVertex *weighted = model.weightedVertices.get();
    // Each entry carries its own vertex number, so the entries can change places freely.
    model.simplifiedWeightedCount = int32_t(
        std::stable_partition(weighted, weighted + model.weightedVertexCount,
                              [&used](const WeightedVertex &w) { return used[size_t(w.vertex)] != 0; }) -
        weighted);
}

namespace {

// The vertices of count blocks moved by transform and their normals turned by
// normalTransform and made unit length, a vertex a lane.
void SkinBlocks(const MatrixRows &transform, const MatrixRows &normalTransform, const SkinBlock *blocks,
                int32_t count, G3DObject &model) {
    // Each matrix entry is spread over all four lanes, so one expression works on four vertices.
    // The entries r[3], r[7] and r[11] are neither set nor read, since a translation does not act
    // on normals.
    Lanes m[12], r[12];
    for (int row = 0; row < 3; ++row) {
        m[4 * row] = LaneSplat<0>(transform.row[row]), r[4 * row] = LaneSplat<0>(normalTransform.row[row]);
        m[4 * row + 1] = LaneSplat<1>(transform.row[row]), r[4 * row + 1] = LaneSplat<1>(normalTransform.row[row]);
        m[4 * row + 2] = LaneSplat<2>(transform.row[row]), r[4 * row + 2] = LaneSplat<2>(normalTransform.row[row]);
        m[4 * row + 3] = LaneSplat<3>(transform.row[row]);
    }
    Vector3 *posedVertices = model.posedVertices.get(), *posedNormals = model.posedNormals.get();
    for (const SkinBlock *b = blocks; b != blocks + count; ++b) {
        const Lanes px = LoadLanes(b->x), py = LoadLanes(b->y), pz = LoadLanes(b->z);
        const Lanes qx = LoadLanes(b->normalX), qy = LoadLanes(b->normalY), qz = LoadLanes(b->normalZ);
        const Lanes x = m[0] * px + m[1] * py + m[2] * pz + m[3];
        const Lanes y = m[4] * px + m[5] * py + m[6] * pz + m[7];
        const Lanes z = m[8] * px + m[9] * py + m[10] * pz + m[11];
        const Lanes ax = r[0] * qx + r[1] * qy + r[2] * qz;
        const Lanes ay = r[4] * qx + r[5] * qy + r[6] * qz;
        const Lanes az = r[8] * qx + r[9] * qy + r[10] * qz;
        const Lanes squared = ax * ax + ay * ay + az * az;
        // A zero normal stays as it is, as Vector3Normalize leaves it: it is divided by 1.
        const Lanes length = squared == 0.0f ? Lanes{1, 1, 1, 1} : LanesSquareRoot(squared);
        const Lanes inverse = 1.0f / length;
        const Lanes nx = ax * inverse, ny = ay * inverse, nz = az * inverse;
        for (int l = 0; l < 4; ++l) {
            posedVertices[b->vertex[l]] = Vector3{x[l], y[l], z[l]};
            posedNormals[b->vertex[l]] = Vector3{nx[l], ny[l], nz[l]};
        }
    }
}

// Each joint's map from model space (its pose after its inverse bind) as columns.
void FillSkinColumns(G3DObject &model) {
    for (int32_t j = 0; j < model.jointCount; ++j) {
        const Joint &joint = model.joints[j];
        Matrix3x4 skin, normal;
        // Right to left: from model space into the joint's space at rest, then out to where the
        // pose puts it. For a joint in its bind pose the two cancel and the vertex stays put.
        MatrixMultiply(joint.absoluteMatrix, joint.inverseBindMatrix, skin);
        MatrixNormalTransform(skin, normal);
        SkinColumns &c = model.skinColumns[j];
        for (int k = 0; k < 4; ++k) {
            const float point[4] = {skin.m[k], skin.m[4 + k], skin.m[8 + k], 0};
            std::memcpy(c.point[k], point, sizeof point);
        }
        for (int k = 0; k < 3; ++k) {
            const float turn[4] = {normal.m[k], normal.m[4 + k], normal.m[8 + k], 0};
            std::memcpy(c.normal[k], turn, sizeof turn);
        }
    }
}

// Weighted vertices first to end (of weightedVertices) moved by the weighted sum of their
// joints' maps (skinColumns), and their normals turned by the weighted sum of the joints'
// normal maps and made unit length; a column a lane.
void SkinWeightedVertices(G3DObject &model, int32_t first, int32_t end) {
    // Reads skinColumns as FillSkinColumns last left them, so that must have run since the joints
    // were last posed.
    const SkinColumns *columns = model.skinColumns.get();
    const Vector3 *vertices = model.vertices.get(), *normals = model.normals.get();
    Vector3 *posedVertices = model.posedVertices.get(), *posedNormals = model.posedNormals.get();
    const WeightedVertex *weighted = model.weightedVertices.get();
    for (int32_t n = first; n < end; ++n) {
        const WeightedVertex &w = weighted[n];
        Lanes p0 = {0, 0, 0, 0}, p1 = p0, p2 = p0, p3 = p0, q0 = p0, q1 = p0, q2 = p0;
        // All MaxVertexJoints entries are read, so an unused one needs a valid joint index and
        // weight 0. The weights are not normalised here: a sum of 0.5 would halve the vertex's
        // position, though its normal still comes out at unit length.
        for (int k = 0; k < MaxVertexJoints; ++k) {
            const SkinColumns &c = columns[w.joints[k]];
            const float weight = w.weights[k];
            p0 += weight * LoadLanes(c.point[0]);
            p1 += weight * LoadLanes(c.point[1]);
            p2 += weight * LoadLanes(c.point[2]);
            p3 += weight * LoadLanes(c.point[3]);
            q0 += weight * LoadLanes(c.normal[0]);
            q1 += weight * LoadLanes(c.normal[1]);
            q2 += weight * LoadLanes(c.normal[2]);
        }
        const Vector3 &p = vertices[w.vertex], &q = normals[w.vertex];
        // With weights 0.75 and 0.25 on joints that shift x by 4 and by 0, p3.x is 3, and a vertex
        // at x = 1 lands at 4.
        const Lanes point = p0 * p.x + p1 * p.y + p2 * p.z + p3;
        const Lanes normal = q0 * q.x + q1 * q.y + q2 * q.z;
        const float squared = normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2];
        const float inverse = 1.0f / (squared == 0.0f ? 1.0f : std::sqrt(squared));
        posedVertices[w.vertex] = Vector3{point[0], point[1], point[2]};
        posedNormals[w.vertex] = Vector3{normal[0] * inverse, normal[1] * inverse, normal[2] * inverse};
    }
}

// The joint's vertices of its blocks first to end, where its pose (its absoluteMatrix as
// rows) puts them. Unit normals whatever the joint's scale: their length would be taken for
// light.
void SkinJoint(G3DObject &model, const Joint &joint, const MatrixRows &pose, int32_t first, int32_t end) {
    SkinBlocks(pose, RowsNormalTransform(pose), model.skinBlocks.get() + joint.firstBlock + first, end - first,
               model);
}

// While the simplified mesh is shown a pose moves only the vertices it uses: the rest are
// posed once the full mesh is shown again (PoseLeftOutVertices).
bool PosesSimplifiedOnly(const G3DObject &model) { return model.simplifiedShown != 0; }

// The joint's transform from its key values (rotation as a matrix, the translation and, for
// an EMD model, the scale), composed down the tree, and its vertices skinned.
void PoseJoint(G3DObject &model, int32_t i, const MatrixRows &rotation, const Vector3 &t, const Vector3 &s) {
    // The parent's absoluteMatrix must already be this pose's, so callers go through the joints in
    // ascending order with parents first; otherwise a child would follow its parent's previous
    // pose.
    Joint &joint = model.joints[i];
    MatrixRows pose;
    if (model.modelKind == EmdModel) {
        // A vertex has the joint's position taken away, is turned, moved by t, scaled and put
        // back. For position x = 10, t.x = 1, s.x = 2 and no turn, x = 12 becomes 2, 3, 6 and at
        // last 16: the scale acts on the key's translation too.
        const MatrixRows a = RowsAddTranslation(RowsProduct(rotation, RowsOf(joint.localMatrix)), t);
        const MatrixRows scaling = {{Lanes{s.x, 0, 0, 0}, Lanes{0, s.y, 0, 0}, Lanes{0, 0, s.z, 0}}};
        pose = RowsAddTranslation(RowsProduct(scaling, a), joint.position);
        if (joint.parent >= 0) pose = RowsProduct(RowsOf(model.joints[joint.parent].absoluteMatrix), pose);
    } else {
        pose = RowsProduct(RowsOf(joint.localMatrix), RowsWithTranslation(rotation, t));
        if (joint.parent != -1) pose = RowsProduct(RowsOf(model.joints[joint.parent].absoluteMatrix), pose);
    }
    StoreRows(pose, joint.absoluteMatrix);
    SkinJoint(model, joint, pose, 0, PosesSimplifiedOnly(model) ? joint.simplifiedBlockCount : joint.blockCount);
}

// After every joint is posed: the weighted vertices, and which vertices the pose moved.
void FinishPose(G3DObject &model) {
    // Set before the early return, because the joints' blocks were posed only in part even when
    // there are no weighted vertices.
    model.partlyPosed = PosesSimplifiedOnly(model) ? 1 : 0;
    // Without weighted vertices skinColumns is null, so it must not be filled.
    if (model.weightedVertexCount == 0) return;
    FillSkinColumns(model);
    SkinWeightedVertices(model, 0, model.partlyPosed ? model.simplifiedWeightedCount : model.weightedVertexCount);
}

// Each model kind turns its joints in its own order of axes.
MatrixRows KeyRotation(const G3DObject &model, const Vector3 &r) {
    return model.modelKind == EmdModel ? RowsRotationYZX(r) : RowsRotationZYX(r);
}

// Joint i's key values of a playable slot at place.
void SampleJoint(const G3DObject &model, const AnimationSlot &animation, int32_t i, const KeyPlace &place,
                 Vector3 &t, Vector3 &r, Vector3 &s) {
    const JointTrack &track = animation.tracks[i];
    // Translation and rotation keys are read unchecked, so a playable slot must have both for each
    // joint; only scale keys may be absent, which means a scale of 1.
    t = SampleKeys(track.translationKeys.get(), place);
    r = SampleKeys(track.rotationKeys.get(), place);
    s = model.modelKind == EmdModel && track.scaleKeys != nullptr
            ? SampleKeys(track.scaleKeys.get(), place)
            : Vector3{1, 1, 1};
}

Vector3 Mix(const Vector3 &a, const Vector3 &b, float weight) {
    return Vector3{a.x + weight * (b.x - a.x), a.y + weight * (b.y - a.y), a.z + weight * (b.z - a.z)};
}

// Joint i's pose of a playable slot at frame, faded in from pose at weight.
JointPose FadeToward(const G3DObject &model, const AnimationSlot &animation, int32_t i, const KeyPlace &place,
                     const JointPose &pose, float weight) {
    Vector3 t, r, s;
    SampleJoint(model, animation, i, place, t, r, s);
    Matrix3x4 rotation;
    // The angles go through a matrix so that each kind's order of axes is settled before the
    // quaternion is made; the fade then mixes whole rotations rather than single angles.
    StoreRows(KeyRotation(model, r), rotation);
    const Quaternion q = QuaternionFromMatrix(rotation);
    // From weight 1 up, or for a NaN, pose is not read at all, so a first capture at weight 1 may
    // start from an unfilled array.
    if (!(weight < 1)) return JointPose{t, q, s};
    return JointPose{Mix(pose.translation, t, weight), QuaternionSlerp(pose.rotation, q, weight),
                     Mix(pose.scale, s, weight)};
}

}  // namespace

// At rest both kinds give a plain shift to the joint's place, with no turn. An EMD joint's
// absoluteMatrix acts on model space, so its position is put in; an MS3D joint's contains its bind
// rotation, which the rotation part of the inverse bind takes out.
void JointHoldMatrix(const G3DObject &model, int32_t joint, Matrix3x4 &out) {
    const Joint &j = model.joints[joint];
    Matrix3x4 rest;
    if (model.modelKind == EmdModel) {
        MatrixTranslation(rest, j.position);
    } else {
        rest = j.inverseBindMatrix;
        SetTranslation(rest, Vector3{0, 0, 0});
    }
    MatrixMultiply(j.absoluteMatrix, rest, out);
}

// Works from the absoluteMatrix and skinColumns of the last pose, without sampling keys again, so
// the late vertices match those already posed. With partlyPosed clear it does nothing, so a
// repeated call costs nothing.
void PoseLeftOutVertices(G3DObject &model) {
    if (!model.partlyPosed) return;
    for (int32_t j = 0; j < model.jointCount; ++j) {
        const Joint &joint = model.joints[j];
        SkinJoint(model, joint, RowsOf(joint.absoluteMatrix), joint.simplifiedBlockCount, joint.blockCount);
    }
    SkinWeightedVertices(model, model.simplifiedWeightedCount, model.weightedVertexCount);
    model.partlyPosed = 0;
}

// MaxAnimationSlot is itself a valid slot. The range is tested before the slot is read, and a
// frameCount of 0 marks an empty one.
bool PlayableSlot(const G3DObject &model, int slot) {
    return slot >= 0 && slot <= MaxAnimationSlot && model.animations[slot].frameCount != 0;
}

// Returns 0 and leaves the last pose as it was when the slot cannot be played, 1 once the model is
// posed.
int G3DObject::UpdatePose(int slot, float frame) {
    if (!PlayableSlot(*this, slot)) return 0;
    const AnimationSlot &animation = animations[slot];
    const KeyPlace place = PlaceFrame(animation.frameCount, frame);
    for (int32_t i = 0; i < jointCount; ++i) {
        Vector3 t, r, s;
        SampleJoint(*this, animation, i, place, t, r, s);
        PoseJoint(*this, i, KeyRotation(*this, r), t, s);
    }
    FinishPose(*this);
    return 1;
}

// Changes poses, which needs jointCount entries, and not the model. If a fade is broken off at
// weight 0.4, capturing with that same slot, frame and weight stores the mixture being shown, and
// the next fade can start from it without a jump.
int CapturePose(const G3DObject &model, int slot, float frame, float weight, JointPose *poses) {
    if (!PlayableSlot(model, slot)) return 0;
    const AnimationSlot &animation = model.animations[slot];
    const KeyPlace place = PlaceFrame(animation.frameCount, frame);
    for (int32_t i = 0; i < model.jointCount; ++i)
        poses[i] = FadeToward(model, animation, i, place, poses[i], weight);
    return 1;
}

// Leaves poses as they are, so a fade calls this again and again with a growing weight: 0 gives
// the captured pose, 1 the slot's own.
int UpdateBlendedPose(G3DObject &model, int slot, float frame, const JointPose *poses, float weight) {
    if (!PlayableSlot(model, slot)) return 0;
    const AnimationSlot &animation = model.animations[slot];
    const KeyPlace place = PlaceFrame(animation.frameCount, frame);
    for (int32_t i = 0; i < model.jointCount; ++i) {
        const JointPose pose = FadeToward(model, animation, i, place, poses[i], weight);
        Matrix3x4 rotation;
        MatrixRotationQuaternion(rotation, pose.rotation);
        PoseJoint(model, i, RowsOf(rotation), pose.translation, pose.scale);
    }
    FinishPose(model);
    return 1;
}

}  // namespace solidar
