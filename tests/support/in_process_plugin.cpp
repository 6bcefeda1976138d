/*
 * Runs the plugin's own start-up, room entry, script calls and shutdown against an engine object
 * held by the fixture, so one fixture's lifetime is one plugin session.
 */
#include "support/in_process_plugin.h"

#include <gtest/gtest.h>

#include "host/lifecycle.h"

InProcessPlugin::InProcessPlugin(int32_t width, int32_t height, int room) : engine(width, height, 32) {
    solidar::EngineStartup(&engine);
    engine.EnterRoom(room);
    // The engine raises events only for a loaded library: enter the room for the plugin.
    solidar::EngineOnEvent(AGSE_ENTERROOM, room);
}

// Shutdown comes before the report, so slots called while shutting down count too.
InProcessPlugin::~InProcessPlugin() {
    solidar::EngineShutdown();
    EXPECT_EQ(engine.UnusedSlotReport(), "") << "the plugin called engine slots it has no business with";
}

intptr_t InProcessPlugin::Call(const char *name, std::initializer_list<intptr_t> arguments) {
    intptr_t args[standin::MaxScriptArguments] = {};
    int count = 0;
    for (intptr_t a : arguments) {
        // Arguments past the fixed array's size are dropped rather than written beyond it.
        if (count == standin::MaxScriptArguments) break;
        args[count++] = a;
    }
    intptr_t result = 0;
    EXPECT_TRUE(engine.CallScriptFunction(name, args, count, &result)) << engine.LastError();
    return result;
}
