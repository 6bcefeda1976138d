// Saved games through the real plugin in the stand-in engine, which saves and restores as
// the engine does: a restored game is the saved one, picture for picture.
#include <allegro.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "authoring/authoring.h"
#include "support/model_fixtures.h"
#include "formats/saved_game_format.h"
#include "state/global_settings.h"
#include "support/plugin_harness.h"

namespace {

using namespace solidar_authoring;
using standin::GameEndedExitCode;

constexpr intptr_t kInstance = 0;  // the game's SolidarPlugin variable, ignored
constexpr int eNormal = 0;
constexpr int eTalk = 1;
constexpr int kFrames = 40;  // compared after a restore: past the end of every animation
constexpr char kDamaged[] = "^Solidar - Saved game data is damaged.\n$";
constexpr char kNewer[] = "^Solidar - Saved game was made by a newer version of Solidar.\n$";

using Picture = std::vector<int>;

// A case's name as a test name: its words joined by underscores.
template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case> &param) {
    std::string name = param.param.name;
    for (char &ch : name) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
}

class SavedGames : public ::testing::Test {
public:
    void SetUp() override {
        model = folder.Write("square.ms3d", WriteMs3d(model_fixtures::AnimatedSquareMs3d(5, 10)));
        wave = folder.Write("wave.ms3d", WriteMs3d(model_fixtures::AnimatedSquareMs3d(6, -6)));
        hero = AddCharacter(120);
        normalView = Hero().defview;
        friendly = AddCharacter(220);
        extraView = game.engine.AddView(8, 1, 0);
        game.engine.EnterRoom(1);
        game.Call("SolidarPlugin::set_Camera", kInstance, 1);
        game.Call("SolidarPlugin::set_Light", kInstance, 2);
        heroObject = MakeObject(hero);
        friendObject = MakeObject(friendly);
        game.Call("Solidar::set_Interpolation", heroObject, 1);
        game.Call("Solidar::ExtraView^1", heroObject, extraView + 1);
        game.Call("Solidar::LoadExtraAnimation^4", heroObject, 0, 0, 5, wave.c_str());
        game.Call("Solidar::DefaultSound^3", heroObject, eNormal, 2, 7);
        game.engine.RunFrame();
    }

    // A 3-D character has views of its own, or it shows another's picture.
    int AddCharacter(int x) {
        AGSCharacter ch = standin::DefaultCharacter();
        ch.defview = ch.view = game.engine.AddView(8, 2, 0);
        ch.talkview = game.engine.AddView(8, 2, 0);
        ch.x = x;
        ch.y = 160;
        ch.walkspeed = 2;
        return game.engine.AddCharacter(ch);
    }

    void *MakeObject(int character) {
        void *obj = game.CallPointer("Solidar::Create^1", character);
        game.Call("Solidar::LoadModel^1", obj, model.c_str());
        game.Call("Solidar::LoadDefaultAnimation^4", obj, eNormal, 0, 4, model.c_str());
        game.Call("Solidar::LoadDefaultAnimation^4", obj, eTalk, 1, 3, model.c_str());
        return obj;
    }

    AGSCharacter &Hero() { return game.engine.Character(hero); }

    Picture Shot() {
        BITMAP *screen = game.engine.Screen();
        Picture pixels;
        pixels.reserve(static_cast<size_t>(screen->w * screen->h));
        for (int y = 0; y < screen->h; ++y)
            for (int x = 0; x < screen->w; ++x) pixels.push_back(getpixel(screen, x, y));
        return pixels;
    }

    std::vector<Picture> Play(int frames) {
        std::vector<Picture> shots;
        for (int frame = 0; frame < frames; ++frame) {
            game.engine.RunFrame();
            shots.push_back(Shot());
        }
        return shots;
    }

    void *Handle(const standin::SavedGame &saved, int character) {
        for (const standin::SavedObject &object : saved.objects) {
            if (object.data.size() == 12 && object.data[8] == character)
                return const_cast<void *>(game.engine.ManagedObjectAddress(object.handle));
        }
        return nullptr;
    }

    PluginHarness game;
    TempDir folder;
    std::string model, wave;
    int normalView = 0, extraView = 0;  // the hero's
    int hero = 0, friendly = 0;
    void *heroObject = nullptr;
    void *friendObject = nullptr;
};

// The game saved in the middle of something and played on, then restored and played
// again: every composited screen of the second run is the first run's. The engine moves
// the characters of a restored game once before its first frame: that frame is the one
// after the first frame drawn after the save.
struct MidwayCase {
    const char *name;
    std::function<void(SavedGames &)> start;
    int framesBeforeSave;
};

class SavedMidway : public SavedGames, public ::testing::WithParamInterface<MidwayCase> {};

TEST_P(SavedMidway, RestoredGameShowsThePicturesOfTheGameNeverRestored) {
    const MidwayCase &c = GetParam();
    c.start(*this);
    Play(c.framesBeforeSave);
    const standin::SavedGame saved = game.engine.SaveGame();
    const std::vector<Picture> uninterrupted = Play(kFrames + 1);
    ASSERT_EQ(game.engine.RestoreGame(saved), 1) << game.engine.LastError();
    const std::vector<Picture> restored = Play(kFrames);
    for (int frame = 0; frame < kFrames; ++frame) {
        ASSERT_TRUE(uninterrupted[frame + 1] == restored[frame]) << c.name << ": frame " << frame << " differs";
    }
    EXPECT_NE(uninterrupted.front(), uninterrupted.back()) << "nothing moved";
    EXPECT_EQ(game.engine.FreeSpriteDeletions(), 0);
}

const MidwayCase kMidwayCases[] = {
    {"walk", [](SavedGames &t) { t.game.engine.Walk(t.hero, {{40, 180}}); }, 6},
    {"turn",
     [](SavedGames &t) {
         t.game.Call("SolidarPlugin::set_TurnSpeed", kInstance, 8.0f);
         t.Hero().loop = 3;
     },
     5},
    {"cross-fade",
     [](SavedGames &t) {
         t.game.Call("SolidarPlugin::set_AnimationBlend", kInstance, 12);
         t.game.engine.Walk(t.hero, {{134, 160}});
     },
     10},
    {"walk starting, turning and fading",
     [](SavedGames &t) {
         t.game.Call("SolidarPlugin::set_TurnSpeed", kInstance, 15.0f);
         t.game.Call("SolidarPlugin::set_AnimationBlend", kInstance, 6);
         t.game.engine.Walk(t.hero, {{260, 160}});
     },
     3},
    {"extra animation", [](SavedGames &t) { t.game.Call("Solidar::Animate^1", t.heroObject, 0); }, 7},
    {"talk and face",
     [](SavedGames &t) {
         t.game.engine.Talk(t.friendly, 30);
         t.game.Call("Solidar::FaceLocation^3", t.heroObject, 300, 100, 920);
     },
     3},
};

INSTANTIATE_TEST_SUITE_P(Midway, SavedMidway, ::testing::ValuesIn(kMidwayCases), CaseName<MidwayCase>);

// The real engine went on showing what it had drawn of a sprite redrawn in place after a
// restore, so until the next room entry every render of a restored game shows its picture
// under a new number; after one, a walking character's picture that fits is redrawn in its
// sprite again.
TEST_F(SavedGames, AfterARestoreEveryPictureHasASpriteOfItsOwnUntilARoomEntry) {
    game.engine.Walk(hero, {{40, 180}});
    Play(6);  // past the turn on the spot: the character moves at every frame
    const standin::SavedGame saved = game.engine.SaveGame();
    ASSERT_EQ(game.engine.RestoreGame(saved), 1) << game.engine.LastError();
    auto heroSprites = [&](int frames) {
        std::vector<int> shown;
        for (int i = 0; i < frames; ++i) {
            game.engine.RunFrame();
            shown.push_back(game.engine.GetViewFrame(Hero().view + 1, 0, 0)->pic);
        }
        return shown;
    };
    const std::vector<int> restored = heroSprites(5);
    for (size_t i = 1; i < restored.size(); ++i) EXPECT_NE(restored[i], restored[i - 1]) << "frame " << i;
    game.engine.EnterRoom(1);
    const std::vector<int> entered = heroSprites(5);
    int redrawn = 0;
    for (size_t i = 1; i < entered.size(); ++i) redrawn += entered[i] == entered[i - 1];
    EXPECT_GT(redrawn, 0);
    EXPECT_EQ(game.engine.FreeSpriteDeletions(), 0);
}

// Saved during Animate, restored after the animation has ended and unlocked the view: the
// restored game plays the rest of it and unlocks the view again at its end.
TEST_F(SavedGames, AnExtraAnimationSavedUnderWayEndsAfterTheRestore) {
    game.Call("Solidar::Animate^1", heroObject, 0);
    Play(4);
    ASSERT_EQ(Hero().view, extraView);
    const standin::SavedGame saved = game.engine.SaveGame();
    Play(kFrames);
    ASSERT_EQ(Hero().view, normalView);
    const int unlocks = game.engine.ViewUnlocks();
    ASSERT_EQ(game.engine.RestoreGame(saved), 1) << game.engine.LastError();
    EXPECT_EQ(Hero().view, extraView);
    Play(kFrames);
    EXPECT_EQ(Hero().view, normalView);
    EXPECT_EQ(game.engine.ViewUnlocks(), unlocks + 1);
}

// Props come back on their joints, at their places, with their offsets, turns and sizes; the
// game restored shows what the saved one would have shown.
TEST_F(SavedGames, PropsComeBackWithTheGame) {
    const std::string prop = folder.Write("prop.ms3d", WriteMs3d(model_fixtures::SquareMs3d(-5, 5, model_fixtures::Sides::Both)));
    ASSERT_EQ(game.CallInt("Solidar::AttachProp^2", heroObject, prop.c_str(), "root"), 1);
    ASSERT_EQ(game.CallInt("Solidar::AttachProp^2", heroObject, prop.c_str(), "ROOT"), 2);
    ASSERT_EQ(game.CallInt("Solidar::DetachProp^1", heroObject, 1), 1);
    ASSERT_EQ(game.CallInt("Solidar::SetPropOffset^4", heroObject, 2, 0.0f, 25.0f, 3.0f), 1);
    ASSERT_EQ(game.CallInt("Solidar::SetPropRotation^4", heroObject, 2, 0.0f, 0.0f, 30.0f), 1);
    ASSERT_EQ(game.CallInt("Solidar::SetPropScale^2", heroObject, 2, 1.5f), 1);
    const standin::SavedGame saved = game.engine.SaveGame();
    const std::vector<Picture> expected = Play(kFrames);
    ASSERT_EQ(game.CallInt("Solidar::DetachProp^1", heroObject, 2), 1);
    ASSERT_EQ(game.CallInt("Solidar::AttachProp^2", friendObject, prop.c_str(), "root"), 1);
    ASSERT_EQ(game.engine.RestoreGame(saved), 1) << game.engine.LastError();
    EXPECT_TRUE(Play(kFrames) == expected) << "the restored game draws other pictures";
    void *restoredHero = Handle(saved, hero), *restoredFriend = Handle(saved, friendly);
    EXPECT_EQ(game.CallInt("Solidar::DetachProp^1", restoredHero, 1), 0) << "place 1 was free";
    EXPECT_EQ(game.CallInt("Solidar::DetachProp^1", restoredFriend, 1), 0) << "attached after the save";
    EXPECT_EQ(game.CallInt("Solidar::DetachProp^1", restoredHero, 2), 1);
}

// The script's handles designate the restored objects: bound to their characters, with
// what the script gave them, and the objects Create hands out for those characters.
TEST_F(SavedGames, HandlesWorkAfterARestore) {
    game.Call("Solidar::set_Scale", heroObject, 2.5f);
    game.Call("Solidar::SetOrientation^3", heroObject, 10.0f, 20.0f, 30.0f);
    const standin::SavedGame saved = game.engine.SaveGame();
    game.Call("Solidar::set_Scale", heroObject, 4.0f);
    game.Call("Solidar::set_Interpolation", heroObject, 0);
    ASSERT_EQ(game.engine.RestoreGame(saved), 1) << game.engine.LastError();
    void *restored = Handle(saved, hero);
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(game.CallPointer("Solidar::Create^1", hero), restored);
    EXPECT_EQ(game.CallPointer("Solidar::get_agsChar", restored), &Hero());
    EXPECT_FLOAT_EQ(game.CallFloat("Solidar::get_Scale", restored), 2.5f);
    EXPECT_NEAR(game.CallFloat("Solidar::get_OrientationZ", restored), 30.0f, 1e-4);
    EXPECT_EQ(game.CallInt("Solidar::get_Interpolation", restored), 1);
    // Slots, their frame ranges and their sounds came back with the model.
    EXPECT_EQ(game.CallInt("Solidar::DefaultSound^3", restored, eNormal, 4, 1), 1);
    EXPECT_EQ(game.CallInt("Solidar::DefaultSound^3", restored, eNormal, 5, 1), 0);
    EXPECT_EQ(game.CallInt("Solidar::DefaultSound^3", restored, eTalk, 2, 1), 1);
    EXPECT_EQ(game.CallInt("Solidar::DefaultSound^3", restored, eTalk, 3, 1), 0);
    EXPECT_EQ(game.CallInt("Solidar::LoadExtraAnimation^4", restored, 0, 0, 5, wave.c_str()), 0);
    EXPECT_EQ(game.CallInt("Solidar::Animate^1", restored, 0), 1);
}

// Each setting is changed after the save; the restore gives back the saved value.
TEST_F(SavedGames, SettingsComeBackAsSaved) {
    struct Setting {
        const char *setter;
        const char *getter;
        float saved, changed;  // the floats for float settings, else whole numbers
        bool isFloat;
    };
    const Setting settings[] = {
        {"SolidarPlugin::set_CameraHeight", "SolidarPlugin::get_CameraHeight", 14, 6, true},
        {"SolidarPlugin::set_CameraRotation", "SolidarPlugin::get_CameraRotation", 20, -10, true},
        {"SolidarPlugin::set_CameraFov", "SolidarPlugin::get_CameraFov", 70, 100, true},
        {"SolidarPlugin::set_Light", "SolidarPlugin::get_Light", 2, 1, false},
        {"SolidarPlugin::set_AmbientLight", "SolidarPlugin::get_AmbientLight", 0.25f, 0.75f, true},
        {"SolidarPlugin::set_DrawBackFaces", "SolidarPlugin::get_DrawBackFaces", 1, 0, false},
        {"SolidarPlugin::set_Outline", "SolidarPlugin::get_Outline", 2, 0, false},
        {"SolidarPlugin::set_Shadow", "SolidarPlugin::get_Shadow", 1, 0, false},
        {"SolidarPlugin::set_ShadowStrength", "SolidarPlugin::get_ShadowStrength", 0.3f, 0.9f, true},
        {"SolidarPlugin::set_TurnSpeed", "SolidarPlugin::get_TurnSpeed", 12, 40, true},
        {"SolidarPlugin::set_AnimationBlend", "SolidarPlugin::get_AnimationBlend", 5, 9, false},
        {"SolidarPlugin::set_SquarePixels", "SolidarPlugin::get_SquarePixels", 1, 0, false},
        {"SolidarPlugin::set_LevelOfDetail", "SolidarPlugin::get_LevelOfDetail", 1, 0, false},
        {"SolidarPlugin::set_Camera", "SolidarPlugin::get_Camera", 0, 1, false},
    };
    auto set = [&](const Setting &s, float value) {
        if (s.isFloat) {
            game.Call(s.setter, kInstance, value);
        } else {
            game.Call(s.setter, kInstance, static_cast<int>(value));
        }
    };
    for (const Setting &s : settings) set(s, s.saved);
    game.Call("SolidarPlugin::SetGlobalLight^4", kInstance, 0.5f, 1.0f, 0.0f, 0.0f);
    game.Call("SolidarPlugin::SetLightColor^3", kInstance, 10, 20, 30);
    game.engine.RunFrame();
    const Picture before = Shot();
    const standin::SavedGame saved = game.engine.SaveGame();
    for (const Setting &s : settings) set(s, s.changed);
    game.Call("SolidarPlugin::SetGlobalLight^4", kInstance, 0.9f, 0.0f, 1.0f, 0.0f);
    game.Call("SolidarPlugin::SetLightColor^3", kInstance, 200, 0, 0);
    ASSERT_EQ(game.engine.RestoreGame(saved), 1) << game.engine.LastError();
    for (const Setting &s : settings) {
        if (s.isFloat) {
            EXPECT_FLOAT_EQ(game.CallFloat(s.getter, kInstance), s.saved) << s.getter;
        } else {
            EXPECT_EQ(game.CallInt(s.getter, kInstance), static_cast<int>(s.saved)) << s.getter;
        }
    }
    EXPECT_FLOAT_EQ(game.CallFloat("SolidarPlugin::get_GlobalLightLevel", kInstance), 0.5f);
    EXPECT_FLOAT_EQ(game.CallFloat("SolidarPlugin::get_GlobalLightX", kInstance), 1.0f);
    game.engine.RunFrame();
    EXPECT_TRUE(Shot() == before) << "the restored settings draw another picture";
}

// The whole settings record as the saved game had it, the cel-shading map and the
// matrices built from the camera's settings included.
TEST(SavedGamesInProcess, TheSettingsRecordComesBackWhole) {
    PluginHarness game(Screen{}, standin::DefaultEngineVersion, PluginHarness::InProcess);
    TempDir folder;
    const std::string bands = folder.WriteText("bands.shd", "10\n20\n30\n40\n50\n60\n70\n80\n90\n100\n");
    const std::string flat = folder.WriteText("flat.shd", "5\n");
    game.engine.AddCharacter(standin::DefaultCharacter());
    game.engine.EnterRoom(1);
    auto configure = [&](float height, int mode, const std::string &map) {
        game.Call("SolidarPlugin::set_CameraHeight", kInstance, height);
        game.Call("SolidarPlugin::set_CameraRotation", kInstance, height * 2);
        game.Call("SolidarPlugin::set_Camera", kInstance, mode);
        game.Call("SolidarPlugin::set_Light", kInstance, mode + 1);
        game.Call("SolidarPlugin::SetLightColor^3", kInstance, mode * 40, 7, 9);
        game.Call("SolidarPlugin::LoadCelShadingMap^1", kInstance, map.c_str());
    };
    configure(15.0f, 1, bands);
    const solidar::GlobalSettingsRecord saved = solidar::GlobalSettings;
    const standin::SavedGame savedGame = game.engine.SaveGame();
    configure(4.0f, 0, flat);
    ASSERT_EQ(game.engine.RestoreGame(savedGame), 1) << game.engine.LastError();
    const solidar::GlobalSettingsRecord &now = solidar::GlobalSettings;
    EXPECT_EQ(now.cameraHeight, saved.cameraHeight);
    EXPECT_EQ(now.cameraRotation, saved.cameraRotation);
    EXPECT_EQ(now.cameraMode, saved.cameraMode);
    EXPECT_EQ(now.lightMode, saved.lightMode);
    EXPECT_EQ(std::memcmp(now.lightColor, saved.lightColor, sizeof saved.lightColor), 0);
    EXPECT_EQ(std::memcmp(now.celShadingMap, saved.celShadingMap, sizeof saved.celShadingMap), 0);
    for (const auto &[restored, original] : {std::pair{&now.viewMatrix, &saved.viewMatrix},
                                              std::pair{&now.cameraMatrix, &saved.cameraMatrix},
                                              std::pair{&now.floorMatrix, &saved.floorMatrix}}) {
        EXPECT_EQ(std::memcmp(restored, original, sizeof(solidar::Matrix3x4)), 0);
    }
}

// Objects made after the save are gone after the restore, an object deleted since is back,
// and the sprites: none deleted that the plugin did not own, none left over.
TEST_F(SavedGames, ARestoreReplacesTheObjectsOfTheGameItEnds) {
    const int third = AddCharacter(60);
    const standin::SavedGame saved = game.engine.SaveGame();
    void *late = MakeObject(third);
    game.Call("Solidar::set_Scale", late, 3.0f);
    game.Call("Solidar::Delete", friendObject);
    Play(3);
    ASSERT_EQ(game.engine.RestoreGame(saved), 1) << game.engine.LastError();
    Play(3);
    EXPECT_EQ(game.CallPointer("Solidar::Create^1", friendly), Handle(saved, friendly));
    // The saved game's two pictures, no more.
    EXPECT_EQ(game.engine.DynamicSpriteCount(), 2);
    void *fresh = game.CallPointer("Solidar::Create^1", third);
    EXPECT_FLOAT_EQ(game.CallFloat("Solidar::get_Scale", fresh), 1.0f);
    EXPECT_EQ(game.engine.FreeSpriteDeletions(), 0);
}

// A handle the script kept of an object it had deleted comes back refused, and the picture
// the deleted object left on its character goes when a new object takes it over, not one
// that the game made after the save.
TEST_F(SavedGames, ADeletedObjectsHandleAndPictureComeBack) {
    game.Call("Solidar::Delete", friendObject);
    const standin::SavedGame saved = game.engine.SaveGame();
    void *later = game.CallPointer("Solidar::Create^1", friendly);
    game.Call("Solidar::set_Scale", later, 3.0f);
    Play(2);
    ASSERT_EQ(game.engine.RestoreGame(saved), 1) << game.engine.LastError();
    void *kept = const_cast<void *>(game.engine.ManagedObjectAddress(saved.objects[1].handle));
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(game.CallInt("Solidar::set_Scale", kept, 2.0f), 0);
    EXPECT_EQ(game.CallPointer("Solidar::get_agsChar", kept), nullptr);
    Play(1);
    EXPECT_EQ(game.engine.DynamicSpriteCount(), 2);
    void *again = game.CallPointer("Solidar::Create^1", friendly);
    ASSERT_NE(again, kept);
    EXPECT_FLOAT_EQ(game.CallFloat("Solidar::get_Scale", again), 1.0f);
    Play(1);
    EXPECT_EQ(game.engine.DynamicSpriteCount(), 2);
    EXPECT_EQ(game.engine.FreeSpriteDeletions(), 0);
}

// An engine older than the post-restore event ends the restore at the next frame: a save
// without Solidar's data then leaves the objects drawn again, as after that event.
TEST_F(SavedGames, WithoutThePostRestoreEventTheNextFrameEndsTheRestore) {
    static AGS_EngineOnEvent_t plugin = nullptr;
    plugin = game.engine.LoadedPlugin().engineOnEvent;
    game.engine.LoadedPlugin().engineOnEvent = [](int event, intptr_t data) -> intptr_t {
        return event == AGSE_POSTRESTOREGAME ? 0 : plugin(event, data);
    };
    const standin::SavedGame saved = game.engine.SaveGame();
    ASSERT_EQ(game.engine.RestoreGame(saved), 1) << game.engine.LastError();
    Play(2);
    standin::SavedGame old = saved;
    for (standin::SavedObject &object : old.objects) object.data = {0};
    old.hasPluginData = false;
    ASSERT_EQ(game.engine.RestoreGame(old), 1) << game.engine.LastError();
    const size_t notified = game.engine.NotifiedSprites().size();
    Play(1);
    EXPECT_EQ(game.engine.NotifiedSprites().size(), notified + 2) << "both objects drawn again";
    EXPECT_EQ(game.engine.FreeSpriteDeletions(), 0);
    game.engine.LoadedPlugin().engineOnEvent = plugin;
}

// --- Damaged saved data -------------------------------------------------------------------

void PutU32(std::vector<char> &data, size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) data[offset + static_cast<size_t>(i)] = static_cast<char>(value >> (8 * i));
}

// The plugin data's header is 16 bytes, the settings 73 (71 before version 2, which added
// square pixels last, 72 before version 4, which added the level of detail after them); the
// first object's character number follows the object count.
constexpr size_t kSquarePixels = 16 + 71;
constexpr size_t kLevelOfDetail = 16 + 72;
constexpr size_t kFirstObjectCharacter = 16 + 73 + 4;

struct DamageCase {
    const char *name;
    void (*damage)(standin::SavedGame &saved);
    const char *message;
};

const DamageCase kDamageCases[] = {
    {"cut in half", [](standin::SavedGame &s) { s.pluginData.resize(s.pluginData.size() / 2); }, kDamaged},
    {"cut in the header", [](standin::SavedGame &s) { s.pluginData.resize(10); }, kDamaged},
    {"missing though its handles are there", [](standin::SavedGame &s) { s.hasPluginData = false; }, kDamaged},
    {"foreign", [](standin::SavedGame &s) { s.pluginData[0] = 'X'; }, kDamaged},
    {"newer", [](standin::SavedGame &s) { PutU32(s.pluginData, 8, solidar::SavedDataVersion + 1); }, kNewer},
    {"length past the data", [](standin::SavedGame &s) { PutU32(s.pluginData, 12, 0xFFFFFFF0u); }, kDamaged},
    {"length short of the data",
     [](standin::SavedGame &s) { PutU32(s.pluginData, 12, static_cast<uint32_t>(s.pluginData.size() - 4)); },
     kDamaged},
    {"trailing bytes",
     [](standin::SavedGame &s) {
         s.pluginData.insert(s.pluginData.end(), 4, 0);
         PutU32(s.pluginData, 12, static_cast<uint32_t>(s.pluginData.size()));
     },
     kDamaged},
    {"character past the game's", [](standin::SavedGame &s) { PutU32(s.pluginData, kFirstObjectCharacter, 250); },
     kDamaged},
    {"square pixels 2", [](standin::SavedGame &s) { s.pluginData[kSquarePixels] = 2; }, kDamaged},
    {"level of detail 2", [](standin::SavedGame &s) { s.pluginData[kLevelOfDetail] = 2; }, kDamaged},
    {"camera rotation out of range", [](standin::SavedGame &s) { PutU32(s.pluginData, 20, 0x43480000u); },
     kDamaged},  // 200 degrees
    {"handle of another format", [](standin::SavedGame &s) { s.objects[0].data[0] = 'X'; }, kDamaged},
    {"handle cut short", [](standin::SavedGame &s) { s.objects[0].data.resize(6); }, kDamaged},
    {"handle of a newer version", [](standin::SavedGame &s) { s.objects[0].data[4] = 2; }, kNewer},
    {"handle of a character past the table", [](standin::SavedGame &s) { s.objects[0].data[9] = 2; }, kDamaged},
    {"handle of a character the data lacks",
     [](standin::SavedGame &s) { s.objects[0].data[8] = static_cast<char>(5); }, kDamaged},
};

// A record of an older version, made before square pixels or the level of detail (and
// props), restores with what it lacks off. The objects are deleted first: the record then
// differs from today's only in the settings.
struct OlderRecord {
    uint32_t version;
    bool hasSquarePixels;
};

class OlderSave : public SavedGames, public ::testing::WithParamInterface<OlderRecord> {};

TEST_P(OlderSave, RestoresWithTheLaterSettingsOff) {
    const OlderRecord &c = GetParam();
    game.Call("Solidar::Delete", heroObject);
    game.Call("Solidar::Delete", friendObject);
    game.Call("SolidarPlugin::set_SquarePixels", kInstance, 1);
    game.Call("SolidarPlugin::set_LevelOfDetail", kInstance, 1);
    standin::SavedGame saved = game.engine.SaveGame();
    ASSERT_EQ(saved.pluginData[kSquarePixels], 1);
    ASSERT_EQ(saved.pluginData[kLevelOfDetail], 1);
    saved.pluginData.erase(saved.pluginData.begin() + (c.hasSquarePixels ? kLevelOfDetail : kSquarePixels),
                           saved.pluginData.begin() + kLevelOfDetail + 1);
    PutU32(saved.pluginData, 8, c.version);
    PutU32(saved.pluginData, 12, static_cast<uint32_t>(saved.pluginData.size()));
    ASSERT_EQ(game.engine.RestoreGame(saved), 1) << game.engine.LastError();
    EXPECT_EQ(game.CallInt("SolidarPlugin::get_SquarePixels", kInstance), c.hasSquarePixels ? 1 : 0);
    EXPECT_EQ(game.CallInt("SolidarPlugin::get_LevelOfDetail", kInstance), 0);
}

INSTANTIATE_TEST_SUITE_P(Versions, OlderSave, ::testing::Values(OlderRecord{1, false}, OlderRecord{3, true}));

class DamagedSave : public SavedGames, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedSave, EndsTheGameWithAMessage) {
    standin::SavedGame saved = game.engine.SaveGame();
    ASSERT_TRUE(saved.hasPluginData);
    GetParam().damage(saved);
    EXPECT_EXIT(game.engine.RestoreGame(saved), ::testing::ExitedWithCode(GameEndedExitCode), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedSave, ::testing::ValuesIn(kDamageCases), CaseName<DamageCase>);

// Models are loaded again from their files: one gone since the save ends the game as
// LoadModel does.
TEST_F(SavedGames, AModelFileGoneSinceTheSaveEndsTheGameWithTheLoadersMessage) {
    const standin::SavedGame saved = game.engine.SaveGame();
    ASSERT_EQ(std::remove(model.c_str()), 0);
    EXPECT_EXIT(game.engine.RestoreGame(saved), ::testing::ExitedWithCode(GameEndedExitCode),
                "^G3DObject::LoadMS3D - Unable to open file: .*square\\.ms3d\n$");
}

}  // namespace
