// Start-up, room entry and shutdown of the real plugin in the stand-in engine.
#include <gtest/gtest.h>

#include <allegro.h>

#include <string>
#include <vector>

#include "support/plugin_harness.h"

TEST(Startup, PluginNameIsSolidar093) {
    PluginHarness game(Screen{}, standin::DefaultEngineVersion, PluginHarness::LoadedOnly);
    ASSERT_TRUE(game.engine.LoadedPlugin().IsLoaded());
    EXPECT_STREQ(game.engine.LoadedPlugin().getPluginName(), "Solidar 0.93");
    EXPECT_EQ(game.engine.LoadedPlugin().pluginV2(), 1);
}

TEST(Startup, RequestsPreScreenDrawPostScreenDrawEnterRoomInOrder) {
    PluginHarness game;
    EXPECT_EQ(game.engine.RequestedEvents(), (std::vector<int32_t>{8, 4, 256}));
}

TEST(StartupDeathTest, EngineVersion14EndsTheGame) {
    EXPECT_EXIT(
        {
            PluginHarness game(Screen{}, 14);
        },
        testing::ExitedWithCode(standin::GameEndedExitCode),
        "Engine interface is too old, need newer version of AGS\\.");
}
