// The plugin's own code run in-process in the stand-in engine (not through the loaded
// library), for tests that read state no script can see: the render targets, the view
// matrix, the settings record, an object's fields. One per process: the plugin's global
// state is fixed at the first room entry.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "stand_in_engine.h"

class InProcessPlugin {
public:
    // Starts the plugin in an engine of that screen and enters room.
    explicit InProcessPlugin(int32_t width = 320, int32_t height = 200, int room = 1);
    // The plugin's shutdown; fails the test when the plugin called an engine slot that
    // Solidar has no business with.
    ~InProcessPlugin();
    InProcessPlugin(const InProcessPlugin &) = delete;
    InProcessPlugin &operator=(const InProcessPlugin &) = delete;

    // Calls a registered script function with every argument given (object or instance
    // first); a missing function or a wrong count fails the test.
    intptr_t Call(const char *name, std::initializer_list<intptr_t> arguments);

    standin::Engine engine;
};
