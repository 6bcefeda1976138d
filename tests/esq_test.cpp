/*
 * Checks how G3DObject::LoadAnimation copies an inclusive range of frames from an ESQ file into an
 * animation slot, and which files it refuses. Sequence builds key values from the frame and joint
 * numbers, so a key that lands in the wrong place shows up as a wrong number. Fixture writes that
 * sequence and a model to a temporary directory and loads the model, after which each test loads
 * animations into its slots. A refusal returns 0 and leaves its reason in the shared errorMessage.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "model/g3d_object.h"
#include "support/model_fixtures.h"

using namespace solidar;
using namespace model_fixtures;
namespace au = solidar_authoring;

namespace {

// Two joints whose frame f holds translation (f, j, 0), scale (1, 1, 1 + f) and rotation
// (f, 64, 256) in file units.
au::EsqSequence Sequence(int joints = 2) {
    au::EsqSequence sequence;
    for (int j = 0; j < joints; ++j) {
        au::EsqJoint joint;
        joint.pivot = V(float(j), 0, 0);
        // The joints form a chain: joint 0 gets parent -1 and so is the root, joint 1 hangs from
        // 0, joint 2 from 1.
        joint.parent = int16_t(j - 1);
        for (int f = 0; f < au::EsqFrameCount; ++f)
            joint.frames.push_back({V(float(f), float(j), 0), V(1, 1, 1.0f + f), V(float(f), 64, 256)});
        sequence.joints.push_back(joint);
    }
    return sequence;
}

// An EMD model whose skeleton is the sequence's: loads with two joints.
struct Fixture {
    TempDir dir;
    G3DObject object;
    std::string esq;
    Fixture() {
        au::EmdModel emd;
        emd.textures = {""};
        // Must be written before the model is loaded: the EMD gets no joints here, and LoadModel
        // takes its two from the ESQ of the same base name.
        esq = dir.Write("hero.esq", au::WriteEsq(Sequence()));
        // EXPECT rather than ASSERT, because googletest's fatal assertions cannot be used in a
        // constructor; after a failure here the test body still runs.
        EXPECT_EQ(object.LoadModel(dir.Write("hero.emd", au::WriteEmd(emd)).c_str()), 1);
        EXPECT_EQ(object.jointCount, 2);
    }
};

TEST(EsqLoad, WholeRangeCopiesEveryFrame) {
    Fixture f;
    ASSERT_EQ(f.object.LoadAnimation(0, 0, 255, f.esq.c_str()), 1) << errorMessage;
    const AnimationSlot &slot = f.object.animations[0];
    // Both ends count, so 0 to 255 is 256 frames. ASSERT stops the test before key 255 is read
    // from a shorter track.
    ASSERT_EQ(slot.frameCount, 256);
    for (int frame : {0, 1, 128, 255}) {
        // Joint 1 has translation y of 1 where joint 0 has 0, so mixed-up tracks would be noticed.
        const JointTrack &track = slot.tracks[1];
        EXPECT_EQ(track.translationKeys[frame].frame, float(frame));
        EXPECT_EQ(track.rotationKeys[frame].frame, float(frame));
        EXPECT_EQ(track.scaleKeys[frame].frame, float(frame));
        EXPECT_EQ(track.translationKeys[frame].value.x, float(frame));
        EXPECT_EQ(track.translationKeys[frame].value.y, 1.0f);
        EXPECT_EQ(track.scaleKeys[frame].value.z, 1.0f + frame);
    }
}

TEST(EsqLoad, RotationUnitsAndAbsoluteFrameNumbers) {
    Fixture f;
    ASSERT_EQ(f.object.LoadAnimation(5, 10, 10, f.esq.c_str()), 1);
    const AnimationSlot &slot = f.object.animations[5];
    ASSERT_EQ(slot.frameCount, 1);
    const AnimationKey &rotation = slot.tracks[0].rotationKeys[0];
    // Keys are indexed from the start of the range but keep the file's frame number: key 0 of the
    // range 10 to 10 says frame 10, not 0.
    EXPECT_EQ(rotation.frame, 10.0f);
    // File units become radians at 2 pi / 256 each, so frame 10's x of 10 units is about 0.245.
    EXPECT_EQ(rotation.value.x, float(10 * 0.02454369260617026));
    EXPECT_EQ(rotation.value.y, float(1.5707963267948966)) << "64 units are a quarter turn";
    EXPECT_EQ(rotation.value.z, float(6.283185307179586)) << "256 units are a full turn";
    EXPECT_EQ(slot.tracks[0].translationKeys[0].value.x, 10.0f);
}

TEST(EsqLoad, RefusalsLeaveTheSlotAsItWas) {
    Fixture f;
    // Fills slot 9 with frames 3 and 4, the known content that every refused load below must leave
    // in place.
    ASSERT_EQ(f.object.LoadAnimation(9, 3, 4, f.esq.c_str()), 1);
    std::vector<uint8_t> bytes = au::WriteEsq(Sequence());
    std::vector<uint8_t> badMagic = bytes;
    badMagic[4] = '1';
    // A single byte missing at the end is enough for a refusal.
    std::vector<uint8_t> truncated(bytes.begin(), bytes.end() - 1);
    std::vector<uint8_t> tableOnly(bytes.begin(), bytes.begin() + 7 + 28);
    const std::string fewer = f.dir.Write("fewer.esq", au::WriteEsq(Sequence(1)));
    const std::string more = f.dir.Write("more.esq", au::WriteEsq(Sequence(3)));
    // Damaged values in the frames asked for (3 and 4) refuse the file.
    au::EsqSequence scale = Sequence(), rotation = Sequence(), translation = Sequence();
    scale.joints[1].frames[4].scale.x = NAN;
    // This value is finite, so the loader has to limit the size of a rotation as well as reject
    // NaN and infinity.
    rotation.joints[0].frames[3].rotation.z = 2e6f;
    translation.joints[1].frames[3].translation.y = INFINITY;
    const struct {
        std::string path;
        int endFrame;
        std::string message;
    } cases[] = {
        {f.dir.File("none.esq"), 4, "G3DObject::LoadAnimation - Unable to open file: "},
        {f.dir.Write("magic.esq", badMagic), 4, "G3DObject::LoadAnimation - Bad version file: "},
        {f.esq, 256, "G3DObject::LoadAnimation - Frame numbers must be at most 255: "},
        {f.dir.Write("cut.esq", truncated), 4, "G3DObject::LoadAnimation - Damaged file: "},
        {f.dir.Write("table.esq", tableOnly), 4, "G3DObject::LoadAnimation - Damaged file: "},
        {fewer, 4, "G3DObject::LoadAnimation - the animation's skeleton has 1 joints, the model's 2: "},
        {more, 4, "G3DObject::LoadAnimation - the animation's skeleton has 3 joints, the model's 2: "},
        {f.dir.Write("scale.esq", au::WriteEsq(scale)), 4, "G3DObject::LoadAnimation - Damaged file: "},
        {f.dir.Write("rotation.esq", au::WriteEsq(rotation)), 4, "G3DObject::LoadAnimation - Damaged file: "},
        {f.dir.Write("translation.esq", au::WriteEsq(translation)), 4, "G3DObject::LoadAnimation - Damaged file: "},
        {f.dir.Write("empty.esq", {}), 4, "G3DObject::LoadAnimation - Bad version file: "},
    };
    // All cases aim at the same slot, so damage done by one refusal would also fail the cases
    // after it.
    for (const auto &c : cases) {
        EXPECT_EQ(f.object.LoadAnimation(9, 3, c.endFrame, c.path.c_str()), 0) << c.path;
        EXPECT_EQ(std::string(errorMessage), c.message + c.path);
        EXPECT_EQ(f.object.animations[9].frameCount, 2);
        // Key 1 is the second frame of 3 to 4, whose translation x is 4.
        EXPECT_EQ(f.object.animations[9].tracks[1].translationKeys[1].value.x, 4.0f);
    }
}

// Keys go to joints by position: a larger skeleton would move the wrong joints. A model
// whose own skeleton was missing has nothing to garble and plays as before.
TEST(EsqLoad, AFileWithMoreJointsIsRefusedUnlessTheModelHasNone) {
    Fixture f;
    std::string more = f.dir.Write("more.esq", au::WriteEsq(Sequence(3)));
    EXPECT_EQ(f.object.LoadAnimation(0, 7, 8, more.c_str()), 0);
    EXPECT_EQ(std::string(errorMessage),
              "G3DObject::LoadAnimation - the animation's skeleton has 3 joints, the model's 2: " + more);
    au::EmdModel emd;
    emd.textures = {""};
    G3DObject jointless;
    // No lone.esq is written beside this model, so it loads with zero joints and the joint count
    // comparison does not refuse the three-joint file.
    ASSERT_EQ(jointless.LoadModel(f.dir.Write("lone.emd", au::WriteEmd(emd)).c_str()), 1);
    ASSERT_EQ(jointless.jointCount, 0);
    EXPECT_EQ(jointless.LoadAnimation(0, 7, 8, more.c_str()), 1);
    EXPECT_EQ(jointless.animations[0].frameCount, 2);
}

TEST(EsqLoad, MagicIsTheOnlyKindTest) {
    Fixture f;
    std::vector<uint8_t> bytes = au::WriteEsq(Sequence());
    bytes.insert(bytes.end(), 100, 0xAB);  // trailing bytes are not read
    std::string path = f.dir.Write("long.esq", bytes);
    EXPECT_EQ(f.object.LoadAnimation(1, 0, 0, path.c_str()), 1);
}

}  // namespace
