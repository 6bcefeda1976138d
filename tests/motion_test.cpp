// Turning at a set speed and cross-fading between animations, through the stand-in engine:
// headings read back by script, poses read from the plugin's own objects in-process.
#include <allegro.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "authoring/authoring.h"
#include "camera/camera.h"
#include "math/quaternion.h"
#include "state/screen.h"
#include "state/solidar_table.h"
#include "support/model_fixtures.h"
#include "support/plugin_harness.h"

namespace {

using namespace solidar_authoring;

constexpr intptr_t kInstance = 0;  // the game's SolidarPlugin variable, ignored
constexpr int eNormal = 0;

class Motion : public ::testing::Test {
protected:
    explicit Motion(PluginHarness::Start start = PluginHarness::Started)
        : game(Screen{}, standin::DefaultEngineVersion, start) {}

    void SetUp() override {
        path = folder.Write("square.ms3d", WriteMs3d(model_fixtures::AnimatedSquareMs3d(5, 10)));
        AGSCharacter ch = standin::DefaultCharacter();
        ch.defview = ch.view = game.engine.AddView(8, 2, 0);
        hero = game.engine.AddCharacter(ch);
        game.engine.EnterRoom(1);
        obj = game.CallPointer("Solidar::Create^1", hero);
        game.Call("Solidar::LoadModel^1", obj, path.c_str());
        game.Call("Solidar::LoadDefaultAnimation^4", obj, eNormal, 0, 4, path.c_str());
    }

    AGSCharacter &Hero() { return game.engine.Character(hero); }
    float Heading() { return game.CallFloat("Solidar::get_OrientationY", obj); }
    // Runs a frame; true when the character was drawn again in it.
    bool Drawn() {
        const size_t before = game.engine.NotifiedSprites().size();
        game.engine.RunFrame();
        return game.engine.NotifiedSprites().size() > before;
    }

    PluginHarness game;
    TempDir folder;
    std::string path;
    int hero = 0;
    void *obj = nullptr;
};

// Loop 0 to loop 2 (a quarter turn right) at 30 degrees a frame: 30 and 60 on the way,
// drawn at every frame of the turn, then the loop's heading exactly and nothing more.
TEST_F(Motion, LoopChangeTurnsAtTheSetSpeed) {
    game.Call("SolidarPlugin::set_TurnSpeed", kInstance, 30.0f);
    game.engine.RunFrame();  // the first loop seen is taken at once
    EXPECT_EQ(Heading(), 0.0f);
    Hero().loop = 2;
    std::vector<float> headings;
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_TRUE(Drawn()) << frame;
        headings.push_back(Heading());
    }
    EXPECT_NEAR(headings[0], 30.0f, 1e-4);
    EXPECT_NEAR(headings[1], 60.0f, 1e-4);
    EXPECT_EQ(FloatToScriptBits(headings[2]), FloatToScriptBits(90.0f));
    EXPECT_FALSE(Drawn());
    EXPECT_EQ(Heading(), headings[2]);
}

// A speed set to 0 in the middle of a turn ends it: the next frame shows the loop's
// heading exactly, and nothing turns or is drawn after it.
TEST_F(Motion, TurnSpeedZeroEndsATurnUnderWayAtItsTarget) {
    game.Call("SolidarPlugin::set_TurnSpeed", kInstance, 30.0f);
    game.engine.RunFrame();
    Hero().loop = 2;
    game.engine.RunFrame();
    ASSERT_NEAR(Heading(), 30.0f, 1e-4);
    game.Call("SolidarPlugin::set_TurnSpeed", kInstance, 0.0f);
    EXPECT_TRUE(Drawn());
    EXPECT_EQ(FloatToScriptBits(Heading()), FloatToScriptBits(90.0f));
    EXPECT_FALSE(Drawn());
    EXPECT_EQ(FloatToScriptBits(Heading()), FloatToScriptBits(90.0f));
}

// Loop 7 (up-left, -135) to loop 5 (up-right, 135): the shorter way is through the back,
// -165 and -195, landing on 135; a new loop during the turn turns on from where it is.
TEST_F(Motion, TurnsAlongTheShorterArcAndRetargets) {
    game.Call("SolidarPlugin::set_TurnSpeed", kInstance, 30.0f);
    Hero().loop = 7;
    game.engine.RunFrame();
    Hero().loop = 5;
    const float expected[] = {-165, -195, 135};
    for (float e : expected) {
        game.engine.RunFrame();
        EXPECT_NEAR(Heading(), e, 1e-3);
    }
    Hero().loop = 0;  // from 135 toward 0: down through 105
    game.engine.RunFrame();
    EXPECT_NEAR(Heading(), 105, 1e-3);
    Hero().loop = 2;  // to 90, 15 away: there at once
    game.engine.RunFrame();
    EXPECT_EQ(FloatToScriptBits(Heading()), FloatToScriptBits(90.0f));
}

// FaceLocation in camera mode turns the same way: 10 degrees a frame to the exact heading
// of the point, in a game whose characters turn their loop at once.
TEST_F(Motion, FaceLocationTurnsAtTheSetSpeed) {
    game.Call("SolidarPlugin::set_Camera", kInstance, 1);
    game.engine.RunFrame();
    game.engine.SetTurnBeforeFacing(false);
    game.Call("SolidarPlugin::set_TurnSpeed", kInstance, 10.0f);
    ASSERT_EQ(game.CallInt("Solidar::FaceLocation^3", obj, 250, 140, 920), 1);
    std::vector<float> headings;
    for (int frame = 0; frame < 20; ++frame) {
        game.engine.RunFrame();
        headings.push_back(Heading());
    }
    // To the right of the character and a little farther: a little past 90.
    const float last = headings.back();
    EXPECT_GT(last, 95.0f);
    EXPECT_LT(last, 115.0f);
    int steps = 0;
    for (size_t i = 1; i < headings.size(); ++i) {
        const float step = headings[i] - headings[i - 1];
        EXPECT_LE(step, 10.0f + 1e-3f) << i;
        EXPECT_GE(step, 0.0f) << i;
        steps += step > 0;
    }
    EXPECT_GE(steps, 6);
    EXPECT_EQ(headings[headings.size() - 2], last);

    // At speed 0 the same call turns at once, as without the setting.
    game.Call("SolidarPlugin::set_TurnSpeed", kInstance, 0.0f);
    ASSERT_EQ(game.CallInt("Solidar::FaceLocation^3", obj, 70, 140, 920), 1);
    game.engine.RunFrame();
    const float left = std::remainder(Heading(), 360.0f);  // the heading comes from atan2 + 90
    EXPECT_LT(left, -95.0f);
    EXPECT_GT(left, -115.0f);
}

// --- Cross-fades, read from the plugin's object -------------------------------------------

class CrossFade : public Motion {
protected:
    CrossFade() : Motion(PluginHarness::InProcess) {}

    solidar::Solidar &Object() { return *static_cast<solidar::SolidarHandle *>(obj)->object; }
    float JointX() { return Object().model.joints[0].absoluteMatrix[3]; }
    std::vector<solidar::Vector3> Posed() {
        const solidar::G3DObject &m = Object().model;
        return std::vector<solidar::Vector3>(m.posedVertices.get(), m.posedVertices.get() + m.vertexCount);
    }
    static bool Same(const std::vector<solidar::Vector3> &a, const std::vector<solidar::Vector3> &b) {
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0;
    }

    // Walks right until the walk ends; returns the joint's x at the last walking frame.
    float WalkAndStop() {
        Hero().walkspeed = 1;
        game.engine.Walk(hero, {{Hero().x + 14, Hero().y}});
        float last = 0;
        for (int frame = 0; frame < 40; ++frame) {
            game.engine.RunFrame();
            if (Hero().walking == 0) return last;
            last = JointX();
        }
        ADD_FAILURE() << "the walk did not end";
        return last;
    }
};

// Walking to standing over 6 frames: five poses strictly between the last walking pose and
// the standing one, each drawn, then the standing pose exactly as it was before the walk.
TEST_F(CrossFade, WalkingToStandingFadesOverTheSetFrames) {
    game.engine.RunFrame();
    const std::vector<solidar::Vector3> standing = Posed();
    EXPECT_EQ(JointX(), 0.0f);
    game.Call("SolidarPlugin::set_AnimationBlend", kInstance, 6);
    const float walking = WalkAndStop();
    ASSERT_GT(walking, 0.0f);
    // The frame that ended the walk is the fade's first.
    std::vector<float> xs{JointX()};
    for (int frame = 0; frame < 5; ++frame) {
        EXPECT_TRUE(Drawn()) << frame;
        xs.push_back(JointX());
    }
    for (int i = 0; i < 5; ++i) {
        EXPECT_LT(xs[i], i == 0 ? walking : xs[i - 1]) << i;
        EXPECT_GT(xs[i], 0.0f) << i;
        EXPECT_NEAR(xs[i], walking * (1 - (i + 1) / 6.0f), 1e-3) << i;
    }
    EXPECT_EQ(xs[5], 0.0f);
    EXPECT_TRUE(Same(Posed(), standing));
    EXPECT_FALSE(Drawn());
}

// At 0 frames the walk cuts to the standing pose in the frame it ends, as it always did.
TEST_F(CrossFade, ZeroFramesCutsAtOnce) {
    game.engine.RunFrame();
    const std::vector<solidar::Vector3> standing = Posed();
    ASSERT_GT(WalkAndStop(), 0.0f);
    EXPECT_TRUE(Same(Posed(), standing));
    EXPECT_FALSE(Drawn());
}

// A fade that starts in the middle of another starts from the pose shown, not from either
// animation's: here the square is walked again before the first fade has ended.
TEST_F(CrossFade, AFadeStartsFromThePoseShown) {
    game.engine.RunFrame();
    game.Call("SolidarPlugin::set_AnimationBlend", kInstance, 6);
    const float walking = WalkAndStop();
    game.engine.RunFrame();
    const float shown = JointX();
    ASSERT_LT(shown, walking);
    ASSERT_GT(shown, 0.0f);
    // Walking again: the animation goes on from frame 0 while the fade leaves the pose shown.
    game.engine.Walk(hero, {{Hero().x + 20, Hero().y}});
    game.engine.RunFrame();
    EXPECT_NEAR(JointX(), shown * 5 / 6.0f, 1e-3);
}

// A model loaded again in the middle of a fade starts as a new object's does: posed and
// turned to the character's loop (right, after the walk) at once, with no fade and no turn;
// the pose the fade started from belongs to the model that went.
TEST_F(CrossFade, ANewModelDropsTheFadeAndTheTurn) {
    game.engine.RunFrame();
    const std::vector<solidar::Vector3> standing = Posed();
    game.Call("SolidarPlugin::set_AnimationBlend", kInstance, 6);
    ASSERT_GT(WalkAndStop(), 0.0f);
    ASSERT_GT(JointX(), 0.0f) << "fading";
    ASSERT_EQ(Heading(), 90.0f);
    game.Call("SolidarPlugin::set_TurnSpeed", kInstance, 10.0f);
    ASSERT_EQ(game.CallInt("Solidar::LoadModel^1", obj, path.c_str()), 1);
    ASSERT_EQ(game.CallInt("Solidar::LoadDefaultAnimation^4", obj, eNormal, 0, 4, path.c_str()), 1);
    const size_t drawn = game.engine.NotifiedSprites().size();
    for (int frame = 0; frame < 3; ++frame) {
        game.engine.RunFrame();
        EXPECT_EQ(JointX(), 0.0f) << frame;
        EXPECT_TRUE(Same(Posed(), standing)) << frame;
        EXPECT_EQ(Heading(), 90.0f) << frame;
    }
    EXPECT_EQ(game.engine.NotifiedSprites().size(), drawn + 1);  // the new model shown once
}

TEST(Quaternion, ShorterArcAndRoundTrips) {
    using namespace solidar;
    const auto aboutY = [](float degrees) {
        Matrix3x4 m;
        MatrixRotationZYX(m, Vector3{0, degrees * 0.017453292f, 0});
        return QuaternionFromMatrix(m);
    };
    // 350 to 10 degrees: through 0, not 180.
    Matrix3x4 half;
    MatrixRotationQuaternion(half, QuaternionSlerp(aboutY(350), aboutY(10), 0.5f));
    EXPECT_NEAR(half[0], 1.0f, 1e-5);
    EXPECT_NEAR(half[2], 0.0f, 1e-5);
    // A quarter of the way from 0 to 120: 30.
    MatrixRotationQuaternion(half, QuaternionSlerp(aboutY(0), aboutY(120), 0.25f));
    EXPECT_NEAR(half[0], std::cos(30 * 0.017453292f), 1e-5);
    EXPECT_NEAR(half[2], std::sin(30 * 0.017453292f), 1e-5);
    // Matrix to quaternion and back, for turns about every axis, half turns included.
    const Vector3 angles[] = {{0.3f, -1.2f, 2.5f}, {3.14159265f, 0, 0}, {0, 3.14159265f, 0},
                              {0, 0, 3.14159265f}, {-2.0f, 0.7f, -0.4f}, {1.5707964f, 1.5707964f, 0}};
    for (const Vector3 &a : angles) {
        Matrix3x4 m, back;
        MatrixRotationZYX(m, a);
        MatrixRotationQuaternion(back, QuaternionFromMatrix(m));
        for (int i : {0, 1, 2, 4, 5, 6, 8, 9, 10}) EXPECT_NEAR(back[i], m[i], 1e-5) << a.x << " " << a.y << " " << i;
        // Both ends of a slerp are its end points.
        Matrix3x4 end;
        MatrixRotationQuaternion(end, QuaternionSlerp(aboutY(40), QuaternionFromMatrix(m), 1.0f));
        for (int i : {0, 1, 2, 4, 5, 6, 8, 9, 10}) EXPECT_NEAR(end[i], m[i], 1e-5) << i;
    }
}

}  // namespace
