// The shared render targets, which no script can see: the plugin's code runs in-process in
// the stand-in engine so the test can read the off-screen bitmap and z-buffer themselves.
#include <allegro.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "ags/script_abi.h"
#include "host/lifecycle.h"
#include "state/render_targets.h"
#include "support/model_fixtures.h"
#include "support/plugin_harness.h"

namespace {

void ExpectClean(const char *when) {
    const int magenta = makecol_depth(32, 255, 0, 255);
    int dirtyPixels = 0, dirtyDepths = 0;
    for (int y = 0; y < solidar::offscreenBitmap->h; ++y) {
        for (int x = 0; x < solidar::offscreenBitmap->w; ++x) {
            dirtyPixels += getpixel(solidar::offscreenBitmap, x, y) != magenta;
            dirtyDepths += reinterpret_cast<const float *>(solidar::zBuffer->line[y])[x] != 0.0f;
        }
    }
    EXPECT_EQ(dirtyPixels, 0) << when;
    EXPECT_EQ(dirtyDepths, 0) << when;
}

class RenderTargets : public ::testing::Test {
protected:
    PluginHarness plugin{Screen{}, standin::DefaultEngineVersion, PluginHarness::InProcess};
    standin::Engine &engine = plugin.engine;

    void SetUp() override {
        engine.EnterRoom(1);
        ASSERT_TRUE(model_fixtures::WriteSquareModel(folder.File("square.ms3d"), 30));
        // One side only: seen from behind it draws nothing but its outline.
        const auto single = model_fixtures::SquareMs3d(-30, 30, model_fixtures::Sides::Front);
        folder.Write("single.ms3d", solidar_authoring::WriteMs3d(single));
        folder.Write("mushroom.ms3d", solidar_authoring::WriteMs3d(model_fixtures::MushroomMs3d()));
    }

    // A 3-D character with a square model at a room position, turned to a loop's heading.
    void AddCharacter(int x, int y, const char *modelName = "square.ms3d", int loop = 4) {
        AGSCharacter ch = standin::DefaultCharacter();
        ch.defview = engine.AddView(8, 2, 0);
        ch.view = ch.defview;
        ch.x = x;
        ch.y = y;
        ch.loop = static_cast<int16_t>(loop);
        const int number = engine.AddCharacter(ch);
        const intptr_t obj = plugin.Call("Solidar::Create^1", number);
        const std::string model = folder.File(modelName);
        plugin.Call("Solidar::LoadModel^1", obj, model.c_str());
    }

    TempDir folder;
};

TEST_F(RenderTargets, MagentaAndZeroAfterRoomEntry) {
    ASSERT_NE(solidar::offscreenBitmap, nullptr);
    EXPECT_EQ(solidar::offscreenBitmap->w, 320);
    EXPECT_EQ(solidar::offscreenBitmap->h, 200);
    ExpectClean("after room entry");
}

// Characters near the edges with a wide outline in both views, and a one-sided square seen
// from behind, which draws nothing but its outline: whatever each one drew, outline lines
// past its rendered rectangle and floor shadows past the edges of the screen included, is
// cleared before the next one draws.
TEST_F(RenderTargets, CleanAgainAfterEveryCharacter) {
    ASSERT_NE(solidar::offscreenBitmap, nullptr);
    AddCharacter(10, 60);
    AddCharacter(160, 198);
    AddCharacter(315, 120);
    AddCharacter(100, 100, "single.ms3d", 0);
    AddCharacter(220, 100, "single.ms3d", 3);
    // From the right, behind and above: the shadows fall to the left and toward the viewer.
    plugin.Call("SolidarPlugin::SetGlobalLight^4", 0, 1.0f, -0.6f, 1.0f, -0.4f);
    for (int camera : {0, 1}) {
        plugin.Call("SolidarPlugin::set_Camera", 0, camera);
        for (int shadow : {0, 1}) {
            plugin.Call("SolidarPlugin::set_Shadow", 0, shadow);
            for (int outline : {0, 1, 4}) {
                plugin.Call("SolidarPlugin::set_Outline", 0, outline);
                engine.RaiseEvent(AGSE_PRESCREENDRAW, 0);
                ExpectClean(camera ? "camera mode" : "fixed view");
                EXPECT_EQ(engine.DynamicSpriteCount(), 5);
                int shadowed = 0;
                for (int32_t slot : engine.NotifiedSprites()) shadowed += engine.IsAlphaBlendedSprite(slot);
                EXPECT_EQ(shadowed > 0, camera && shadow) << camera << " " << shadow << " " << outline;
            }
        }
    }
}

// The sprite holds the shadow wherever it reaches: every shadow pixel the target held,
// found again in the sprite, and nothing of it left behind.
TEST_F(RenderTargets, SpriteCoversTheShadow) {
    AddCharacter(160, 150, "mushroom.ms3d", 0);
    plugin.Call("SolidarPlugin::SetGlobalLight^4", 0, 1.0f, 0.0f, 1.0f, 0.0f);  // straight down
    plugin.Call("SolidarPlugin::set_Camera", 0, 1);
    plugin.Call("SolidarPlugin::set_Shadow", 0, 1);
    engine.RaiseEvent(AGSE_PRESCREENDRAW, 0);
    ExpectClean("after the shadow");
    const int32_t slot = engine.NotifiedSprites().back();
    BITMAP *sprite = engine.GetSpriteGraphic(slot);
    ASSERT_NE(sprite, nullptr);
    int shadow = 0, model = 0;
    for (int y = 0; y < sprite->h; ++y)
        for (int x = 0; x < sprite->w; ++x) {
            const int alpha = geta32(getpixel(sprite, x, y));
            shadow += alpha == 128;
            model += alpha == 255;
        }
    EXPECT_GT(shadow, 100);
    EXPECT_GT(model, 100);
    // Down to the feet's row and below it, which the picture's offset accounts for.
    EXPECT_GT(engine.Character(0).pic_yoffs, 0);
}

// Values no game means but a script can give: the model may vanish or fill the screen,
// but nothing it drew stays behind for the next character.
TEST_F(RenderTargets, CleanAfterScalesAndPlacesBeyondFloatArithmetic) {
    AddCharacter(160, 150);
    AddCharacter(100, 120);
    const intptr_t obj = plugin.Call("Solidar::Create^1", 0);
    auto call = [&](const char *name, auto... args) { plugin.Call(name, args...); };
    auto f = [](float v) { return v; };
    AGSCharacter &hero = *engine.GetCharacter(0);
    const struct {
        const char *name;
        std::function<void()> apply, undo;
    } cases[] = {
        {"scale 1e30", [&] { call("Solidar::set_Scale", obj, f(1e30f)); }, [&] { call("Solidar::set_Scale", obj, f(1)); }},
        {"infinite scale", [&] { call("Solidar::set_Scale", obj, f(INFINITY)); }, [&] { call("Solidar::set_Scale", obj, f(1)); }},
        {"scale 1e-30", [&] { call("Solidar::set_Scale", obj, f(1e-30f)); }, [&] { call("Solidar::set_Scale", obj, f(1)); }},
        {"orientation not a number", [&] { call("Solidar::SetOrientation^3", obj, f(NAN), f(0), f(NAN)); },
         [&] { call("Solidar::SetOrientation^3", obj, f(0), f(0), f(0)); }},
        {"orientation 1e30", [&] { call("Solidar::SetOrientation^3", obj, f(1e30f), f(1e30f), f(0)); },
         [&] { call("Solidar::SetOrientation^3", obj, f(0), f(0), f(0)); }},
        {"infinite camera height", [&] { call("SolidarPlugin::set_CameraHeight", 0, f(INFINITY)); },
         [&] { call("SolidarPlugin::set_CameraHeight", 0, f(10)); }},
        {"x 1.1e9", [&] { hero.x = 1100000000; }, [&] { hero.x = 160; }},
        {"y -1.1e9", [&] { hero.y = -1100000000; }, [&] { hero.y = 150; }},
        {"y just above the horizon", [&] { hero.y = 99; }, [&] { hero.y = 150; }},
    };
    for (int camera : {0, 1}) {
        plugin.Call("SolidarPlugin::set_Camera", 0, camera);
        for (int shadow : {0, 1}) {
            plugin.Call("SolidarPlugin::set_Shadow", 0, shadow);
            for (int outline : {0, 2}) {
                plugin.Call("SolidarPlugin::set_Outline", 0, outline);
                for (const auto &c : cases) {
                    c.apply();
                    solidar::EngineOnEvent(AGSE_PRESCREENDRAW, 0);
                    ExpectClean(c.name);
                    c.undo();
                }
            }
        }
    }
}

// At resolution factor 2 (a game that keeps low-resolution coordinates) a room position of
// 1.1e9 is past an int on the bitmap.
TEST(RenderTargetsAt640, CleanAfterACharacterFarOutside) {
    PluginHarness plugin{Screen{640, 400, 32}, standin::DefaultEngineVersion, PluginHarness::InProcess};
    plugin.engine.SetLowResolutionCoordinates(true);
    plugin.engine.EnterRoom(1);
    TempDir dir;
    const std::string model = dir.File("square.ms3d");
    ASSERT_TRUE(model_fixtures::WriteSquareModel(model, 30));
    AGSCharacter ch = standin::DefaultCharacter();
    ch.defview = plugin.engine.AddView(8, 2, 0);
    ch.view = ch.defview;
    const int number = plugin.engine.AddCharacter(ch);
    const intptr_t obj = plugin.Call("Solidar::Create^1", number);
    plugin.Call("Solidar::LoadModel^1", obj, model.c_str());
    plugin.Call("SolidarPlugin::set_Camera", 0, 1);
    plugin.Call("SolidarPlugin::set_Shadow", 0, 1);
    for (int32_t x : {1100000000, -1100000000, INT32_MAX, INT32_MIN, 160}) {
        plugin.engine.GetCharacter(number)->x = x;
        plugin.engine.GetCharacter(number)->y = x == 160 ? 150 : x;
        solidar::EngineOnEvent(AGSE_PRESCREENDRAW, 0);
        ExpectClean("far outside");
    }
}

}  // namespace
