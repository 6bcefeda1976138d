// .esq skeletons and animation sequences (layout in formats/esq_format.h).
#include <utility>
#include <vector>

#include "formats/esq_format.h"
#include "model/model_build.h"
#include "model/value_bounds.h"

namespace solidar {

// Fills a local array and gives it to model only when every joint has passed, so a damaged file
// leaves model's joints untouched.
SkeletonRead ReadEsqSkeleton(ByteCursor &in, G3DObject &model) {
    if (!in.Expect(EsqMagic)) return SkeletonRead::BadVersion;
    int16_t count;
    if (!in.ReadI16(count) || count < 0 || !in.Fits(size_t(count), EsqJointRecord))
        return SkeletonRead::Damaged;
    std::unique_ptr<Joint[]> joints(new Joint[count]);
    for (int32_t j = 0; j < count; ++j) {
        Joint &joint = joints[j];
        int16_t parent = 0;
        in.ReadVector3(joint.position);
        in.ReadI16(parent);
        // A parent must come first: the pose composes each joint after its parent.
        if (parent >= j || !SaneVector(joint.position)) return SkeletonRead::Damaged;
        joint.rotation = Vector3{0, 0, 0};
        // The check above lets joint 3 have parent 0 to 2 or a negative one; joint 0 is therefore
        // always a root.
        joint.parent = parent;  // any negative value is a root
    }
    model.joints = std::move(joints);
    model.jointCount = count;
    return SkeletonRead::Ok;
}

// Replaces one slot with the frames startFrame to endFrame of the file, both included. The new
// tracks are built in fresh and moved in last, so a damaged file or a shortage of memory keeps the
// slot's old animation.
int G3DObject::LoadESQ(int slot, int startFrame, int endFrame, const char *path) {
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(path, EsqMaxBytes, bytes)) {
        SetErrorMessage("G3DObject::LoadAnimation - Unable to open file: %s", path);
        return 0;
    }
    ByteCursor in(bytes);
    if (!in.Expect(EsqMagic)) {
        SetErrorMessage("G3DObject::LoadAnimation - Bad version file: %s", path);
        return 0;
    }
    // This also keeps the frame count below from overflowing an int, as 0 to INT_MAX would.
    if (endFrame >= EsqFrames) {
        SetErrorMessage("G3DObject::LoadAnimation - Frame numbers must be at most %d: %s",
                        EsqFrames - 1, path);
        return 0;
    }
    // The frame blocks follow the file's own joint table; a file with fewer joints than
    // the model cannot animate it.
    int16_t fileJoints;
    if (!in.ReadI16(fileJoints) || fileJoints < jointCount ||
        !in.Skip(size_t(fileJoints) * EsqJointRecord) ||
        !in.Fits(size_t(jointCount) * EsqFrames, EsqFrameRecord)) {
        SetErrorMessage("G3DObject::LoadAnimation - Damaged file: %s", path);
        return 0;
    }

    // Frames 10 to 14 make 5 keys: frame 12 goes to index 2, but its key keeps the file's number,
    // 12.
    const int32_t frameCount = endFrame - startFrame + 1;
    if (!SlotFitsBudgets(slot, frameCount, 3, path)) return 0;
    AnimationSlot fresh;
    fresh.frameCount = frameCount;
    fresh.tracks.reset(new JointTrack[jointCount]);
    for (int32_t j = 0; j < jointCount; ++j) {
        JointTrack &track = fresh.tracks[j];
        track.translationKeys.reset(new AnimationKey[frameCount]);
        track.scaleKeys.reset(new AnimationKey[frameCount]);
        track.rotationKeys.reset(new AnimationKey[frameCount]);
        // The file holds all EsqFrames records of one joint before those of the next, so frames
        // past endFrame must be skipped too: leaving the loop early would start the next joint at
        // the wrong record.
        for (int f = 0; f < EsqFrames; ++f) {
            if (f < startFrame || f > endFrame) {
                in.Skip(EsqFrameRecord);
                continue;
            }
            int32_t i = f - startFrame;
            Vector3 rotation{};
            in.ReadVector3(track.translationKeys[i].value);
            in.ReadVector3(track.scaleKeys[i].value);
            in.ReadVector3(rotation);
            if (!SaneVector(track.translationKeys[i].value) || !SaneVector(track.scaleKeys[i].value) ||
                !SaneVector(rotation)) {
                SetErrorMessage("G3DObject::LoadAnimation - Damaged file: %s", path);
                return 0;
            }
            // The bounds above apply to the rotation as read, before it is scaled by
            // EsqRotationUnit.
            track.rotationKeys[i].value =
                Vector3{float(rotation.x * EsqRotationUnit), float(rotation.y * EsqRotationUnit),
                        float(rotation.z * EsqRotationUnit)};
            track.translationKeys[i].frame = track.scaleKeys[i].frame =
                track.rotationKeys[i].frame = float(f);
        }
    }
    // Frees the slot's former tracks; Recount then brings the held bytes into line.
    animations[slot] = std::move(fresh);
    Recount();
    return 1;
}

}  // namespace solidar
