// The plugin in the stand-in engine, for tests: the real library as a game gets it, or the
// plugin's own code linked into the test for what no script can see.
//
//   PluginHarness game;                      // 320x200x32, plugin loaded and started
//   int hero = game.engine.AddCharacter(standin::DefaultCharacter());
//   game.engine.EnterRoom(1);
//   void *obj = game.CallPointer("Solidar::Create^1", hero);
//   game.Call("Solidar::LoadModel^1", obj, "hero.ms3d");
//   float scale = game.CallFloat("Solidar::get_Scale", obj);
//   game.engine.RunFrame();
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <type_traits>

#include "ags/script_abi.h"
#include "stand_in_engine.h"

struct Screen {
    int32_t width = 320;
    int32_t height = 200;
    int32_t depth = 32;
};

class PluginHarness {
public:
    enum Start {
        Started,     // SOLIDAR_PLUGIN_PATH loaded and AGS_EngineStartup run
        LoadedOnly,  // loaded, not started
        // The plugin's own code in this process, started and sent the engine's events, for
        // tests that read its state (the render targets, the settings record, an object's
        // fields). One per process: its globals keep the first room entry's screen.
        InProcess,
    };

    // A plugin that fails to load fails the test.
    explicit PluginHarness(Screen size = {}, int engineVersion = standin::DefaultEngineVersion,
                           Start start = Started);
    // Shuts an in-process plugin down (the engine shuts a library down); fails the test when
    // the plugin called an engine slot that Solidar has no business with.
    ~PluginHarness();
    PluginHarness(const PluginHarness &) = delete;
    PluginHarness &operator=(const PluginHarness &) = delete;

    standin::Engine engine;

    // Calls a registered script function; floats travel as bit patterns, pointers and
    // ints as they are. A missing function or wrong argument count fails the test
    // and gives 0.
    template <typename... Args>
    intptr_t Call(const char *name, Args... args) {
        static_assert(sizeof...(Args) <= standin::MaxScriptArguments, "too many arguments");
        intptr_t values[sizeof...(Args) + 1] = {ToScriptValue(args)...};
        intptr_t result = 0;
        if (!engine.CallScriptFunction(name, values, static_cast<int>(sizeof...(Args)), &result))
            ADD_FAILURE() << engine.LastError();
        return result;
    }
    template <typename... Args>
    int32_t CallInt(const char *name, Args... args) {
        return static_cast<int32_t>(Call(name, args...));
    }
    template <typename... Args>
    float CallFloat(const char *name, Args... args) {
        return ScriptBitsToFloat(static_cast<int32_t>(Call(name, args...)));
    }
    template <typename... Args>
    void *CallPointer(const char *name, Args... args) {
        return reinterpret_cast<void *>(Call(name, args...));
    }

private:
    bool inProcess;

    template <typename T>
    static intptr_t ToScriptValue(T value) {
        if constexpr (std::is_floating_point_v<T>) {
            return FloatToScriptBits(static_cast<float>(value));
        } else if constexpr (std::is_pointer_v<T>) {
            return reinterpret_cast<intptr_t>(value);
        } else {
            return static_cast<intptr_t>(value);
        }
    }
};

// Pixels of bitmap equal to colour (a value at the bitmap's depth).
int CountPixels(BITMAP *bitmap, int colour);
// The colour at the bitmap's depth in the engine's pixel format, which the stand-in's
// screen and sprites hold whatever the plugin set in Allegro.
int ColourOf(BITMAP *bitmap, int r, int g, int b);
// A bitmap of the given depth filled with a colour in the engine's format, for sprites and
// backgrounds.
BITMAP *FilledBitmap(int depth, int width, int height, int r, int g, int b);

