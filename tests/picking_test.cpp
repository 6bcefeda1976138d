// Picking reads what the frame update leaves in each object (the picture's rectangle around
// the anchor, sprite, copy offset) and tests it where the engine draws the sprite: around
// the character's position on the screen. These tests run the plugin's code in-process in
// the stand-in engine, create the objects through the script interface, set those fields
// as a render would and ask through the registered function.
#include <gtest/gtest.h>

#include <allegro.h>

#include <memory>
#include <ostream>

#include "authoring/authoring.h"
#include "state/solidar_table.h"
#include "stand_in_engine.h"
#include "support/model_fixtures.h"
#include "support/plugin_harness.h"

using namespace solidar;

namespace {

constexpr int kRoom = 3;

class PickingTest : public ::testing::Test {
protected:
    std::unique_ptr<PluginHarness> plugin;
    standin::Engine *engine = nullptr;

    void SetUp() override { Start(320, 200); }

    void TearDown() override { plugin.reset(); }

    // Once per process: the screen facts are fixed at the first room entry.
    void Start(int width, int height, bool lowResolutionCoordinates = false) {
        plugin = std::make_unique<PluginHarness>(Screen{width, height, 32}, standin::DefaultEngineVersion,
                                                 PluginHarness::InProcess);
        engine = &plugin->engine;
        engine->SetLowResolutionCoordinates(lowResolutionCoordinates);
        engine->EnterRoom(kRoom);
    }

    int AddCharacter(int32_t y) {
        AGSCharacter ch = standin::DefaultCharacter();
        ch.room = kRoom;
        ch.y = y;
        return engine->AddCharacter(ch);
    }

    // A dynamic sprite of w x h, transparent as the engine makes it.
    int32_t AddSprite(int w, int h) { return engine->CreateDynamicSprite(32, w, h); }
    BITMAP *Sprite(int32_t slot) { return engine->GetSpriteGraphic(slot); }
    void Paint(int32_t slot, int x, int y) { putpixel(Sprite(slot), x, y, ColourOf(Sprite(slot), 10, 200, 30)); }

    // Character n's object as the frame update leaves it for a picture that the engine shows
    // over the room rectangle given (inclusive), the sprite and the column its left edge
    // was copied to.
    Solidar &AddObject(int n, int left, int top, int right, int bottom, int32_t slot, int blitOffsetX = 0) {
        intptr_t number = n;
        intptr_t object = 0;
        EXPECT_TRUE(engine->CallScriptFunction("Solidar::Create^1", &number, 1, &object));
        Solidar &s = *reinterpret_cast<SolidarHandle *>(object)->object;
        const int f = engine->ResolutionFactor();
        const standin::Point viewport = engine->Viewport();
        const AGSCharacter &ch = engine->Character(n);
        const int anchorX = (ch.x - viewport.x) * f, anchorY = (ch.y - viewport.y) * f;
        s.pictureLeft = (left - viewport.x) * f - anchorX;
        s.pictureTop = (top - viewport.y) * f - anchorY;
        s.pictureRight = (right + 1 - viewport.x) * f - 1 - anchorX;
        s.pictureBottom = (bottom + 1 - viewport.y) * f - 1 - anchorY;
        s.spriteSlot = slot;
        s.blitOffsetX = blitOffsetX;
        return s;
    }

    // A 3-D character whose sprite covers its whole 20 x 20 rectangle at (left, top).
    Solidar &AddOpaque(int32_t y, int left, int top) {
        const int n = AddCharacter(y);
        const int32_t slot = AddSprite(20, 21);
        clear_to_color(Sprite(slot), ColourOf(Sprite(slot), 0, 0, 0));
        return AddObject(n, left, top, left + 19, top + 19, slot);
    }

    Solidar *Pick(int32_t x, int32_t y) {
        int instance = 0;  // the game's SolidarPlugin variable, ignored
        intptr_t args[] = {reinterpret_cast<intptr_t>(&instance), x, y};
        intptr_t result = 0;
        EXPECT_TRUE(engine->CallScriptFunction("SolidarPlugin::GetSolidarAt^2", args, 3, &result));
        return result ? reinterpret_cast<SolidarHandle *>(result)->object : nullptr;
    }
};

TEST_F(PickingTest, NoCharactersGiveNull) { EXPECT_EQ(Pick(10, 10), nullptr); }

TEST_F(PickingTest, CharactersWithoutObjectsGiveNull) {
    AddCharacter(100);
    AddCharacter(120);
    EXPECT_EQ(Pick(10, 10), nullptr);
}

TEST_F(PickingTest, OpaquePixelInsideTheRectangleHits) {
    Solidar &s = AddOpaque(100, 50, 40);
    EXPECT_EQ(Pick(50, 40), &s);  // bounds are inclusive
    EXPECT_EQ(Pick(69, 59), &s);
    EXPECT_EQ(Pick(49, 45), nullptr);
    EXPECT_EQ(Pick(70, 45), nullptr);
    EXPECT_EQ(Pick(55, 39), nullptr);
    EXPECT_EQ(Pick(55, 60), nullptr);
}

TEST_F(PickingTest, TransparentPixelFallsThroughToTheCharacterBehind) {
    Solidar &behind = AddOpaque(100, 50, 40);
    AddCharacter(150);  // in front, but transparent except one pixel
    const int32_t slot = AddSprite(20, 21);
    Paint(slot, 5, 5);  // room (55, 45): column 55 - 50, row 45 - 40
    Solidar &front = AddObject(1, 50, 40, 69, 59, slot);

    EXPECT_EQ(Pick(56, 45), &behind);
    EXPECT_EQ(Pick(55, 45), &front);
}

TEST_F(PickingTest, LargerYWinsWhicheverNumberItHas) {
    Solidar &lowFirst = AddOpaque(150, 50, 40);
    AddOpaque(100, 55, 45);
    Solidar &highLast = AddOpaque(180, 60, 50);
    EXPECT_EQ(Pick(62, 52), &highLast);
    EXPECT_EQ(Pick(56, 46), &lowFirst);
}

TEST_F(PickingTest, EqualYLowerNumberWins) {
    Solidar &first = AddOpaque(120, 50, 40);
    AddOpaque(120, 55, 45);
    EXPECT_EQ(Pick(60, 50), &first);
}

struct ExcludedCase {
    const char *name;
    void (*change)(standin::Engine &, AGSCharacter &);
};

const ExcludedCase kExcluded[] = {
    {"SwitchedOff", [](standin::Engine &, AGSCharacter &ch) { ch.on = 0; }},
    {"OtherRoom", [](standin::Engine &, AGSCharacter &ch) { ch.room = kRoom + 1; }},
    {"PlayerLeftTheRoom", [](standin::Engine &e, AGSCharacter &) { e.EnterRoom(kRoom + 1); }},
    {"CannotBeClicked", [](standin::Engine &, AGSCharacter &ch) { ch.flags = CHF_NOINTERACT; }},
    {"YZero", [](standin::Engine &, AGSCharacter &ch) { ch.y = 0; }},
    {"YNegative", [](standin::Engine &, AGSCharacter &ch) { ch.y = -5; }},
};

void PrintTo(const ExcludedCase &c, std::ostream *os) { *os << c.name; }

class PickingExcludedTest : public PickingTest, public ::testing::WithParamInterface<ExcludedCase> {};

TEST_P(PickingExcludedTest, IsNeverReturned) {
    AddOpaque(100, 50, 40);
    GetParam().change(*engine, engine->Character(0));
    EXPECT_EQ(Pick(55, 45), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, PickingExcludedTest, ::testing::ValuesIn(kExcluded),
                         [](const ::testing::TestParamInfo<ExcludedCase> &tested) { return tested.param.name; });

TEST_F(PickingTest, ExcludedFrontCharacterLeavesTheOneBehind) {
    Solidar &behind = AddOpaque(100, 50, 40);
    AddOpaque(150, 50, 40);
    engine->Character(1).flags = CHF_NOINTERACT;
    EXPECT_EQ(Pick(55, 45), &behind);
}

TEST_F(PickingTest, OtherFlagsDoNotExclude) {
    Solidar &s = AddOpaque(100, 50, 40);
    engine->Character(0).flags = CHF_NODIAGONAL;
    EXPECT_EQ(Pick(55, 45), &s);
}

// The picture's bottom row is the sprite's last row: picking and picture agree there too.
TEST_F(PickingTest, BottomEdgeTestsTheSpritesLastRow) {
    AddCharacter(100);
    const int32_t slot = AddSprite(20, 20);
    Paint(slot, 5, 19);
    Solidar &s = AddObject(0, 50, 40, 69, 59, slot);
    EXPECT_EQ(Pick(55, 58), nullptr);
    EXPECT_EQ(Pick(55, 59), &s);
    EXPECT_EQ(Pick(55, 60), nullptr);
}

TEST_F(PickingTest, ColumnStartsAtTheCopyOffset) {
    AddCharacter(100);
    const int32_t slot = AddSprite(40, 21);
    Paint(slot, 16 + 3, 0);
    Solidar &s = AddObject(0, 50, 40, 69, 59, slot, 16);
    EXPECT_EQ(Pick(53, 40), &s);
    EXPECT_EQ(Pick(52, 40), nullptr);
}

// A game made today: room coordinates are the screen's pixels.
class PickingAt640Test : public PickingTest {
protected:
    void SetUp() override { Start(640, 400); }
};

TEST_F(PickingAt640Test, RoomPointsArePixels) {
    AddCharacter(100);
    const int32_t slot = AddSprite(60, 50);
    Paint(slot, 7 + 1, 3);  // one pixel right of the picture's left edge, three down
    Solidar &s = AddObject(0, 50, 40, 109, 89, slot, 7);
    EXPECT_EQ(Pick(51, 43), &s);
    EXPECT_EQ(Pick(52, 43), nullptr);
    EXPECT_EQ(Pick(51, 44), nullptr);
}

// A game that keeps low-resolution coordinates: each room unit is two pixels each way.
class PickingAt640LowResolutionTest : public PickingTest {
protected:
    void SetUp() override { Start(640, 400, true); }
};

TEST_F(PickingAt640LowResolutionTest, ResolutionFactorTwoScalesColumnAndRow) {
    AddCharacter(100);
    const int32_t slot = AddSprite(60, 50);
    Paint(slot, 7 + 2, 2 * 3);  // one unit right of the picture's left edge, three down
    Solidar &s = AddObject(0, 50, 40, 69, 59, slot, 7);
    EXPECT_EQ(Pick(51, 43), &s);

    clear_to_color(Sprite(slot), ColourOf(Sprite(slot), 255, 0, 255));
    Paint(slot, 7 + 1, 2 * 3);  // the column the factor 1 would test
    EXPECT_EQ(Pick(51, 43), nullptr);
}

// A scrolled room: the point and the character are both seen through the viewport, so a
// point of the room finds the character standing there.
TEST_F(PickingTest, ScrolledRoomIsPickedInRoomCoordinates) {
    engine->SetRoomSize(900, 200);
    engine->SetViewport(400, 0);
    AGSCharacter ch = standin::DefaultCharacter();
    ch.room = kRoom;
    ch.x = 460;
    const int n = engine->AddCharacter(ch);
    const int32_t slot = AddSprite(20, 21);
    clear_to_color(Sprite(slot), ColourOf(Sprite(slot), 0, 0, 0));
    Solidar &s = AddObject(n, 450, 100, 469, 119, slot);
    EXPECT_EQ(Pick(450, 100), &s);
    EXPECT_EQ(Pick(469, 119), &s);
    EXPECT_EQ(Pick(50, 100), nullptr);  // where the screen shows it
    EXPECT_EQ(Pick(449, 100), nullptr);
    // The viewport moves on: the character stays where it stands in the room.
    engine->SetViewport(350, 0);
    EXPECT_EQ(Pick(450, 100), &s);
    EXPECT_EQ(Pick(470, 100), nullptr);
}

TEST_F(PickingTest, ObjectNotRenderedYetIsPassedBy) {
    const int n = AddCharacter(100);
    intptr_t number = n;
    intptr_t object = 0;
    ASSERT_TRUE(engine->CallScriptFunction("Solidar::Create^1", &number, 1, &object));
    for (int x : {-1, 0, 1}) {
        for (int y : {-1, 0, 1}) EXPECT_EQ(Pick(x, y), nullptr);
    }
}

TEST_F(PickingTest, MissingSpriteIsNoHit) {
    AddCharacter(100);
    AddObject(0, 50, 40, 69, 59, 42);  // the engine has no sprite 42
    EXPECT_EQ(Pick(55, 45), nullptr);
}

// Through the real plugin: every room point picks the character exactly where the
// composed screen shows its model, in the fixed view and in camera mode, at resolution
// factors 1 and 2 (a point of a low-resolution game tests its top-left pixel).
struct OnScreenCase {
    int width, height;
    bool camera;
    bool lowResolutionCoordinates;
};

void PrintTo(const OnScreenCase &c, std::ostream *os) {
    *os << c.width << "x" << c.height << (c.camera ? " camera" : " fixed view")
        << (c.lowResolutionCoordinates ? ", low-resolution coordinates" : "");
}

class PickingOnScreen : public ::testing::TestWithParam<OnScreenCase> {};

TEST_P(PickingOnScreen, PicksWhereTheModelIsVisible) {
    const OnScreenCase c = GetParam();
    PluginHarness game(Screen{c.width, c.height, 32});
    TempDir dir;
    const std::string quad = dir.Write("quad.ms3d", solidar_authoring::WriteMs3d(model_fixtures::SquareMs3d()));
    game.engine.SetLowResolutionCoordinates(c.lowResolutionCoordinates);
    game.engine.SetBackgroundColour(0, 0, 128);
    game.engine.AddView(8, 2, game.engine.AddSprite(FilledBitmap(32, 4, 4, 0, 0, 255)));
    AGSCharacter ch = standin::DefaultCharacter();
    ch.x = 90;  // far from the screen centre, where the fixed view renders
    const int hero = game.engine.AddCharacter(ch);
    game.engine.EnterRoom(1);
    if (c.camera) game.Call("SolidarPlugin::set_Camera", 0, 1);
    void *obj = game.CallPointer("Solidar::Create^1", hero);
    ASSERT_EQ(game.CallInt("Solidar::LoadModel^1", obj, quad.c_str()), 1);
    game.Call("Solidar::set_Scale", obj, c.camera ? 30.0f : 60.0f);
    game.Call("SolidarPlugin::set_DrawBackFaces", 0, 1);
    BITMAP *composed = game.engine.Screen();
    const int background = ColourOf(composed, 0, 0, 128);
    const int f = game.engine.ResolutionFactor();
    // The quad reaches right of the anchor, then (turned round) left of it.
    for (float heading : {0.0f, 180.0f}) {
        SCOPED_TRACE(heading);
        game.Call("Solidar::SetOrientation^3", obj, 0.0f, heading, 0.0f);
        game.engine.RunFrame();
        int visible = 0, disagreeing = 0;
        for (int y = 0; y < composed->h / f; ++y) {
            for (int x = 0; x < composed->w / f; ++x) {
                const bool shown = getpixel(composed, x * f, y * f) != background;
                const bool picked = game.CallPointer("SolidarPlugin::GetSolidarAt^2", 0, x, y) == obj;
                visible += shown;
                disagreeing += shown != picked;
            }
        }
        EXPECT_GT(visible, 100);
        EXPECT_EQ(disagreeing, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(ViewsAndFactors, PickingOnScreen,
                         ::testing::Values(OnScreenCase{320, 200, false, false}, OnScreenCase{320, 200, true, false},
                                           OnScreenCase{640, 400, false, false}, OnScreenCase{640, 400, true, false},
                                           OnScreenCase{640, 400, false, true}, OnScreenCase{640, 400, true, true}),
                         [](const ::testing::TestParamInfo<OnScreenCase> &param) {
                             return std::to_string(param.param.width) +
                                    (param.param.lowResolutionCoordinates ? "LowResolution" : "") +
                                    (param.param.camera ? "Camera" : "Fixed");
                         });

}  // namespace
