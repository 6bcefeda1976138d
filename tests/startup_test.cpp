// Start-up, room entry and shutdown of the real plugin in the stand-in engine.
#include <gtest/gtest.h>

#include <allegro.h>

#include <unistd.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "support/model_fixtures.h"
#include "support/plugin_harness.h"

// Allegro's current z-buffer: the plugin installs its own at the first room entry.
extern "C" ZBUFFER *_zbuffer;

namespace {

// Reads each row as 32-bit words, since Allegro's z-buffer is a 32-bit deep bitmap whose rows are
// reached through line[]. The test is on the raw bits, so one non-zero depth anywhere gives false.
// The pointer is dereferenced at once and must not be null.
bool AllZero(BITMAP *zbuffer) {
    for (int y = 0; y < zbuffer->h; ++y) {
        const uint32_t *row = reinterpret_cast<const uint32_t *>(zbuffer->line[y]);
        for (int x = 0; x < zbuffer->w; ++x) {
            if (row[x] != 0) return false;
        }
    }
    return true;
}

// Lets nm list the library's dynamic symbols and collects the names in a set, so neither their
// order nor duplicates matter. If the pipe can't be opened or nm prints nothing, the set is empty
// and a comparison with expected names fails.
std::set<std::string> DefinedDynamicSymbols(const char *path) {
    std::set<std::string> names;
    std::string command = std::string("nm -D --defined-only ") + path;
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) return names;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        char address[128], type[8], name[384];
        // Each width is one less than its array, which leaves room for the terminating zero. A
        // line such as "0000000000001130 T AGS_PluginV2" yields three fields and its name is kept;
        // lines with fewer fields are skipped.
        if (std::sscanf(line, "%127s %7s %383s", address, type, name) == 3) names.insert(name);
    }
    pclose(pipe);
    return names;
}

}  // namespace

TEST(Startup, PluginNameIsSolidar093) {
    PluginHarness game(Screen{}, standin::DefaultEngineVersion, PluginHarness::LoadedOnly);
    // An assertion, because the next lines call through function pointers that exist only once the
    // library is loaded.
    ASSERT_TRUE(game.engine.LoadedPlugin().IsLoaded());
    EXPECT_STREQ(game.engine.LoadedPlugin().getPluginName(), "Solidar 0.93");
    EXPECT_EQ(game.engine.LoadedPlugin().pluginV2(), 1);
}

TEST(Startup, ExportsExactlyTheTenEntryPoints) {
    std::set<std::string> expected = {
        "AGS_PluginV2",        "AGS_GetPluginName",  "AGS_EditorStartup", "AGS_EditorShutdown",
        "AGS_EditorProperties", "AGS_EditorSaveGame", "AGS_EditorLoadGame", "AGS_EngineStartup",
        "AGS_EngineOnEvent",   "AGS_EngineShutdown"};
    // Equality of sets fails on a missing export and on an additional one alike, so a new entry
    // point has to be entered in the list above as well.
    EXPECT_EQ(DefinedDynamicSymbols(SOLIDAR_PLUGIN_PATH), expected);
}

TEST(Startup, RequestsFrameRoomAndSavedGameEventsInOrder) {
    PluginHarness game;
    EXPECT_EQ(game.engine.RequestedEvents(),
              (std::vector<int32_t>{8, 4, 256, AGSE_SAVEGAME, AGSE_RESTOREGAME, AGSE_POSTRESTOREGAME}));
    EXPECT_EQ(game.engine.AbortCount(), 0);
}

TEST(Startup, Version15IsEnough) {
    PluginHarness game(Screen{}, 15);
    EXPECT_EQ(game.engine.AbortCount(), 0);
    EXPECT_EQ(game.engine.RequestedEvents().size(), 6u);
}

TEST(StartupDeathTest, EngineVersion14EndsTheGame) {
    // The statement runs in a child process, so ending the game doesn't end the test run. Both the
    // exit code and the text on stderr must match; the text is a regular expression, hence the
    // escaped full stop.
    EXPECT_EXIT({ PluginHarness game(Screen{}, 14); }, testing::ExitedWithCode(standin::GameEndedExitCode),
                "Engine interface is too old, need newer version of AGS\\.");
}

TEST(Startup, UnrequestedEventIsIgnoredWithResult0) {
    PluginHarness game;
    const standin::Plugin &plugin = game.engine.LoadedPlugin();
    for (int event : std::vector<int>{AGSE_KEYPRESS, AGSE_MOUSECLICK, AGSE_PREGUIDRAW, AGSE_LEAVEROOM, 512,
                                      AGSE_FINALSCREENDRAW, AGSE_PRESAVEGAME})
        EXPECT_EQ(plugin.engineOnEvent(event, 1), 0) << event;
    EXPECT_EQ(plugin.engineOnEvent(AGSE_POSTSCREENDRAW, 0), 0);
    EXPECT_EQ(game.engine.RaiseEvent(AGSE_KEYPRESS, 'a'), 0);
    EXPECT_EQ(game.engine.DynamicSpriteCount(), 0);
}

TEST(Startup, NoTargetsBeforeTheFirstRoomEntry) {
    PluginHarness game;
    EXPECT_EQ(game.engine.ScreenDimensionQueries(), 0);
    // The pointer is a global of Allegro shared by the whole process, so this also needs any
    // harness that ran earlier in it to have left the pointer null.
    EXPECT_EQ(_zbuffer, nullptr);
}

// Every screen the engine offers: the targets match it and the z-buffer starts empty.
class ScreenModes : public testing::TestWithParam<Screen> {};

TEST_P(ScreenModes, FirstRoomEntryMakesScreenSizedTargets) {
    Screen mode = GetParam();
    PluginHarness game(mode);
    EXPECT_EQ(game.engine.EnterRoom(1), 0);
    EXPECT_EQ(game.engine.AbortCount(), 0);
    EXPECT_EQ(get_color_depth(), mode.depth);
    // Must stop the test on failure, as the lines below read through the pointer.
    ASSERT_NE(_zbuffer, nullptr);
    EXPECT_EQ(_zbuffer->w, mode.width);
    EXPECT_EQ(_zbuffer->h, mode.height);
    EXPECT_TRUE(AllZero(_zbuffer));
    // The projection viewport is the whole screen.
    EXPECT_FLOAT_EQ(_persp_xoffset_f, mode.width / 2.0f);
    // With a 320 x 200 screen, offset and scale are both 160 across and both 100 down.
    EXPECT_FLOAT_EQ(_persp_yoffset_f, mode.height / 2.0f);
    EXPECT_FLOAT_EQ(_persp_xscale_f, mode.width / 2.0f);
    EXPECT_FLOAT_EQ(_persp_yscale_f, mode.height / 2.0f);
}

// Every screen size: the model rendered at the centre of the off-screen bitmap in the fixed
// view goes into the sprite, the targets are left empty, and picking finds the model where
// the engine shows it, around the character's position.
TEST_P(ScreenModes, ModelIsRenderedAndPickedWhereTheCharacterStands) {
    Screen mode = GetParam();
    TempDir dir;
    const std::string model = dir.File("square.ms3d");
    ASSERT_TRUE(model_fixtures::WriteSquareModel(model, 20));
    PluginHarness game(mode);
    AGSCharacter hero = standin::DefaultCharacter();
    hero.defview = hero.view = game.engine.AddView(8, 2, 0);
    game.engine.AddCharacter(hero);
    game.engine.EnterRoom(1);
    void *object = game.CallPointer("Solidar::Create^1", 0);
    ASSERT_NE(object, nullptr);
    game.Call("Solidar::LoadModel^1", object, model.c_str());
    game.engine.RunFrame();
    // The drawing went into the sprite; the targets are empty again.
    EXPECT_TRUE(AllZero(_zbuffer));
    ASSERT_EQ(game.engine.DynamicSpriteCount(), 1);
    int instance = 0;
    EXPECT_EQ(game.CallPointer("SolidarPlugin::GetSolidarAt^2", &instance, hero.x, hero.y), object);
    // The fixed view draws the model as large a part of every screen: 40 pixels above the
    // character on a 320-wide screen lie above it.
    const int above = 40 * mode.width / 320;
    EXPECT_EQ(game.CallPointer("SolidarPlugin::GetSolidarAt^2", &instance, hero.x, hero.y - above), nullptr);
}

// Seven sizes at two depths give 14 screens, the 16-bit ones first.
std::vector<Screen> AllScreens() {
    std::vector<Screen> screens;
    const int sizes[][2] = {{320, 200}, {320, 240}, {400, 300}, {640, 400}, {640, 480}, {800, 600}, {1024, 768}};
    for (int depth : {16, 32}) {
        for (const auto &size : sizes) screens.push_back(Screen{size[0], size[1], depth});
    }
    return screens;
}

// Names each case after its screen, such as 320x200x16, where the default would be a bare index.
// Names must be unique within the suite, so no screen may be listed twice.
INSTANTIATE_TEST_SUITE_P(AllSizesAndDepths, ScreenModes, testing::ValuesIn(AllScreens()),
                         [](const testing::TestParamInfo<Screen> &tested) {
                             return std::to_string(tested.param.width) + "x" + std::to_string(tested.param.height) +
                                    "x" + std::to_string(tested.param.depth);
                         });

// A fixture of its own, so that 15 and 24 bit go through the depth check alone and not through the
// tests of ScreenModes.
class OtherDepths : public testing::TestWithParam<int> {};

TEST_P(OtherDepths, PassTheDepthCheck) {
    PluginHarness game(Screen{320, 200, GetParam()});
    game.engine.EnterRoom(1);
    EXPECT_EQ(game.engine.AbortCount(), 0);
    // A z-buffer shows that the room entry went past the depth check and on to making the targets.
    EXPECT_NE(_zbuffer, nullptr);
}

INSTANTIATE_TEST_SUITE_P(FifteenAnd24Bit, OtherDepths, testing::Values(15, 24));

TEST(StartupDeathTest, EightBitGameEndsAtTheFirstRoomEntry) {
    // The statement has to end the process itself: if EnterRoom returned, the test would fail.
    // Leaving with 100 keeps an earlier abort from passing as the expected one.
    EXPECT_EXIT(
        {
            PluginHarness game(Screen{320, 200, 8});
            if (game.engine.AbortCount() != 0) std::_Exit(100);  // not at start-up
            game.engine.EnterRoom(1);
        },
        testing::ExitedWithCode(standin::GameEndedExitCode),
        "Solidar - Game colour depth must be 16-bit or 32-bit\\.");
}

TEST(Startup, SecondRoomEntryWithCameraOffChangesNothing) {
    PluginHarness game;
    game.engine.AddCharacter(standin::DefaultCharacter());
    game.engine.EnterRoom(1);
    ZBUFFER *targets = _zbuffer;
    size_t functions = game.engine.RegisteredFunctions().size();
    game.engine.EnterRoom(2);
    game.engine.EnterRoom(1);
    EXPECT_EQ(_zbuffer, targets);
    EXPECT_EQ(game.engine.ScreenDimensionQueries(), 1);
    EXPECT_TRUE(AllZero(_zbuffer));
    EXPECT_EQ(game.engine.RegisteredFunctions().size(), functions);
    EXPECT_EQ(game.engine.RequestedEvents().size(), 6u);
    EXPECT_EQ(game.engine.DynamicSpriteCount(), 0);
    EXPECT_EQ(game.engine.AbortCount(), 0);
}

// With nothing bound to a model the plugin draws nothing: the frame shows the room's
// background and the engine's own character sprites only.
TEST(Startup, FramesWithoutModelsShowOnlyTheEngineDrawing) {
    PluginHarness game;
    game.engine.SetBackgroundColour(10, 20, 30);
    game.engine.EnterRoom(1);
    for (int i = 0; i < 3; ++i) game.engine.RunFrame();
    BITMAP *shown = game.engine.Screen();
    // All 64000 pixels must have the background colour, so a single pixel drawn by the plugin
    // fails the test.
    EXPECT_EQ(CountPixels(shown, ColourOf(shown, 10, 20, 30)), 320 * 200);
    EXPECT_EQ(game.engine.DynamicSpriteCount(), 0);
    EXPECT_TRUE(game.engine.NotifiedSprites().empty());
    EXPECT_TRUE(AllZero(_zbuffer));
}

// A 3-D character with a model, an animation and a sprite: the shutdown deletes the
// sprite, and under the sanitizer build the leak check at exit fails this test if anything
// else of the plugin is left once the library is closed.
TEST(Startup, FullLifeLeavesNothingBehind) {
    // A writable array, because mkdtemp replaces the X characters in place.
    char folder[] = "/tmp/solidar-life-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string model = std::string(folder) + "/square.ms3d";
    ASSERT_TRUE(model_fixtures::WriteSquareModel(model, 20));
    {
        // The harness lives in an inner block, so it is gone before the model file and its folder
        // are removed.
        PluginHarness game;
        AGSCharacter hero = standin::DefaultCharacter();
        hero.defview = game.engine.AddView(8, 2, 0);
        hero.view = hero.defview;
        void *obj = game.CallPointer("Solidar::Create^1", game.engine.AddCharacter(hero));
        ASSERT_EQ(game.CallInt("Solidar::LoadModel^1", obj, model.c_str()), 1);
        // The model's own file serves as the extra animation too, so there is just one file to
        // delete at the end.
        ASSERT_EQ(game.CallInt("Solidar::LoadExtraAnimation^4", obj, 3, 0, 0, model.c_str()), 1);
        game.engine.EnterRoom(1);
        game.engine.RunFrame();
        EXPECT_EQ(game.engine.DynamicSpriteCount(), 1);
        // Called explicitly while the engine object still exists, so that its sprite count can be
        // read afterwards.
        game.engine.ShutdownPlugin();
        EXPECT_EQ(game.engine.DynamicSpriteCount(), 0);
    }
    // The file goes first, since rmdir removes only an empty folder.
    unlink(model.c_str());
    rmdir(folder);
}

TEST(Editor, Version0GivesMinus1AndRegistersNoHeader) {
    standin::Plugin plugin;
    std::string error;
    ASSERT_TRUE(plugin.Load(SOLIDAR_PLUGIN_PATH, &error)) << error;
    standin::Editor editor(0);
    // The plugin is loaded without an engine here; the refusal has to come before any header is
    // registered.
    EXPECT_EQ(plugin.editorStartup(&editor), -1);
    EXPECT_TRUE(editor.registered.empty());
}

TEST(Editor, StartupRegistersOneHeaderAndShutdownUnregistersTheSamePointer) {
    standin::Plugin plugin;
    std::string error;
    ASSERT_TRUE(plugin.Load(SOLIDAR_PLUGIN_PATH, &error)) << error;
    standin::Editor editor(1);
    EXPECT_EQ(plugin.editorStartup(&editor), 0);
    ASSERT_EQ(editor.registered.size(), 1u);
    // Kept before the shutdown, which empties the list. The later comparison of two char pointers
    // is by address and not by text, so an equal copy of the header would not pass.
    const char *header = editor.registered[0].pointer;
    plugin.editorShutdown();
    ASSERT_EQ(editor.unregistered.size(), 1u);
    EXPECT_EQ(editor.unregistered[0], header);
    EXPECT_TRUE(editor.registered.empty());
    char buffer[16] = {};
    EXPECT_EQ(plugin.editorSaveGame(buffer, sizeof buffer), 0);
    EXPECT_EQ(editor.handleQueries, 0);  // the editor's window slots are none of Solidar's business
}
