// The shared render targets, which no script can see: the plugin's code runs in-process in
// the stand-in engine so the test can read the off-screen bitmap and z-buffer themselves.
#include <allegro.h>
#include <gtest/gtest.h>

#include <string>

#include "state/render_targets.h"
#include "support/model_fixtures.h"
#include "support/plugin_harness.h"

namespace {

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

    static void ExpectClean(const char *when) {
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
// past its rendered rectangle included, is cleared before the next one draws.
TEST_F(RenderTargets, CleanAgainAfterEveryCharacter) {
    ASSERT_NE(solidar::offscreenBitmap, nullptr);
    AddCharacter(10, 60);
    AddCharacter(160, 198);
    AddCharacter(315, 120);
    AddCharacter(100, 100, "single.ms3d", 0);
    AddCharacter(220, 100, "single.ms3d", 3);
    for (int camera : {0, 1}) {
        plugin.Call("SolidarPlugin::set_Camera", 0, camera);
        for (int outline : {0, 1, 4}) {
            plugin.Call("SolidarPlugin::set_Outline", 0, outline);
            engine.RaiseEvent(AGSE_PRESCREENDRAW, 0);
            ExpectClean(camera ? "camera mode" : "fixed view");
            EXPECT_EQ(engine.DynamicSpriteCount(), 5);
        }
    }
}

}  // namespace
