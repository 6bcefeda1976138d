// The Solidar script object through the real plugin in the stand-in engine, called
// exactly as a game script calls it. Where a test must see state that no script can read
// (the slot being played, the frame position) it looks into the object the plugin gave
// out, whose layout is the plugin's own header.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "authoring/authoring.h"
#include "state/solidar_table.h"
#include "support/model_fixtures.h"
#include "support/plugin_harness.h"

namespace {

using standin::GameEndedExitCode;

// Numbers of the default animations, which are also their slots. Extra animation n lies in slot 4
// + n, so extras 0 to 49 fill slots 4 to 53, and there are 54 slots in all.
constexpr int eNormal = 0;
constexpr int eTalk = 1;
constexpr int eIdle = 2;
constexpr int eThink = 3;

// The number after ^ counts the script's arguments without the object itself: SetOrientation^3
// takes an object and three angles. Property getters and setters carry no count. The order is part
// of what the test checks, so an entry must stand here at the place where the plugin registers it.
const char *const kRegisteredNames[] = {
    "SolidarPlugin::GetSolidarAt^2",
    "SolidarPlugin::get_Camera",
    "SolidarPlugin::set_Camera",
    "SolidarPlugin::get_CameraHeight",
    "SolidarPlugin::set_CameraHeight",
    "SolidarPlugin::get_CameraRotation",
    "SolidarPlugin::set_CameraRotation",
    "SolidarPlugin::get_CameraFov",
    "SolidarPlugin::set_CameraFov",
    "SolidarPlugin::get_Light",
    "SolidarPlugin::set_Light",
    "SolidarPlugin::get_AmbientLight",
    "SolidarPlugin::set_AmbientLight",
    "SolidarPlugin::SetGlobalLight^4",
    "SolidarPlugin::get_GlobalLightLevel",
    "SolidarPlugin::get_GlobalLightX",
    "SolidarPlugin::get_GlobalLightY",
    "SolidarPlugin::get_GlobalLightZ",
    "SolidarPlugin::SetLightColor^3",
    "SolidarPlugin::get_DrawBackFaces",
    "SolidarPlugin::set_DrawBackFaces",
    "SolidarPlugin::get_Outline",
    "SolidarPlugin::set_Outline",
    "SolidarPlugin::LoadCelShadingMap^1",
    "Solidar::Create^1",
    "Solidar::get_agsChar",
    "Solidar::SetOrientation^3",
    "Solidar::get_OrientationX",
    "Solidar::set_OrientationX",
    "Solidar::get_OrientationY",
    "Solidar::set_OrientationY",
    "Solidar::get_OrientationZ",
    "Solidar::set_OrientationZ",
    "Solidar::get_Scale",
    "Solidar::set_Scale",
    "Solidar::FaceLocation^2",
    "Solidar::FaceLocation^3",
    "Solidar::get_Interpolation",
    "Solidar::set_Interpolation",
    "Solidar::ExtraView^1",
    "Solidar::Animate^1",
    "Solidar::LoadModel^1",
    "Solidar::LoadDefaultAnimation^4",
    "Solidar::LoadExtraAnimation^4",
    "Solidar::DeleteDefaultAnimation^1",
    "Solidar::DeleteExtraAnimation^1",
    "Solidar::DefaultSound^3",
    "Solidar::ExtraSound^3",
    "Solidar::Delete",
    "SolidarPlugin::get_Shadow",
    "SolidarPlugin::set_Shadow",
    "SolidarPlugin::get_ShadowStrength",
    "SolidarPlugin::set_ShadowStrength",
    "SolidarPlugin::get_TurnSpeed",
    "SolidarPlugin::set_TurnSpeed",
    "SolidarPlugin::get_AnimationBlend",
    "SolidarPlugin::set_AnimationBlend",
    "SolidarPlugin::get_ModelBudget",
    "SolidarPlugin::set_ModelBudget",
    "SolidarPlugin::get_MemoryBudget",
    "SolidarPlugin::set_MemoryBudget",
    "Solidar::LoadDefaultClip^3",
    "Solidar::LoadExtraClip^3",
    "SolidarPlugin::get_SquarePixels",
    "SolidarPlugin::set_SquarePixels",
    "Solidar::AttachProp^2",
    "Solidar::DetachProp^1",
    "Solidar::SetPropOffset^4",
    "Solidar::SetPropRotation^4",
    "Solidar::SetPropScale^2",
    "SolidarPlugin::get_LevelOfDetail",
    "SolidarPlugin::set_LevelOfDetail",
};

// A game with one character (number 0) in room 1, its normal view 0 of eight loops.
class SolidarTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for every test, so each one gets its own engine and plugin,
    // and handle numbers start again at 1.
    PluginHarness game;
    int hero = -1;

    // The view comes first and so has index 0, the view the default character shows. Tests later
    // read this view to see which sprite the plugin put in.
    void SetUp() override {
        game.engine.AddView(8, 2, game.engine.AddSprite(FilledBitmap(32, 4, 4, 0, 0, 255)));
        hero = game.engine.AddCharacter(standin::DefaultCharacter());
        game.engine.EnterRoom(1);
    }

    // Goes through the registered script function and returns what a script would get: a handle,
    // or null if the number is refused.
    void *Create(int charid) { return game.CallPointer("Solidar::Create^1", charid); }
    // The pointer a script holds is a SolidarHandle, which in turn points to the object in the
    // plugin's table. The cast is unchecked and both pointers are followed, so pass only the
    // handle of a live object, never null.
    static solidar::Solidar &Inside(void *object) { return *static_cast<solidar::SolidarHandle *>(object)->object; }
};

TEST_F(SolidarTest, RegistersAllFunctionsInOrder) {
    std::vector<std::string> names;
    for (const auto &entry : game.engine.RegisteredFunctions()) names.push_back(entry.name);
    // Comparing whole vectors checks spelling, order and count at once. A function registered
    // twice or in another place fails as well.
    EXPECT_EQ(names, std::vector<std::string>(std::begin(kRegisteredNames), std::end(kRegisteredNames)));
}

TEST_F(SolidarTest, CreateBindsTheCharacterAndRegistersAHandle) {
    void *obj = Create(hero);
    ASSERT_NE(obj, nullptr);
    // The address is compared, not the contents: scripts must get the engine's own character
    // record, so that what they change there takes effect.
    EXPECT_EQ(game.CallPointer("Solidar::get_agsChar", obj), &game.engine.Character(hero));
    EXPECT_EQ(game.engine.ManagedObjectCount(), 1);
    EXPECT_EQ(game.engine.ManagedObjectAddress(1), obj);
}

TEST_F(SolidarTest, CreateTwiceGivesTheSameObjectUnchanged) {
    void *obj = Create(hero);
    // The scale serves as a marker. If the second Create had made or reset an object, it would
    // read 1.0 again.
    game.Call("Solidar::set_Scale", obj, 2.5f);
    EXPECT_EQ(Create(hero), obj);
    EXPECT_FLOAT_EQ(game.CallFloat("Solidar::get_Scale", obj), 2.5f);
    EXPECT_EQ(game.engine.ManagedObjectCount(), 1);
}

// The game has one character: a number the engine does not count is refused too, where
// asking the engine for its record would end the game.
TEST_F(SolidarTest, CreateOutsideTheTableOrTheGameGivesNull) {
    // The values take in both sides of the one valid number 0, numbers far beyond it and the
    // smallest int. That last one is written as a subtraction because the literal 2147483648 does
    // not fit an int.
    for (int charid : {-1, 1, 5, 299, 300, 1000, -2147483647 - 1}) {
        EXPECT_EQ(Create(charid), nullptr) << charid;
    }
    // A refusal must not leave a registered handle behind.
    EXPECT_EQ(game.engine.ManagedObjectCount(), 0);
}

TEST_F(SolidarTest, ScaleMustBePositive) {
    void *obj = Create(hero);
    EXPECT_FLOAT_EQ(game.CallFloat("Solidar::get_Scale", obj), 1.0f);
    // Negative zero compares equal to zero, and every comparison with NaN is false. A check
    // written as scale <= 0 would let NaN through, while one that accepts only scale > 0 refuses
    // all four.
    for (float refused : {0.0f, -1.0f, -0.0f, std::nanf("")}) {
        EXPECT_EQ(game.CallInt("Solidar::set_Scale", obj, refused), 0) << refused;
        EXPECT_FLOAT_EQ(game.CallFloat("Solidar::get_Scale", obj), 1.0f);
    }
    EXPECT_EQ(game.CallInt("Solidar::set_Scale", obj, 2.5f), 1);
    EXPECT_FLOAT_EQ(game.CallFloat("Solidar::get_Scale", obj), 2.5f);
}

// The value is cut to its low byte and then read as yes or no. 256 is 0x100 with low byte 0 and
// reads 0, 257 is 0x101 and reads 1, and -1 has low byte 0xFF and still reads as 1, not as 255.
TEST_F(SolidarTest, InterpolationLooksAtTheLowByteOnly) {
    void *obj = Create(hero);
    EXPECT_EQ(game.CallInt("Solidar::get_Interpolation", obj), 0);
    const struct {
        int value;
        int reads;
    } cases[] = {{1, 1}, {0, 0}, {256, 0}, {257, 1}, {-1, 1}, {2, 1}, {512, 0}};
    for (const auto &c : cases) {
        EXPECT_EQ(game.CallInt("Solidar::set_Interpolation", obj, c.value), 1);
        EXPECT_EQ(game.CallInt("Solidar::get_Interpolation", obj), c.reads) << c.value;
    }
}

// The angles are kept in radians, with an offset on x, and converted back to degrees on reading,
// so they are compared with a tolerance. Setting one axis must leave the other two as they were.
TEST_F(SolidarTest, OrientationReadsBackInDegreesWithoutModel) {
    void *obj = Create(hero);
    EXPECT_EQ(game.CallInt("Solidar::SetOrientation^3", obj, 10.0f, 20.0f, 30.0f), 1);
    EXPECT_NEAR(game.CallFloat("Solidar::get_OrientationX", obj), 10.0f, 1e-4);
    EXPECT_NEAR(game.CallFloat("Solidar::get_OrientationY", obj), 20.0f, 1e-4);
    EXPECT_NEAR(game.CallFloat("Solidar::get_OrientationZ", obj), 30.0f, 1e-4);
    EXPECT_EQ(game.CallInt("Solidar::set_OrientationX", obj, -45.0f), 1);
    EXPECT_NEAR(game.CallFloat("Solidar::get_OrientationX", obj), -45.0f, 1e-4);
    EXPECT_NEAR(game.CallFloat("Solidar::get_OrientationY", obj), 20.0f, 1e-4);
    EXPECT_NEAR(game.CallFloat("Solidar::get_OrientationZ", obj), 30.0f, 1e-4);
    // The model turned half a turn about x, as every model without a kind is.
    EXPECT_NEAR(Inside(obj).model.orientation.x, -45.0 * 0.017453292519943295 + 3.141592653589793, 1e-6);
}

TEST_F(SolidarTest, OrientationSettersMarkDirtyAndInterpolationDoesNot) {
    void *obj = Create(hero);
    solidar::Solidar &s = Inside(obj);
    const struct {
        const char *name;
        bool marks;
    } setters[] = {{"Solidar::set_OrientationX", true}, {"Solidar::set_OrientationY", true},
                   {"Solidar::set_OrientationZ", true}, {"Solidar::set_Scale", true},
                   {"Solidar::set_Interpolation", false}, {"Solidar::ExtraView^1", false}};
    for (const auto &setter : setters) {
        // Creating the object or the setter before may have left the mark set. Clearing it in each
        // round makes the result belong to this setter alone.
        s.dirty = 0;
        game.Call(setter.name, obj, 1.0f);
        EXPECT_EQ(s.dirty, setter.marks ? 1 : 0) << setter.name;
    }
    s.dirty = 0;
    game.Call("Solidar::SetOrientation^3", obj, 1.0f, 2.0f, 3.0f);
    EXPECT_EQ(s.dirty, 1);
}

// Slot 0 accepts a sound for frame 0 even though no animation was loaded, and refuses frames 1 and
// -1.
TEST_F(SolidarTest, SlotZeroAlwaysHasOneSilentFrame) {
    void *obj = Create(hero);
    EXPECT_EQ(game.CallInt("Solidar::DefaultSound^3", obj, eNormal, 0, 7), 1);
    EXPECT_EQ(game.CallInt("Solidar::DefaultSound^3", obj, eNormal, 1, 7), 0);
    EXPECT_EQ(game.CallInt("Solidar::DefaultSound^3", obj, eNormal, -1, 7), 0);
    EXPECT_EQ(Inside(obj).frameSounds[0]->soundNumbers[0], 7);

    // Deleting slot 0 succeeds with nothing loaded, unlike the other slots. It puts a new single
    // frame in place, so the sound 7 set above is gone, and the slot takes sounds again at once.
    EXPECT_EQ(game.CallInt("Solidar::DeleteDefaultAnimation^1", obj, eNormal), 1);
    ASSERT_NE(Inside(obj).frameSounds[0], nullptr);
    EXPECT_EQ(Inside(obj).frameSounds[0]->frameCount, 1);
    EXPECT_EQ(Inside(obj).frameSounds[0]->soundNumbers[0], 0);
    EXPECT_EQ(game.CallInt("Solidar::DefaultSound^3", obj, eNormal, 0, 8), 1);
}

// Slots at the edge of each range: 53 and 49 are valid but empty, 54 and 50 are the first ones
// beyond, and -1 lies below. All give 0 and none ends the game, unlike Animate and the loading
// functions, which stop it for a number out of range.
TEST_F(SolidarTest, SlotsNotLoadedOrOutOfRangeRefuseQuietly) {
    void *obj = Create(hero);
    const struct {
        const char *name;
        int slot;
    } refusals[] = {
        {"Solidar::DefaultSound^3", eTalk},         {"Solidar::DefaultSound^3", 53},
        {"Solidar::DefaultSound^3", 54},            {"Solidar::DefaultSound^3", -1},
        {"Solidar::ExtraSound^3", 0},               {"Solidar::ExtraSound^3", 49},
        {"Solidar::ExtraSound^3", 50},              {"Solidar::ExtraSound^3", -1},
        {"Solidar::DeleteDefaultAnimation^1", eTalk}, {"Solidar::DeleteDefaultAnimation^1", 54},
        {"Solidar::DeleteDefaultAnimation^1", -1},  {"Solidar::DeleteExtraAnimation^1", 0},
        {"Solidar::DeleteExtraAnimation^1", 50},    {"Solidar::DeleteExtraAnimation^1", -1},
    };
    for (const auto &r : refusals) {
        // The sound functions take a frame and a sound number after the slot, the delete functions
        // only the slot, so the name decides how many arguments to pass.
        const bool sound = std::string(r.name).find("Sound") != std::string::npos;
        const int result = sound ? game.CallInt(r.name, obj, r.slot, 0, 5) : game.CallInt(r.name, obj, r.slot);
        EXPECT_EQ(result, 0) << r.name << " " << r.slot;
    }
}

// With no animation in the slot, Animate must give up before it touches anything: the current slot
// stays 0 and the character keeps its normal view.
TEST_F(SolidarTest, AnimateOfAnAnimationNotLoadedChangesNothing) {
    void *obj = Create(hero);
    const int view = game.engine.AddView(4, 2, 0);
    // ExtraView takes the number a script uses, one above the engine's index, and the object keeps
    // the index. Hence view + 1 goes in and view is stored.
    game.Call("Solidar::ExtraView^1", obj, view + 1);
    EXPECT_EQ(Inside(obj).extraView, view);
    EXPECT_EQ(game.CallInt("Solidar::Animate^1", obj, 3), 0);
    EXPECT_EQ(Inside(obj).currentSlot, 0);
    EXPECT_EQ(game.engine.Character(hero).view, 0);
}

TEST_F(SolidarTest, FaceLocationNeedsCameraMode) {
    void *obj = Create(hero);
    AGSCharacter &ch = game.engine.Character(hero);
    const int16_t loop = ch.loop;
    // Without camera mode both forms return 0 and must not turn the character, record a target or
    // leave a turn pending.
    EXPECT_EQ(game.CallInt("Solidar::FaceLocation^2", obj, ch.x - 50, ch.y), 0);
    EXPECT_EQ(game.CallInt("Solidar::FaceLocation^3", obj, ch.x - 50, ch.y, 919), 0);
    EXPECT_EQ(ch.loop, loop);
    EXPECT_EQ(Inside(obj).facePending, 0);

    game.Call("SolidarPlugin::set_Camera", 0, 1);
    // Cleared so that the mark seen below can only come from FaceLocation.
    Inside(obj).dirty = 0;
    EXPECT_EQ(game.CallInt("Solidar::FaceLocation^2", obj, ch.x - 50, ch.y), 1);
    EXPECT_EQ(ch.loop, 1);  // the engine turned the character left
    EXPECT_EQ(Inside(obj).faceTargetX, ch.x - 50);
    EXPECT_EQ(Inside(obj).faceTargetY, ch.y);
    EXPECT_EQ(Inside(obj).facePending, 1);
    EXPECT_EQ(Inside(obj).dirty, 1);
    EXPECT_EQ(game.CallInt("Solidar::FaceLocation^3", obj, ch.x + 50, ch.y, 920), 1);
    EXPECT_EQ(ch.loop, 1);  // not blocking: the engine turns it over the next frames
    // Eight times the frames of one turning step leaves time for a turn through all eight loops,
    // so the character has arrived at loop 2 whichever way round it goes.
    for (int frame = 0; frame < 8 * standin::TurnStepFrames(ch.animspeed); ++frame) game.engine.RunFrame();
    EXPECT_EQ(ch.loop, 2);
}

// After Delete the handle is refused by Delete itself and by the setters, and the character can
// get a new object, which starts with the default scale and not with 2.5.
TEST_F(SolidarTest, DeleteFreesTheEntryAndCreateMakesANewObject) {
    void *obj = Create(hero);
    game.Call("Solidar::set_Scale", obj, 2.5f);
    EXPECT_EQ(game.CallInt("Solidar::Delete", obj), 1);
    EXPECT_EQ(game.CallInt("Solidar::Delete", obj), 0);  // no longer an object of the table
    EXPECT_EQ(game.CallInt("Solidar::set_Scale", obj, 3.0f), 0);

    void *again = Create(hero);
    ASSERT_NE(again, nullptr);
    EXPECT_FLOAT_EQ(game.CallFloat("Solidar::get_Scale", again), 1.0f);
    EXPECT_EQ(game.engine.ManagedObjectCount(), 2);  // the old handle stays registered
}

// The engine dropping a live object's handle leaves the object in the table; the next
// Create hands the script a handle the engine knows again.
TEST_F(SolidarTest, DisposeKeepsALiveObjectAndCreateRegistersItAgain) {
    void *obj = Create(hero);
    // The engine numbers its handles from 1, so this drops the one Create made. The object is
    // still found by character, and registering it again gives handle 2.
    game.engine.ReleaseHandle(1);
    EXPECT_EQ(game.engine.ManagedObjectCount(), 0);
    EXPECT_EQ(Create(hero), obj);
    EXPECT_EQ(game.engine.ManagedObjectCount(), 1);
    EXPECT_EQ(game.engine.ManagedObjectAddress(2), obj);
    EXPECT_EQ(game.CallInt("Solidar::set_Scale", obj, 2.0f), 1);
    EXPECT_FLOAT_EQ(game.CallFloat("Solidar::get_Scale", obj), 2.0f);
    // A further Create finds the handle registered and must not add another, or the engine would
    // count the same object twice.
    EXPECT_EQ(Create(hero), obj);
    EXPECT_EQ(game.engine.ManagedObjectCount(), 1);
}

// A script may keep the handle of a deleted object: it stays refused and never reaches an
// object made later, whose memory cannot be the deleted one's while the handle lives.
TEST_F(SolidarTest, HandleOfADeletedObjectNeverControlsANewOne) {
    void *old = Create(hero);
    ASSERT_EQ(game.CallInt("Solidar::Delete", old), 1);
    // Several rounds give the allocator a chance to hand out the old address again. It cannot
    // while the old handle is registered, as the memory behind it is still held.
    for (int round = 0; round < 3; ++round) {
        void *fresh = Create(hero);
        ASSERT_NE(fresh, nullptr);
        EXPECT_NE(fresh, old) << round;
        EXPECT_EQ(game.CallInt("Solidar::set_Scale", old, 3.0f), 0);
        EXPECT_FLOAT_EQ(game.CallFloat("Solidar::get_Scale", fresh), 1.0f);
        ASSERT_EQ(game.CallInt("Solidar::Delete", fresh), 1);
    }
    // The old handle and those of the three rounds: Delete takes an object out of the table but
    // leaves its handle registered with the engine.
    EXPECT_EQ(game.engine.ManagedObjectCount(), 4);
}

// The engine's Dispose frees a deleted object (AddressSanitizer would see a double free or
// a leak); one deleted without a handle is freed at once.
TEST_F(SolidarTest, DisposeAfterDeleteFreesTheObject) {
    // The two orders of letting go. First Delete and then the release of the handle, where the
    // release frees the memory. Then the release before Delete, where no handle is left to wait
    // for and Delete frees it.
    void *obj = Create(hero);
    EXPECT_EQ(game.CallInt("Solidar::Delete", obj), 1);
    game.engine.ReleaseHandle(1);
    EXPECT_EQ(game.engine.ManagedObjectCount(), 0);
    void *again = Create(hero);
    game.engine.ReleaseHandle(2);
    EXPECT_EQ(game.CallInt("Solidar::Delete", again), 1);
    EXPECT_EQ(game.engine.ManagedObjectCount(), 0);
}

// A handle is saved as the character it designates: "SLDH", version 1, the number.
TEST_F(SolidarTest, SavedHandlesOfMySolidarNameTheirCharacter) {
    Create(hero);
    const standin::SavedGame saved = game.engine.SaveGame();
    ASSERT_EQ(saved.objects.size(), 1u);
    EXPECT_EQ(saved.objects[0].type, "MySolidar");
    // Twelve bytes: the four letters, then the version and the character's number as 32-bit values
    // with the low byte first. The number of hero is 0 here, so it fits the single byte it is cast
    // to.
    const std::vector<char> expected = {'S', 'L', 'D', 'H', 1, 0, 0, 0, static_cast<char>(hero), 0, 0, 0};
    EXPECT_EQ(saved.objects[0].data, expected);
}

// Every function that takes an object, with arguments that would be valid for one.
struct MemberCall {
    const char *name;
    int argumentCount;  // after the object
    // Unused places are filled with zeros by the initialiser. A call with more than four arguments
    // needs a larger array here and in CallMember.
    intptr_t arguments[4];
};

// Script arguments travel as integers the size of a pointer, so a string is passed as its address.
// A string literal lives as long as the program, which keeps the address valid for every call.
const intptr_t kFile = reinterpret_cast<intptr_t>("model.ms3d");
// Floats are passed as their bit pattern in an integer. A plain conversion of 2.0f would give the
// integer 2 and not the float.
const intptr_t kTwo = FloatToScriptBits(2.0f);

// Slots and frame ranges are chosen within the limits whose violation ends the game, such as 0 to
// 49 for Animate, so no call can stop the test over its numbers.
const MemberCall kMemberCalls[] = {
    {"Solidar::get_agsChar", 0, {}},
    {"Solidar::SetOrientation^3", 3, {kTwo, kTwo, kTwo}},
    {"Solidar::get_OrientationX", 0, {}},
    {"Solidar::set_OrientationX", 1, {kTwo}},
    {"Solidar::get_OrientationY", 0, {}},
    {"Solidar::set_OrientationY", 1, {kTwo}},
    {"Solidar::get_OrientationZ", 0, {}},
    {"Solidar::set_OrientationZ", 1, {kTwo}},
    {"Solidar::get_Scale", 0, {}},
    {"Solidar::set_Scale", 1, {kTwo}},
    {"Solidar::FaceLocation^2", 2, {10, 10}},
    {"Solidar::FaceLocation^3", 3, {10, 10, 919}},
    {"Solidar::get_Interpolation", 0, {}},
    {"Solidar::set_Interpolation", 1, {1}},
    {"Solidar::ExtraView^1", 1, {1}},
    {"Solidar::Animate^1", 1, {0}},
    {"Solidar::LoadModel^1", 1, {kFile}},
    {"Solidar::LoadDefaultAnimation^4", 4, {0, 0, 1, kFile}},
    {"Solidar::LoadExtraAnimation^4", 4, {0, 0, 1, kFile}},
    {"Solidar::DeleteDefaultAnimation^1", 1, {0}},
    {"Solidar::DeleteExtraAnimation^1", 1, {0}},
    {"Solidar::DefaultSound^3", 3, {0, 0, 5}},
    {"Solidar::ExtraSound^3", 3, {0, 0, 5}},
    {"Solidar::Delete", 0, {}},
    {"Solidar::LoadDefaultClip^3", 3, {0, kFile, kFile}},
    {"Solidar::LoadExtraClip^3", 3, {0, kFile, kFile}},
};

// Calls a function by name with the object as first argument, as a script's member call does. The
// result starts at -1, so a function that never sets it is not mistaken for one that refused with
// 0.
intptr_t CallMember(PluginHarness &game, const MemberCall &call, const void *object) {
    intptr_t args[5] = {reinterpret_cast<intptr_t>(object)};
    for (int i = 0; i < call.argumentCount; ++i) args[1 + i] = call.arguments[i];
    intptr_t result = -1;
    // The argument count includes the object. For FaceLocation^3 that is 1 + 3 = 4.
    EXPECT_TRUE(game.engine.CallScriptFunction(call.name, args, 1 + call.argumentCount, &result))
        << game.engine.LastError();
    return result;
}

TEST_F(SolidarTest, NullObjectIsRefusedByEveryFunction) {
    game.Call("SolidarPlugin::set_Camera", 0, 1);  // so that FaceLocation would act
    for (const MemberCall &call : kMemberCalls) EXPECT_EQ(CallMember(game, call, nullptr), 0) << call.name;
}

// A game saved by the plugin before saved games kept 3-D characters holds one byte per
// handle and no plugin data: the handle comes back refused by every function, and the
// objects of the game running before the restore stay, drawn again.
TEST_F(SolidarTest, HandleOfAnOldSavedGameIsRefusedByEveryFunction) {
    void *obj = Create(hero);
    game.Call("SolidarPlugin::set_Camera", 0, 1);  // so that FaceLocation would act
    game.Call("Solidar::set_Scale", obj, 2.0f);
    game.engine.RunFrame();
    standin::SavedGame old = game.engine.SaveGame();
    // Handle 7 is a number the running game has not used, as obj holds 1. The type name is
    // Solidar, where handles saved now carry MySolidar, and the single byte names no character.
    old.objects = {standin::SavedObject{7, "Solidar", {0}}};
    old.hasPluginData = false;
    // Counted before the restore, so that a larger number after the next frame proves a new
    // drawing.
    const size_t notified = game.engine.NotifiedSprites().size();
    ASSERT_TRUE(game.engine.RestoreGame(old)) << game.engine.LastError();
    const void *restored = game.engine.ManagedObjectAddress(7);
    ASSERT_NE(restored, nullptr);
    ASSERT_NE(restored, obj);
    // The list includes Delete and set_Scale. The checks after it show that none of these calls
    // reached the object that was already there.
    for (const MemberCall &call : kMemberCalls) EXPECT_EQ(CallMember(game, call, restored), 0) << call.name;
    EXPECT_FLOAT_EQ(game.CallFloat("Solidar::get_Scale", obj), 2.0f);
    EXPECT_EQ(Create(hero), obj);
    // Its sprite went with the restore: drawn again, without deleting what is no longer its.
    game.engine.RunFrame();
    EXPECT_GT(game.engine.NotifiedSprites().size(), notified);
    EXPECT_EQ(game.engine.FreeSpriteDeletions(), 0);
}

// The scale is changed after saving, so reading 2.0 shows that the value came from the saved game
// and not from the live object. Create must then find the restored object and not make a second
// one for the same character.
TEST_F(SolidarTest, RestoredHandleDesignatesItsCharactersObject) {
    void *obj = Create(hero);
    game.Call("Solidar::set_Scale", obj, 2.0f);
    const standin::SavedGame saved = game.engine.SaveGame();
    ASSERT_EQ(saved.objects.size(), 1u);
    game.Call("Solidar::set_Scale", obj, 3.0f);
    ASSERT_TRUE(game.engine.RestoreGame(saved)) << game.engine.LastError();
    // The engine hands the address out as const, while the script calls take a plain pointer, as a
    // script would hold.
    void *restored = const_cast<void *>(game.engine.ManagedObjectAddress(saved.objects[0].handle));
    EXPECT_FLOAT_EQ(game.CallFloat("Solidar::get_Scale", restored), 2.0f);
    EXPECT_EQ(game.CallPointer("Solidar::get_agsChar", restored), &game.engine.Character(hero));
    EXPECT_EQ(Create(hero), restored);
}

// --- Failures that end the game ----------------------------------------------------------

TEST_F(SolidarTest, AnimateOutsideTheRangeEndsTheGame) {
    // EXPECT_EXIT runs its statement in a child process, so ending the game there leaves this test
    // and obj unharmed, and the loop can go on. The pattern is matched against the child's stderr;
    // ^ and $ together demand that the message is all it prints.
    void *obj = Create(hero);
    for (int n : {50, -1}) {
        EXPECT_EXIT(game.Call("Solidar::Animate^1", obj, n), ::testing::ExitedWithCode(GameEndedExitCode),
                    "^Animate - Animation number must be between 0 and 49\n$")
            << n;
    }
}

// The object has no model, and still the message is about the number: the range of an extra
// animation is checked before the loader asks for a model.
TEST_F(SolidarTest, LoadExtraAnimationOutsideTheRangeEndsTheGame) {
    void *obj = Create(hero);
    for (int n : {50, -1}) {
        EXPECT_EXIT(game.Call("Solidar::LoadExtraAnimation^4", obj, n, 0, 1, "walk.ms3d"),
                    ::testing::ExitedWithCode(GameEndedExitCode),
                    "^LoadExtraAnimation - Animation number must be between 0 and 49\n$")
            << n;
    }
}

// No such file is written, yet the message names the format: the extension is judged before the
// file is opened. The backslashes make the dot in the pattern match only a dot.
TEST_F(SolidarTest, LoadModelOfAnUnknownFormatEndsTheGameWithTheLoadersMessage) {
    void *obj = Create(hero);
    EXPECT_EXIT(game.Call("Solidar::LoadModel^1", obj, "hero.obj"), ::testing::ExitedWithCode(GameEndedExitCode),
                "^G3DObject::LoadModel - Unknown file format: hero\\.obj\n$");
}

// A null name is treated as an empty one, which has no known extension, so the message ends after
// the colon and a space. The cast gives the null the type of a string argument.
TEST_F(SolidarTest, LoadModelWithNullNameEndsTheGameCleanly) {
    void *obj = Create(hero);
    EXPECT_EXIT(game.Call("Solidar::LoadModel^1", obj, static_cast<const char *>(nullptr)),
                ::testing::ExitedWithCode(GameEndedExitCode), "^G3DObject::LoadModel - Unknown file format: \n$");
}

TEST_F(SolidarTest, LoadingAnAnimationWithoutModelEndsTheGame) {
    void *obj = Create(hero);
    // Number 54 is out of range, but the loader asks for a model first, so all three give the same
    // message. The range message for it is tested with a model loaded, in
    // FailedLoadsEndTheGameWithTheLoadersMessage.
    for (int view : {eNormal, eTalk, 54}) {
        EXPECT_EXIT(game.Call("Solidar::LoadDefaultAnimation^4", obj, view, 0, 1, "walk.ms3d"),
                    ::testing::ExitedWithCode(GameEndedExitCode), "^G3DObject::LoadAnimation - No model loaded\n$")
            << view;
    }
    EXPECT_EXIT(game.Call("Solidar::LoadExtraAnimation^4", obj, 0, 0, 1, "walk.ms3d"),
                ::testing::ExitedWithCode(GameEndedExitCode), "^G3DObject::LoadAnimation - No model loaded\n$");
}

// Not a SolidarTest, because the colour depth has to be given when the harness is built. Create
// still works at 8 bits, and only LoadModel ends the game. It does so over the depth and not over
// hero.ms3d, which the test never writes.
TEST(SolidarEightBitTest, LoadModelEndsAnEightBitGame) {
    PluginHarness game(Screen{320, 200, 8});
    const int hero = game.engine.AddCharacter(standin::DefaultCharacter());
    void *obj = game.CallPointer("Solidar::Create^1", hero);
    EXPECT_EXIT(game.Call("Solidar::LoadModel^1", obj, "hero.ms3d"), ::testing::ExitedWithCode(GameEndedExitCode),
                "^Solidar - Game colour depth must be 16-bit or 32-bit\\.\n$");
}

// --- With a model ---------------------------------------------------------------------

namespace au = solidar_authoring;

// The quad with its vertices on one joint that turns over 30 frames at 24 per second.
au::Ms3dModel AnimatedQuad() {
    au::Ms3dModel model = model_fixtures::SquareMs3d();
    for (au::Ms3dVertex &v : model.vertices) v.boneIndex = 0;
    model.totalFrames = 30;
    au::Ms3dJoint joint;
    joint.name = "root";
    // Key times are in seconds: frame 30 at 24 frames per second is 30 / 24 = 1.25. The second key
    // turns the joint to (0, 1, 0), while both translation keys are zero, so the quad turns on the
    // spot.
    joint.rotationKeys = {{0.0f, {}}, {30.0f / 24, {0, 1, 0}}};
    joint.translationKeys = {{0.0f, {}}, {30.0f / 24, {}}};
    model.joints = {joint};
    return model;
}

au::EmdModel TriangleEmd() {
    au::EmdModel model;
    model.textures = {""};
    model.vertices = {{{0, 0, 0}, 0}, {{1, 0, 0}, 0}, {{0, 1, 0}, 0}};
    // vertexIndices[0] keeps its default and the other two are set, so the triangle uses the three
    // vertices in order.
    au::EmdTriangle t;
    t.vertexIndices[1] = 1;
    t.vertexIndices[2] = 2;
    model.triangles = {t};
    return model;
}

au::EsqSequence OneJointSequence() {
    au::EsqSequence sequence;
    sequence.joints.resize(1);
    return sequence;
}

// Every test starts with obj already holding the animated quad. The same file serves as model and
// as animation, so the skeletons match. An EMD model with its sequence lies beside it for tests
// that need a second kind.
class SolidarModelTest : public SolidarTest {
protected:
    TempDir dir;
    std::string ms3d, emd;
    void *obj = nullptr;

    void SetUp() override {
        // Must run first: it adds the character that Create needs below.
        SolidarTest::SetUp();
        ms3d = dir.Write("hero.ms3d", au::WriteMs3d(AnimatedQuad()));
        emd = dir.Write("robot.emd", au::WriteEmd(TriangleEmd()));
        dir.Write("robot.esq", au::WriteEsq(OneJointSequence()));
        obj = Create(hero);
        // A failed ASSERT in SetUp keeps the test body from running, so tests may take the model
        // as loaded.
        ASSERT_EQ(game.CallInt("Solidar::LoadModel^1", obj, ms3d.c_str()), 1);
    }

    // Both ends of the range count, so 0 and 9 load 10 frames.
    int LoadDefault(int view, int start, int end) {
        return game.CallInt("Solidar::LoadDefaultAnimation^4", obj, view, start, end, ms3d.c_str());
    }
    int LoadExtra(int n, int start, int end) {
        return game.CallInt("Solidar::LoadExtraAnimation^4", obj, n, start, end, ms3d.c_str());
    }
    // Looks obj up at each call, so after a test assigns a new handle to obj it gives the new
    // object.
    solidar::Solidar &s() { return Inside(obj); }
};

TEST_F(SolidarModelTest, LoadModelDoesNotMarkDirty) {
    // A second character, as obj already has a model. Its mark is cleared first, since creating
    // the object may have set it.
    void *other = Create(game.engine.AddCharacter(standin::DefaultCharacter()));
    Inside(other).dirty = 0;
    EXPECT_EQ(game.CallInt("Solidar::LoadModel^1", other, emd.c_str()), 1);
    EXPECT_EQ(Inside(other).dirty, 0);
    EXPECT_EQ(Inside(other).model.modelKind, solidar::EmdModel);
}

TEST_F(SolidarModelTest, OrientationReadsBackForEveryModelKind) {
    void *emdObject = Create(game.engine.AddCharacter(standin::DefaultCharacter()));
    ASSERT_EQ(game.CallInt("Solidar::LoadModel^1", emdObject, emd.c_str()), 1);
    for (void *object : {obj, emdObject}) {
        game.Call("Solidar::SetOrientation^3", object, 10.0f, 20.0f, 30.0f);
        EXPECT_NEAR(game.CallFloat("Solidar::get_OrientationX", object), 10.0f, 1e-4);
        EXPECT_NEAR(game.CallFloat("Solidar::get_OrientationY", object), 20.0f, 1e-4);
        EXPECT_NEAR(game.CallFloat("Solidar::get_OrientationZ", object), 30.0f, 1e-4);
        // Changing one angle at a time on each kind catches a setter that mixes up the axes: the
        // other two must survive being converted to the stored form and back.
        game.Call("Solidar::set_OrientationX", object, 70.0f);
        EXPECT_NEAR(game.CallFloat("Solidar::get_OrientationX", object), 70.0f, 1e-4);
        EXPECT_NEAR(game.CallFloat("Solidar::get_OrientationY", object), 20.0f, 1e-4);
        EXPECT_NEAR(game.CallFloat("Solidar::get_OrientationZ", object), 30.0f, 1e-4);
        game.Call("Solidar::set_OrientationZ", object, -5.0f);
        EXPECT_NEAR(game.CallFloat("Solidar::get_OrientationX", object), 70.0f, 1e-4);
        EXPECT_NEAR(game.CallFloat("Solidar::get_OrientationY", object), 20.0f, 1e-4);
        EXPECT_NEAR(game.CallFloat("Solidar::get_OrientationZ", object), -5.0f, 1e-4);
    }
    // The two kinds store the same script angles differently.
    const solidar::Vector3 &o = Inside(emdObject).model.orientation;
    // For an EMD model the stored x is the script's x plus a quarter turn, 70 + 90 = 160 degrees.
    // The stored y is the script's z with its sign turned, from -5 to 5 degrees, and the stored z
    // is the script's y, 20 degrees. Other models add half a turn to x.
    EXPECT_NEAR(o.x, 70 * 0.017453292519943295 + 1.5707963267948966, 1e-6);
    EXPECT_NEAR(o.y, 5 * 0.017453292519943295, 1e-6);
    EXPECT_NEAR(o.z, 20 * 0.017453292519943295, 1e-6);
}

TEST_F(SolidarModelTest, SlotZeroTakesTheLengthOfTheNormalAnimation) {
    EXPECT_EQ(LoadDefault(eNormal, 10, 29), 1);
    // 29 - 10 + 1 = 20 frames. Sounds are numbered from the start of the loaded range, not of the
    // file, so 19 is the last valid frame and 20 is refused.
    EXPECT_EQ(s().frameSounds[0]->frameCount, 20);
    EXPECT_EQ(game.CallInt("Solidar::DefaultSound^3", obj, eNormal, 19, 7), 1);
    EXPECT_EQ(game.CallInt("Solidar::DefaultSound^3", obj, eNormal, 20, 7), 0);
    EXPECT_EQ(s().frameSounds[0]->soundNumbers[19], 7);
}

// Slot 0 is the only one that can be loaded over without deleting it first. The sound on frame 3
// lies within the new range of 5 frames too, so finding it gone shows that the sounds are cleared
// and not just cut to length.
TEST_F(SolidarModelTest, NormalAnimationLoadsAgainAndClearsItsSounds) {
    ASSERT_EQ(LoadDefault(eNormal, 0, 9), 1);
    game.Call("Solidar::DefaultSound^3", obj, eNormal, 3, 9);
    EXPECT_EQ(LoadDefault(eNormal, 0, 4), 1);
    EXPECT_EQ(s().frameSounds[0]->frameCount, 5);
    EXPECT_EQ(s().model.animations[0].frameCount, 5);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(s().frameSounds[0]->soundNumbers[k], 0) << k;
}

// A refused load returns 0 and leaves the 10 frames as they were, sounds and animation alike.
// Deleting empties the slot, a second delete finds nothing and gives 0, and then the load
// succeeds.
TEST_F(SolidarModelTest, OtherSlotsMustBeDeletedBeforeLoadingAgain) {
    EXPECT_EQ(LoadDefault(eTalk, 0, 9), 1);
    EXPECT_EQ(LoadDefault(eTalk, 0, 4), 0);
    EXPECT_EQ(s().frameSounds[eTalk]->frameCount, 10);
    EXPECT_EQ(LoadExtra(0, 0, 9), 1);
    EXPECT_EQ(LoadExtra(0, 0, 4), 0);
    EXPECT_EQ(s().frameSounds[4]->frameCount, 10);
    EXPECT_EQ(s().model.animations[4].frameCount, 10);

    EXPECT_EQ(game.CallInt("Solidar::DeleteDefaultAnimation^1", obj, eTalk), 1);
    EXPECT_EQ(s().frameSounds[eTalk], nullptr);
    EXPECT_EQ(s().model.animations[eTalk].frameCount, 0);
    EXPECT_EQ(game.CallInt("Solidar::DeleteDefaultAnimation^1", obj, eTalk), 0);
    EXPECT_EQ(LoadDefault(eTalk, 0, 4), 1);
}

TEST_F(SolidarModelTest, ExtraSoundsFollowTheLoadedRange) {
    // Frames 5 to 9 are five frames, so sounds go on frames 0 to 4. The last check reads slot 4,
    // which is where extra animation 0 lies.
    ASSERT_EQ(LoadExtra(0, 5, 9), 1);
    EXPECT_EQ(game.CallInt("Solidar::ExtraSound^3", obj, 0, 4, 3), 1);
    EXPECT_EQ(game.CallInt("Solidar::ExtraSound^3", obj, 0, 5, 3), 0);
    EXPECT_EQ(game.CallInt("Solidar::ExtraSound^3", obj, 1, 0, 3), 0);  // not loaded
    EXPECT_EQ(s().frameSounds[4]->soundNumbers[4], 3);
}

TEST_F(SolidarModelTest, DeletingTheNormalAnimationLeavesOneSilentFrame) {
    ASSERT_EQ(LoadDefault(eNormal, 0, 9), 1);
    EXPECT_EQ(game.CallInt("Solidar::DeleteDefaultAnimation^1", obj, eNormal), 1);
    ASSERT_NE(s().frameSounds[0], nullptr);
    EXPECT_EQ(s().frameSounds[0]->frameCount, 1);
    EXPECT_EQ(s().model.animations[0].frameCount, 0);
}

TEST_F(SolidarModelTest, DeletingThePlayingSlotMakesSlotZeroCurrent) {
    ASSERT_EQ(LoadDefault(eTalk, 0, 9), 1);
    ASSERT_EQ(LoadExtra(3, 0, 9), 1);
    s().currentSlot = eTalk;  // as the frame update sets it for the talking view
    // Extra animation 3 is not the one playing, so deleting it must leave the current slot alone.
    // Only deleting the slot that plays goes back to slot 0.
    game.Call("Solidar::DeleteExtraAnimation^1", obj, 3);
    EXPECT_EQ(s().currentSlot, eTalk);
    game.Call("Solidar::DeleteDefaultAnimation^1", obj, eTalk);
    EXPECT_EQ(s().currentSlot, 0);

    ASSERT_EQ(LoadExtra(3, 0, 9), 1);
    // Animate needs a view to lock the character to, so one is set before it. The + 1 turns the
    // index from AddView into a script's view number.
    game.Call("Solidar::ExtraView^1", obj, game.engine.AddView(4, 2, 0) + 1);
    ASSERT_EQ(game.CallInt("Solidar::Animate^1", obj, 3), 1);
    EXPECT_EQ(s().currentSlot, 4 + 3);
    game.Call("Solidar::DeleteExtraAnimation^1", obj, 3);
    EXPECT_EQ(s().currentSlot, 0);
}

TEST_F(SolidarModelTest, AnimateStartsTheExtraAnimationFromItsFirstFrame) {
    ASSERT_EQ(LoadExtra(2, 0, 3), 1);
    const int view = game.engine.AddView(4, 2, 0);
    game.Call("Solidar::ExtraView^1", obj, view + 1);
    s().framePosition = 12.5f;  // where a longer animation left off, past this one's end
    s().lastFramePosition = 12.0f;
    EXPECT_EQ(game.CallInt("Solidar::Animate^1", obj, 2), 1);
    EXPECT_EQ(s().currentSlot, 4 + 2);
    EXPECT_EQ(game.engine.Character(hero).view, view);  // locked to the extra view
    game.engine.RunFrame();
    EXPECT_EQ(s().currentSlot, 4 + 2);
    // Compared exactly: the position must be set to 0, not worked out from the 12.5 left behind.
    // The new animation has only the frames 0 to 3, so going on from the old position would put it
    // past its end at once.
    EXPECT_EQ(s().framePosition, 0.0f);
    EXPECT_EQ(s().lastFramePosition, 0.0f);  // frame 0 posed
}

// Locking the character to a view the game lacks would end the game in the engine: Animate
// refuses instead, and the character goes on as it was, its views drawn as before.
TEST_F(SolidarModelTest, AnimateWithoutAnExtraViewTheGameHasChangesNothing) {
    ASSERT_EQ(LoadExtra(2, 0, 3), 1);
    // A script counts views from 1, so 1 to views are valid and views + 1 is the first that is
    // not. The last check uses views itself, which becomes the index views - 1.
    const int views = game.engine.ViewCount();
    const struct {
        const char *what;
        int viewNumber;  // given to ExtraView; 0 = none given
    } cases[] = {{"no ExtraView", 0}, {"view past the last", views + 1}, {"view far past it", 1000000},
                 {"negative view", -4}, {"the largest int", 2147483647}};
    // The case without ExtraView has to come first, as every later one leaves a number set in the
    // object.
    for (const auto &c : cases) {
        if (c.viewNumber != 0) game.Call("Solidar::ExtraView^1", obj, c.viewNumber);
        const int viewBefore = game.engine.Character(hero).view;
        EXPECT_EQ(game.CallInt("Solidar::Animate^1", obj, 2), 0) << c.what;
        EXPECT_EQ(s().currentSlot, 0) << c.what;
        EXPECT_EQ(game.engine.Character(hero).view, viewBefore) << c.what;
        game.Call("Solidar::set_Scale", obj, 1.5f);  // drawn again: its views patched
        // The scale change marks the object, and the mark being gone after three frames shows that
        // it is still drawn in its own views after the refusal.
        for (int frame = 0; frame < 3; ++frame) game.engine.RunFrame();
        EXPECT_EQ(s().currentSlot, 0) << c.what;
        EXPECT_EQ(s().dirty, 0) << c.what;
    }
    game.Call("Solidar::ExtraView^1", obj, views);  // the last view the game has
    EXPECT_EQ(game.CallInt("Solidar::Animate^1", obj, 2), 1);
    EXPECT_EQ(game.engine.Character(hero).view, views - 1);
}

TEST_F(SolidarModelTest, ASecondModelDropsTheAnimationsAndTheirSounds) {
    ASSERT_EQ(LoadDefault(eNormal, 0, 9), 1);
    ASSERT_EQ(LoadDefault(eTalk, 0, 9), 1);
    ASSERT_EQ(LoadExtra(7, 0, 9), 1);
    // Pretends that an extra animation is playing, to show that loading a model goes back to slot
    // 0, as the current slot would otherwise be empty.
    s().currentSlot = 4 + 7;
    ASSERT_EQ(game.CallInt("Solidar::LoadModel^1", obj, emd.c_str()), 1);
    EXPECT_EQ(s().currentSlot, 0);
    EXPECT_EQ(s().frameSounds[0]->frameCount, 1);
    // Starts at 1 because slot 0 is never without sounds: it falls back to its one silent frame,
    // checked just above.
    for (int slot = 1; slot < solidar::AnimationSlotCount; ++slot) {
        EXPECT_EQ(s().frameSounds[slot], nullptr) << slot;
        EXPECT_EQ(s().model.animations[slot].frameCount, 0) << slot;
    }
    EXPECT_EQ(LoadDefault(eTalk, 0, 4), 1);  // the slot is free again
}

TEST_F(SolidarModelTest, DeleteReleasesModelAndAnimations) {
    ASSERT_EQ(LoadDefault(eNormal, 0, 9), 1);
    // Extra animation 49 lies in slot 53, so the release has to cover the slots from the first to
    // the last.
    ASSERT_EQ(LoadExtra(49, 0, 9), 1);
    EXPECT_EQ(game.CallInt("Solidar::Delete", obj), 1);  // AddressSanitizer checks the release
}

TEST_F(SolidarModelTest, FailedLoadsEndTheGameWithTheLoadersMessage) {
    const std::string missing = dir.File("missing.ms3d");
    EXPECT_EXIT(game.Call("Solidar::LoadModel^1", obj, missing.c_str()), ::testing::ExitedWithCode(GameEndedExitCode),
                "G3DObject::LoadMS3D - Unable to open file: " + missing + "\n$");
    // With a model loaded the range check is reached, which the test without a model never sees.
    // Its limit is 53, as the loader counts slots and knows nothing of the split into default and
    // extra ones.
    EXPECT_EXIT(LoadDefault(54, 0, 1), ::testing::ExitedWithCode(GameEndedExitCode),
                "^G3DObject::LoadAnimation - Animation number must be between 0 and 53\n$");
    EXPECT_EXIT(LoadDefault(-1, 0, 1), ::testing::ExitedWithCode(GameEndedExitCode),
                "^G3DObject::LoadAnimation - Animation number must be between 0 and 53\n$");
    // Frames 6 to 5 run backwards. A range of one frame, with start equal to end, would be allowed
    // by the message's rule.
    EXPECT_EXIT(LoadDefault(eTalk, 6, 5), ::testing::ExitedWithCode(GameEndedExitCode),
                "^G3DObject::LoadAnimation - Frame numbers must be: 0 <= startFrame <= endFrame\n$");
    EXPECT_EXIT(game.Call("Solidar::LoadExtraAnimation^4", obj, 0, 0, 1, "walk.txt"),
                ::testing::ExitedWithCode(GameEndedExitCode),
                "^G3DObject::LoadAnimation - Unknown file format: walk\\.txt\n$");
}

TEST_F(SolidarModelTest, AnAnimationOfAnotherSkeletonEndsTheGameWithBothCounts) {
    au::Ms3dModel larger = AnimatedQuad();
    // A copy of the first joint makes two, against one in the model. Only the count needs to
    // differ for the load to fail.
    larger.joints.push_back(larger.joints[0]);
    larger.joints[1].name = "extra";
    const std::string file = dir.Write("larger.ms3d", au::WriteMs3d(larger));
    EXPECT_EXIT(game.Call("Solidar::LoadDefaultAnimation^4", obj, 0, 0, 1, file.c_str()),
                ::testing::ExitedWithCode(GameEndedExitCode),
                "^G3DObject::LoadMS3D - the animation's skeleton has 2 joints, the model's 1: " + file + "\n$");
}

// The quad's animation with a clip table: Spin is frames 0-9, Rest 10-29.
class SolidarClipTest : public SolidarModelTest {
protected:
    std::string clips;
    void SetUp() override {
        // The base loads obj from the file without a clip table. The file written here has the
        // same skeleton, so its frames fit that model.
        SolidarModelTest::SetUp();
        au::Ms3dModel model = AnimatedQuad();
        model.sections = true;
        model.hasModelComment = true;
        // The table is text in the model's comment: a heading line, then a line per clip with its
        // first and last frame, both included, and its name. Spin is 10 frames long and Rest 20,
        // so a frame count tells which one was loaded.
        model.modelComment = "solidar clips 1\nclip 0 9 Spin\nclip 10 29 Rest\n";
        clips = dir.Write("clips.ms3d", au::WriteMs3d(model));
    }
    int LoadDefaultClip(int view, const char *name, const std::string &file) {
        return game.CallInt("Solidar::LoadDefaultClip^3", obj, view, name, file.c_str());
    }
    int LoadExtraClip(int n, const char *name, const std::string &file) {
        return game.CallInt("Solidar::LoadExtraClip^3", obj, n, name, file.c_str());
    }
};

TEST_F(SolidarClipTest, ClipsLoadTheirFramesIntoTheSlot) {
    const struct {
        bool extra;
        int number, slot;
        const char *name;
        int first, frames;
    } cases[] = {
        {false, eNormal, 0, "Spin", 0, 10}, {false, eTalk, 1, "rest", 10, 20}, {false, eThink, 3, "SPIN", 0, 10},
        {true, 0, 4, "Rest", 10, 20},       {true, 49, 53, "Spin", 0, 10},
    };
    for (const auto &c : cases) {
        // The names rest and SPIN differ in case from the table, so the lookup must ignore case.
        // Extras 0 and 49 cover both ends of their range, slots 4 and 53.
        ASSERT_EQ(c.extra ? LoadExtraClip(c.number, c.name, clips) : LoadDefaultClip(c.number, c.name, clips), 1) << c.name;
        EXPECT_EQ(s().model.animations[c.slot].frameCount, c.frames) << c.slot;
        ASSERT_NE(s().frameSounds[c.slot], nullptr) << c.slot;
        EXPECT_EQ(s().frameSounds[c.slot]->frameCount, c.frames) << c.slot;
        // Saved games keep the frames, which restore without the table.
        EXPECT_EQ(s().animationLoads[c.slot].startFrame, c.first) << c.slot;
        // The end frame is included: Rest starts at 10 and has 20 frames, so it ends at 10 + 20 -
        // 1 = 29.
        EXPECT_EQ(s().animationLoads[c.slot].endFrame, c.first + c.frames - 1) << c.slot;
        EXPECT_EQ(s().animationLoads[c.slot].file, clips) << c.slot;
    }
    // A slot that holds an animation refuses like the frame-range loads; slot 0 may be reloaded.
    EXPECT_EQ(LoadDefaultClip(eTalk, "Spin", clips), 0);
    // Slot 4 holds Rest. Had Spin been loaded over it, the count below would be 10 and not 20.
    EXPECT_EQ(LoadExtraClip(0, "Spin", clips), 0);
    EXPECT_EQ(s().model.animations[4].frameCount, 20);
    EXPECT_EQ(LoadDefaultClip(eNormal, "Rest", clips), 1);
    EXPECT_EQ(s().model.animations[0].frameCount, 20);
}

TEST_F(SolidarClipTest, AClipThatCannotLoadEndsTheGameSayingWhy) {
    // A sequence file has no clip table, so asking for a clip in it gives the same message as a
    // model without one, with none as the list of clips.
    const std::string esq = dir.Write("walk.esq", au::WriteEsq(OneJointSequence()));
    const std::string missing = dir.File("missing.ms3d");
    EXPECT_EXIT(LoadDefaultClip(eNormal, "Jump", clips), ::testing::ExitedWithCode(GameEndedExitCode),
                "^LoadDefaultClip - No clip named \"Jump\" in " + clips + "; its clips: Spin, Rest\n$");
    EXPECT_EXIT(LoadExtraClip(2, "", clips), ::testing::ExitedWithCode(GameEndedExitCode),
                "^LoadExtraClip - No clip named \"\" in " + clips + "; its clips: Spin, Rest\n$");
    EXPECT_EXIT(LoadDefaultClip(eIdle, "Spin", ms3d), ::testing::ExitedWithCode(GameEndedExitCode),
                "^LoadDefaultClip - No clip named \"Spin\" in " + ms3d + "; its clips: none\n$");
    EXPECT_EXIT(LoadExtraClip(0, "Spin", esq), ::testing::ExitedWithCode(GameEndedExitCode),
                "^LoadExtraClip - No clip named \"Spin\" in " + esq + "; its clips: none\n$");
    // A file that cannot be opened is reported by the loader and not as an unknown clip.
    EXPECT_EXIT(LoadDefaultClip(eNormal, "Spin", missing), ::testing::ExitedWithCode(GameEndedExitCode),
                "^G3DObject::LoadMS3D - Unable to open file: " + missing + "\n$");
    // The number of an extra animation is checked under the name of the script function, before it
    // is turned into a slot. A default slot goes through as it is, so number 54 below gets the
    // loader's message.
    EXPECT_EXIT(LoadExtraClip(50, "Spin", clips), ::testing::ExitedWithCode(GameEndedExitCode),
                "^LoadExtraClip - Animation number must be between 0 and 49\n$");
    EXPECT_EXIT(LoadExtraClip(-1, "Spin", clips), ::testing::ExitedWithCode(GameEndedExitCode),
                "^LoadExtraClip - Animation number must be between 0 and 49\n$");
    EXPECT_EXIT(LoadDefaultClip(54, "Spin", clips), ::testing::ExitedWithCode(GameEndedExitCode),
                "^G3DObject::LoadAnimation - Animation number must be between 0 and 53\n$");
}

// --- Through the frame update ----------------------------------------------------------

class SolidarOnScreenTest : public SolidarModelTest {
protected:
    void SetUp() override {
        SolidarModelTest::SetUp();
        // With back faces drawn, the quad shows whichever way it is turned. The setting belongs to
        // the plugin and not to an object, so CreateWithModel need not repeat it.
        game.Call("SolidarPlugin::set_DrawBackFaces", 0, 1);
        game.Call("Solidar::set_Scale", obj, 60.0f);
    }

    // Gives the same character a new object after a Delete, with the model and scale that SetUp
    // gave the first one.
    void *CreateWithModel() {
        void *object = Create(hero);
        EXPECT_EQ(game.CallInt("Solidar::LoadModel^1", object, ms3d.c_str()), 1);
        game.Call("Solidar::set_Scale", object, 60.0f);
        return object;
    }

    // Views count from 1 here, so this is the character's normal view with index 0, at its first
    // loop and frame. The picture is the number of the sprite it shows.
    int32_t NormalViewPicture() { return game.engine.GetViewFrame(1, 0, 0)->pic; }
};

TEST_F(SolidarOnScreenTest, DeleteKeepsTheLastImageUntilANewObjectReplacesIt) {
    game.engine.RunFrame();
    // Kept in a local, since the object that knows the sprite is deleted before the last checks
    // need it.
    const int32_t shown = s().spriteSlot;
    ASSERT_TRUE(game.engine.IsDynamicSprite(shown));
    ASSERT_EQ(NormalViewPicture(), shown);

    ASSERT_EQ(game.CallInt("Solidar::Delete", obj), 1);
    // The count is taken after Delete and before the frame, so an equal number afterwards shows
    // that the frame update drew nothing.
    const size_t notified = game.engine.NotifiedSprites().size();
    game.engine.RunFrame();
    EXPECT_EQ(NormalViewPicture(), shown);  // frozen, still there
    EXPECT_TRUE(game.engine.IsDynamicSprite(shown));
    EXPECT_EQ(game.engine.NotifiedSprites().size(), notified);

    // Each new object for the character takes the frozen image over and replaces it.
    for (int cycle = 0; cycle < 3; ++cycle) {
        // obj must take the new handle, as s() below reads through it. One dynamic sprite in every
        // cycle shows that the old image is released when it is replaced and that none pile up.
        obj = CreateWithModel();
        game.engine.RunFrame();
        EXPECT_EQ(game.engine.DynamicSpriteCount(), 1) << cycle;
        EXPECT_EQ(NormalViewPicture(), s().spriteSlot) << cycle;
        ASSERT_EQ(game.CallInt("Solidar::Delete", obj), 1);
    }
}

// The second object is deleted before the shutdown, leaving a sprite that no live object owns.
// Shutdown must release that one as well as the sprite of the live object.
TEST_F(SolidarOnScreenTest, ShutdownReleasesTheSpritesOfLiveAndDeletedObjects) {
    void *other = Create(game.engine.AddCharacter(standin::DefaultCharacter()));
    ASSERT_EQ(game.CallInt("Solidar::LoadModel^1", other, ms3d.c_str()), 1);
    game.engine.RunFrame();
    ASSERT_EQ(game.engine.DynamicSpriteCount(), 2);
    ASSERT_EQ(game.CallInt("Solidar::Delete", other), 1);
    game.engine.ShutdownPlugin();
    EXPECT_EQ(game.engine.DynamicSpriteCount(), 0);
}

TEST_F(SolidarOnScreenTest, AnExtraAnimationPlaysOnceWhereverTheLastOneStopped) {
    ASSERT_EQ(LoadDefault(eNormal, 0, 29), 1);
    ASSERT_EQ(LoadExtra(0, 0, 3), 1);
    const int extraView = game.engine.AddView(8, 1, 0);
    game.Call("Solidar::ExtraView^1", obj, extraView + 1);
    game.engine.RunFrame();
    // The extra animation ends at frame 3. Going on from 20 would finish it at once, and the
    // number of locked frames would come out too small.
    s().framePosition = 20.0f;  // deep into the normal animation, past the extra one's end

    ASSERT_EQ(game.CallInt("Solidar::Animate^1", obj, 0), 1);
    const int animspeed = game.engine.Character(hero).animspeed;
    int lockedFrames = 0;
    // Counts the updates while the character is locked to the extra view. Four frames at an
    // animspeed of 4 would give 4 * 4 + 1 = 17, the last update being the one that unlocks it. The
    // limit of 100 ends the loop if the view is never unlocked.
    while (game.engine.Character(hero).view == extraView && lockedFrames < 100) {
        game.engine.RunFrame();
        ++lockedFrames;
    }
    // Four frames at animspeed updates each, then the view is unlocked.
    EXPECT_EQ(lockedFrames, 4 * animspeed + 1);
    EXPECT_EQ(game.engine.Character(hero).view, 0);
}

}  // namespace
