// The SolidarPlugin script functions: values read back through the real plugin in the
// stand-in engine; the view matrix, which no script can read, with the plugin's code
// run in-process.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "authoring/authoring.h"
#include "math/matrix3x4.h"
#include "state/global_settings.h"
#include "state/solidar_table.h"
#include "support/model_fixtures.h"
#include "support/plugin_harness.h"

namespace {

using standin::GameEndedExitCode;

// Fills the first argument slot of the SolidarPlugin calls, ahead of the arguments a script
// writes.
constexpr intptr_t kInstance = 0;  // the game's SolidarPlugin variable, ignored

// gtest makes a new fixture, and with it a new harness, for each test, so the tests need no
// particular order.
class SettingsTest : public ::testing::Test {
protected:
    PluginHarness game;

    // The joined name is a temporary that lives until the end of the full expression, so the
    // pointer from c_str stays valid throughout the call.
    float GetFloat(const std::string &attribute) {
        return game.CallFloat(("SolidarPlugin::get_" + attribute).c_str(), kInstance);
    }
    // Also reads the bool and enum attributes. They are compared as whole 32-bit values, so a true
    // one has to read exactly 1.
    int32_t GetInt(const std::string &attribute) {
        return game.CallInt(("SolidarPlugin::get_" + attribute).c_str(), kInstance);
    }
};

// The values compared as floats can all be held exactly, so plain equality is right here. The
// starting light direction is (0, 1, 1), with a length of about 1.414: it is not normalised,
// unlike a direction stored through SetGlobalLight.
TEST_F(SettingsTest, FreshStartDefaults) {
    EXPECT_EQ(GetInt("Camera"), 0);
    EXPECT_EQ(GetFloat("CameraHeight"), 10.0f);
    EXPECT_EQ(GetFloat("CameraRotation"), 0.0f);
    EXPECT_EQ(GetFloat("CameraFov"), 90.0f);
    EXPECT_EQ(GetInt("Light"), 0);
    EXPECT_EQ(GetFloat("AmbientLight"), 0.5f);
    EXPECT_EQ(GetFloat("GlobalLightLevel"), 1.0f);
    EXPECT_EQ(GetFloat("GlobalLightX"), 0.0f);
    EXPECT_EQ(GetFloat("GlobalLightY"), 1.0f);
    EXPECT_EQ(GetFloat("GlobalLightZ"), 1.0f);
    EXPECT_EQ(GetInt("DrawBackFaces"), 0);
    EXPECT_EQ(GetInt("Outline"), 0);
    EXPECT_EQ(GetInt("Shadow"), 0);
    EXPECT_EQ(GetFloat("ShadowStrength"), 0.5f);
    EXPECT_EQ(GetFloat("TurnSpeed"), 0.0f);
    EXPECT_EQ(GetInt("AnimationBlend"), 0);
    EXPECT_EQ(GetInt("ModelBudget"), 128);
    EXPECT_EQ(GetInt("MemoryBudget"), 256);
    EXPECT_EQ(GetInt("SquarePixels"), 0);
    EXPECT_EQ(GetInt("LevelOfDetail"), 0);
}

struct FloatClamp {
    // The bare attribute name; the test puts set_ or get_ before it.
    const char *attribute;
    float value;
    float reads;
};

// Rows cover values outside a range, on its limits and inside it: rotation -45 to 90, field of
// view 1 to 179, ambient light and shadow strength 0 to 1, turn speed 0 to 360. Height has a lower
// limit of 0, and 1000 passes unchanged. A NaN fails every ordered comparison, so its row fixes
// which way the limit checks are written: rotation, field of view and ambient light end at the
// upper limit, height at 0.
const FloatClamp kFloatClamps[] = {
    {"CameraRotation", 120.0f, 90.0f},  {"CameraRotation", -60.0f, -45.0f},
    {"CameraRotation", 90.0f, 90.0f},   {"CameraRotation", 89.5f, 89.5f},
    {"CameraRotation", -45.0f, -45.0f}, {"CameraRotation", NAN, 90.0f},
    {"CameraFov", 0.5f, 1.0f},          {"CameraFov", 180.0f, 179.0f},
    {"CameraFov", 179.0f, 179.0f},      {"CameraFov", 1.0f, 1.0f},
    {"CameraFov", 45.0f, 45.0f},        {"CameraFov", NAN, 179.0f},
    {"CameraHeight", -3.0f, 0.0f},      {"CameraHeight", 1000.0f, 1000.0f},
    {"CameraHeight", 0.0f, 0.0f},       {"CameraHeight", NAN, 0.0f},
    {"AmbientLight", 1.5f, 1.0f},       {"AmbientLight", -0.2f, 0.0f},
    {"AmbientLight", 1.0f, 1.0f},       {"AmbientLight", 0.25f, 0.25f},
    {"AmbientLight", NAN, 1.0f},
    // The later settings count a NaN as 0.
    {"ShadowStrength", 1.5f, 1.0f},     {"ShadowStrength", -0.5f, 0.0f},
    {"ShadowStrength", 0.75f, 0.75f},   {"ShadowStrength", NAN, 0.0f},
    {"TurnSpeed", 400.0f, 360.0f},      {"TurnSpeed", -30.0f, 0.0f},
    {"TurnSpeed", 360.0f, 360.0f},      {"TurnSpeed", 12.5f, 12.5f},
    {"TurnSpeed", NAN, 0.0f},
};

// The setter returns 1 even when it had to clamp, so only the getter shows what was stored. The
// checks are not fatal, so one run reports all the failing rows.
TEST_F(SettingsTest, FloatSettersClampUpperEndFirst) {
    for (const FloatClamp &c : kFloatClamps) {
        const std::string setter = std::string("SolidarPlugin::set_") + c.attribute;
        EXPECT_EQ(game.CallInt(setter.c_str(), kInstance, c.value), 1) << c.attribute << " " << c.value;
        EXPECT_EQ(GetFloat(c.attribute), c.reads) << c.attribute << " " << c.value;
    }
}

struct IntSetter {
    const char *attribute;
    int32_t value;
    // Kept apart from the value read back because the two can differ: setting Light to 257 returns
    // 257 but reads 1.
    int32_t returns;
    int32_t reads;
};

// Three kinds of conversion are told apart. Light returns its argument untouched and reads back
// through the low byte: 257 is 0x101 and reads 1, while -1 has the low byte 255 and reads 0. The
// bool attributes test the low byte, so 256 is false and 257 and -1 are true. The others limit the
// whole integer, so Shadow turns 256 into 1 and -1 into 0, AnimationBlend stays within 0 to 100,
// and ModelBudget within 1 to 1048576.
const IntSetter kIntSetters[] = {
    {"Outline", -5, 0, 0},         {"Outline", 3, 3, 3},          {"Outline", 0, 0, 0},
    {"Light", -1, -1, 0},          {"Light", 3, 3, 3},            {"Light", 257, 257, 1},
    {"Light", 0, 0, 0},            {"DrawBackFaces", 1, 1, 1},    {"DrawBackFaces", 256, 0, 0},
    {"DrawBackFaces", 257, 1, 1},  {"DrawBackFaces", 0, 0, 0},    {"Camera", 1, 1, 1},
    {"Camera", 256, 0, 0},         {"Camera", 257, 1, 1},         {"Camera", 0, 0, 0},
    {"Camera", 2, 1, 1},           {"Camera", -1, 1, 1},          {"Camera", 255, 1, 1},
    {"Camera", -256, 0, 0},
    {"Shadow", 1, 1, 1},           {"Shadow", 2, 1, 1},           {"Shadow", -1, 0, 0},
    {"Shadow", 256, 1, 1},         {"AnimationBlend", 6, 6, 6},   {"AnimationBlend", 101, 100, 100},
    {"AnimationBlend", 100, 100, 100}, {"AnimationBlend", -3, 0, 0},
    {"ModelBudget", 512, 512, 512}, {"ModelBudget", 0, 1, 1},     {"ModelBudget", -7, 1, 1},
    {"ModelBudget", 1 << 20, 1 << 20, 1 << 20}, {"ModelBudget", (1 << 20) + 1, 1 << 20, 1 << 20},
    {"MemoryBudget", 2048, 2048, 2048}, {"MemoryBudget", 0, 1, 1},
    {"SquarePixels", 1, 1, 1},     {"SquarePixels", 256, 0, 0},   {"SquarePixels", 257, 1, 1},
    {"SquarePixels", -1, 1, 1},    {"SquarePixels", 0, 0, 0},
    {"LevelOfDetail", 1, 1, 1},    {"LevelOfDetail", 256, 0, 0},  {"LevelOfDetail", -1, 1, 1},
    {"LevelOfDetail", 0, 0, 0},
};

TEST_F(SettingsTest, IntSettersStoreReturnAndReadBack) {
    for (const IntSetter &c : kIntSetters) {
        const std::string setter = std::string("SolidarPlugin::set_") + c.attribute;
        EXPECT_EQ(game.CallInt(setter.c_str(), kInstance, c.value), c.returns) << c.attribute << " " << c.value;
        EXPECT_EQ(GetInt(c.attribute), c.reads) << c.attribute << " " << c.value;
    }
}

// The direction (0, 3, 4) has length 5 and becomes (0, 0.6, 0.8); (1, 1, 1) becomes 1/sqrt(3) on
// each axis. A zero direction must stay zero, not turn into NaN from a division by its length. The
// level is limited to 0 to 1 independently of the direction.
TEST_F(SettingsTest, SetGlobalLightClampsTheLevelAndNormalisesTheDirection) {
    const struct {
        float level, x, y, z;
        float readLevel, readX, readY, readZ;
    } cases[] = {
        {2.0f, 0, 3, 4, 1.0f, 0, 0.6f, 0.8f},
        {0.5f, 0, 0, 0, 0.5f, 0, 0, 0},
        {-1.0f, -2, 0, 0, 0.0f, -1, 0, 0},
        {1.0f, 1, 1, 1, 1.0f, 0.57735026f, 0.57735026f, 0.57735026f},
    };
    for (const auto &c : cases) {
        // The number after ^ counts the script's own arguments, without the instance. The
        // components read back below get a tolerance because normalising rounds, while the level
        // is compared exactly.
        EXPECT_EQ(game.CallInt("SolidarPlugin::SetGlobalLight^4", kInstance, c.level, c.x, c.y, c.z), 1);
        EXPECT_EQ(GetFloat("GlobalLightLevel"), c.readLevel);
        EXPECT_NEAR(GetFloat("GlobalLightX"), c.readX, 1e-6);
        EXPECT_NEAR(GetFloat("GlobalLightY"), c.readY, 1e-6);
        EXPECT_NEAR(GetFloat("GlobalLightZ"), c.readZ, 1e-6);
    }
}

// The call runs in a child process, so ending the game ends only that child. Both the exit code
// and the error output must match; the anchors leave no room for extra output, and the dot is
// escaped to match only a dot.
TEST_F(SettingsTest, LoadCelShadingMapOfAMissingFileEndsTheGame) {
    EXPECT_EXIT(game.Call("SolidarPlugin::LoadCelShadingMap^1", kInstance, "missing.shd"),
                ::testing::ExitedWithCode(GameEndedExitCode),
                "^G3DObject::LoadLightMap - Unable to open file: missing\\.shd\n$");
}

// The cast gives the null the type of a path string. A null name must be reported as an unknown
// format with nothing after the colon, not as a file that could not be opened.
TEST_F(SettingsTest, LoadCelShadingMapWithNullNameEndsTheGameCleanly) {
    EXPECT_EXIT(game.Call("SolidarPlugin::LoadCelShadingMap^1", kInstance, static_cast<const char *>(nullptr)),
                ::testing::ExitedWithCode(GameEndedExitCode), "^G3DObject::LoadLightMap - Unknown file format: \n$");
}

// --- Dirty marking --------------------------------------------------------------------

struct Setter {
    const char *name;
    int argumentCount;  // after the instance
    // Chooses how CallSetter encodes the arguments: the bits of a float, or a plain integer.
    bool floatArguments;
    // The two flags differ for rotation and field of view, which must leave the characters alone
    // while the camera is off. Height is expected to mark them in both states.
    bool marksWithCameraOff;
    bool marksWithCameraOn;
};

// set_Camera is not listed because it changes the very state the loop below holds fixed, and
// LoadCelShadingMap because CallSetter can pass only numbers. Both have tests of their own. A new
// setter with numeric arguments needs just a row here.
const Setter kSetters[] = {
    {"SolidarPlugin::set_CameraHeight", 1, true, true, true},
    {"SolidarPlugin::set_CameraRotation", 1, true, false, true},
    {"SolidarPlugin::set_CameraFov", 1, true, false, true},
    {"SolidarPlugin::set_Light", 1, false, true, true},
    {"SolidarPlugin::set_AmbientLight", 1, true, true, true},
    {"SolidarPlugin::SetGlobalLight^4", 4, true, true, true},
    {"SolidarPlugin::SetLightColor^3", 3, false, true, true},
    {"SolidarPlugin::set_DrawBackFaces", 1, false, true, true},
    {"SolidarPlugin::set_Outline", 1, false, true, true},
    {"SolidarPlugin::set_Shadow", 1, false, true, true},
    {"SolidarPlugin::set_ShadowStrength", 1, true, true, true},
    // Turning and cross-fades act over the frames that follow, on the characters they reach.
    {"SolidarPlugin::set_TurnSpeed", 1, true, false, false},
    {"SolidarPlugin::set_AnimationBlend", 1, false, false, false},
    // Budgets bound later loads only.
    {"SolidarPlugin::set_ModelBudget", 1, false, false, false},
    {"SolidarPlugin::set_MemoryBudget", 1, false, false, false},
    {"SolidarPlugin::set_SquarePixels", 1, false, true, true},
    {"SolidarPlugin::set_LevelOfDetail", 1, false, true, true},
};

// Two characters are created so that a setter marking only one of them is caught. The tests read
// and write the plugin's own objects through pointers, so this code and the loaded plugin must
// agree on the layout of solidar::Solidar.
class DirtyTest : public SettingsTest {
protected:
    // Borrowed from the handles the plugin returns; the fixture does not free them.
    solidar::Solidar *objects[2] = {};

    void SetUp() override {
        for (solidar::Solidar *&object : objects) {
            const int n = game.engine.AddCharacter(standin::DefaultCharacter());
            // Create takes only the character number, with no instance in front. The handle is
            // what a script would hold, and the object behind it carries the dirty flag.
            object = static_cast<solidar::SolidarHandle *>(game.CallPointer("Solidar::Create^1", n))->object;
        }
    }

    void ClearDirty() {
        for (solidar::Solidar *object : objects) object->dirty = 0;
    }

    // This and NoneDirty are not opposites: when just one character is marked both are false, so a
    // partial marking fails whichever result is expected.
    bool AllDirty() { return objects[0]->dirty == 1 && objects[1]->dirty == 1; }
    bool NoneDirty() { return objects[0]->dirty == 0 && objects[1]->dirty == 0; }

    // Slot 0 holds the instance, which leaves room for four arguments, as many as SetGlobalLight
    // takes. A setter with more needs a larger array.
    void CallSetter(const Setter &setter) {
        intptr_t args[5] = {kInstance, 0, 0, 0, 0};
        // Script arguments travel as integers, so a float has to be passed as its bit pattern;
        // assigning 0.5f directly would convert it to 0.
        for (int i = 1; i <= setter.argumentCount; ++i) args[i] = setter.floatArguments ? FloatToScriptBits(0.5f) : 1;
        intptr_t result = 0;
        // A fatal failure leaves only this helper, and the calling test goes on to its dirty
        // checks, but the failure is already recorded.
        ASSERT_TRUE(game.engine.CallScriptFunction(setter.name, args, 1 + setter.argumentCount, &result))
            << game.engine.LastError();
    }
};

// CallSetter passes the same values in both camera rounds, so in the second round the setters
// mostly store what is already there. Those listed as marking must still mark: the flag follows
// the call, not a change of value.
TEST_F(DirtyTest, SettersMarkEveryCharacterAsListed) {
    for (int camera : {0, 1}) {
        game.Call("SolidarPlugin::set_Camera", kInstance, camera);
        for (const Setter &setter : kSetters) {
            // Has to come after the camera switch, which marks the characters itself, and before
            // each setter, so that no mark from an earlier call is counted.
            ClearDirty();
            CallSetter(setter);
            const bool marks = camera ? setter.marksWithCameraOn : setter.marksWithCameraOff;
            EXPECT_TRUE(marks ? AllDirty() : NoneDirty()) << setter.name << " camera " << camera;
        }
    }
}

TEST_F(DirtyTest, CameraSwitchMarksInBothDirections) {
    // The camera starts off, so each of the three values is a real switch: on, off, and on again.
    for (int camera : {1, 0, 1}) {
        ClearDirty();
        game.Call("SolidarPlugin::set_Camera", kInstance, camera);
        EXPECT_TRUE(AllDirty()) << camera;
    }
}

// A file that cannot be opened ends the game, so getting as far as the check also shows that the
// file was found. The directory object must outlive the call that reads from it.
TEST_F(DirtyTest, LoadCelShadingMapMarks) {
    TempDir dir;
    const std::string path = dir.Write("marks.shd", solidar_authoring::WriteShd({50}));
    ClearDirty();
    game.Call("SolidarPlugin::LoadCelShadingMap^1", kInstance, path.c_str());
    EXPECT_TRUE(AllDirty());
}

// --- What no script reads back, in-process ----------------------------------------------

class PluginStateTest : public ::testing::Test {
protected:
    // Running in-process makes the solidar::GlobalSettings named in these tests the same object
    // the setters write. The first two arguments are given only to reach the third.
    PluginHarness plugin{Screen{}, standin::DefaultEngineVersion, PluginHarness::InProcess};

    void SetUp() override { plugin.engine.EnterRoom(1); }
    // Takes the raw script value, so callers wrap floats in FloatToScriptBits; a bare 60.0f would
    // arrive as the integer 60. The setter's result is dropped.
    void Set(const char *name, intptr_t value) { plugin.Call(name, kInstance, value); }

    // Exact comparison over the 3 by 4 elements, with no tolerance, because the tests ask whether
    // one matrix is a copy of another. A NaN in either makes them unequal.
    static bool Equal(const solidar::Matrix3x4 &a, const solidar::Matrix3x4 &b) {
        for (int i = 0; i < 12; ++i) {
            if (a[i] != b[i]) return false;
        }
        return true;
    }

    static solidar::Matrix3x4 FixedView() {
        solidar::Matrix3x4 m;
        solidar::MatrixTranslation(m, solidar::Vector3{0, 0, 150});
        return m;
    }
};

// Camera values set with the camera off are stored and built, and seen only once the
// camera is on: the fixed view stays the translation by (0, 0, 150).
TEST_F(PluginStateTest, CameraParametersWithCameraOffKeepTheFixedView) {
    using solidar::GlobalSettings;
    // Fatal, because the later checks that the view is unchanged mean nothing unless it starts as
    // the fixed one.
    ASSERT_TRUE(Equal(GlobalSettings.viewMatrix, FixedView()));
    Set("SolidarPlugin::set_CameraFov", FloatToScriptBits(60.0f));
    Set("SolidarPlugin::set_CameraHeight", FloatToScriptBits(25.0f));
    EXPECT_TRUE(Equal(GlobalSettings.viewMatrix, FixedView()));
    // A copy, not a reference: it keeps the matrix as built while the camera was off, so the check
    // after switching on compares with that and not with a later rebuild.
    const solidar::Matrix3x4 built = GlobalSettings.cameraMatrix;
    // 1 / tan(60 / 2 degrees) is 1.7320508. The default of 90 would give 1, so this shows that the
    // new angle was used.
    EXPECT_NEAR(built[5], 1.7320508f, 1e-5f);  // the field of view of 60
    Set("SolidarPlugin::set_Camera", 1);
    EXPECT_TRUE(Equal(GlobalSettings.viewMatrix, built));
    Set("SolidarPlugin::set_Camera", 0);
    EXPECT_TRUE(Equal(GlobalSettings.viewMatrix, FixedView()));
}

// Any value whose low byte is not 0 turns the camera on as 1 does: the camera is built
// and the view seen through it; the others bring the fixed view back.
TEST_F(PluginStateTest, EveryTrueValueTurnsTheCameraOnAsOneDoes) {
    using solidar::GlobalSettings;
    for (intptr_t value : {1, 2, -1, 255, 257}) {
        // Switching off first makes each value cause a real change; otherwise one that did nothing
        // would pass on the state left by the value before it.
        Set("SolidarPlugin::set_Camera", 0);
        Set("SolidarPlugin::set_Camera", value);
        // The mode is stored as exactly 1, even for 2 or 255.
        EXPECT_EQ(GlobalSettings.cameraMode, 1) << value;
        EXPECT_TRUE(Equal(GlobalSettings.viewMatrix, GlobalSettings.cameraMatrix)) << value;
        // Guards the line above: if the camera matrix happened to equal the fixed view, that check
        // could not tell on from off.
        EXPECT_FALSE(Equal(GlobalSettings.viewMatrix, FixedView())) << value;
    }
    // 256 and -256 are not zero as integers, but their low byte is. Each starts from the camera
    // switched on, so the return to the fixed view is a real one.
    for (intptr_t value : {0, 256, -256}) {
        Set("SolidarPlugin::set_Camera", 1);
        Set("SolidarPlugin::set_Camera", value);
        EXPECT_EQ(GlobalSettings.cameraMode, 0) << value;
        EXPECT_TRUE(Equal(GlobalSettings.viewMatrix, FixedView())) << value;
    }
}

TEST_F(PluginStateTest, EveryCameraParameterRebuildsTheCamera) {
    using solidar::GlobalSettings;
    for (const char *setter : {"SolidarPlugin::set_CameraHeight", "SolidarPlugin::set_CameraRotation",
                               "SolidarPlugin::set_CameraFov"}) {
        for (int camera : {0, 1}) {
            Set("SolidarPlugin::set_Camera", camera);
            // Copied after the camera switch, so the comparison below sees only what the parameter
            // setter did.
            const solidar::Matrix3x4 before = GlobalSettings.cameraMatrix;
            // The value is 30 in the first round and 31 in the second, because setting the same
            // number again would rebuild an identical matrix and fail the check. Both lie inside
            // the limits of all three parameters and differ from their defaults.
            Set(setter, FloatToScriptBits(30.0f + camera));
            EXPECT_FALSE(Equal(GlobalSettings.cameraMatrix, before)) << setter;
            EXPECT_TRUE(Equal(GlobalSettings.viewMatrix, camera ? GlobalSettings.cameraMatrix : FixedView()))
                << setter << " camera " << camera;
        }
    }
}

// Components wrap and are not clamped: -3 becomes 253, 257 becomes 1, and 1000 becomes 1000 - 3 *
// 256 = 232. The call returns 1 in either case.
TEST_F(PluginStateTest, SetLightColorKeepsTheLowBytes) {
    using solidar::GlobalSettings;
    EXPECT_EQ(plugin.Call("SolidarPlugin::SetLightColor^3", kInstance, 255, 128, 0), 1);
    EXPECT_EQ(GlobalSettings.lightColor[0], 255);
    EXPECT_EQ(GlobalSettings.lightColor[1], 128);
    EXPECT_EQ(GlobalSettings.lightColor[2], 0);
    EXPECT_EQ(plugin.Call("SolidarPlugin::SetLightColor^3", kInstance, -3, 257, 1000), 1);
    EXPECT_EQ(GlobalSettings.lightColor[0], 253);
    EXPECT_EQ(GlobalSettings.lightColor[1], 1);
    EXPECT_EQ(GlobalSettings.lightColor[2], 232);
}

// Writes one value for each band, all different, so an entry that is shifted, swapped or skipped
// shows up at its index.
TEST_F(PluginStateTest, LoadCelShadingMapFillsTheMap) {
    TempDir dir;
    std::vector<int> values;
    for (int i = 0; i < solidar::CelShadingBands; ++i) values.push_back(i * 6);
    const std::string path = dir.Write("bands.shd", solidar_authoring::WriteShd(values));
    EXPECT_EQ(plugin.Call("SolidarPlugin::LoadCelShadingMap^1", kInstance, path.c_str()), 1);
    for (int i = 0; i < solidar::CelShadingBands; ++i) EXPECT_EQ(solidar::GlobalSettings.celShadingMap[i], i * 6) << i;
}

}  // namespace
