// The engine and editor the plugin runs in, and the engine script functions it fetched.
#pragma once

#include <cstdint>

#include "ags/agsplugin.h"

namespace solidar {

extern IAGSEngine *engine;
extern IAGSEditor *editor;

// Engine script functions fetched at start-up (null when the engine lacks one).
using PlaySoundFunction = void (*)(int32_t sound);
using LockViewFunction = void (*)(AGSCharacter *character, int32_t view);
using UnlockViewFunction = void (*)(AGSCharacter *character);
using FaceLocationFunction = void (*)(AGSCharacter *character, int32_t x, int32_t y,
                                      int32_t blocking);
extern PlaySoundFunction playSoundFunction;
extern LockViewFunction lockViewFunction;
extern UnlockViewFunction unlockViewFunction;
extern FaceLocationFunction faceLocationFunction;
// Both take the view 1-based and end the game for a view or loop that does not exist.
using LoopCountFunction = int32_t (*)(int32_t view);
using FrameCountFunction = int32_t (*)(int32_t view, int32_t loop);
extern LoopCountFunction loopCountFunction;
extern FrameCountFunction frameCountFunction;
// The game's number of views ("Game::get_ViewCount").
using ViewCountFunction = int32_t (*)();
extern ViewCountFunction viewCountFunction;

// Whether the game has the view (0-based): the engine ends the game when asked about one it
// lacks. An engine that cannot tell is trusted with every view from 0 on.
bool GameHasView(int32_t view);

// Hands a function of the one script calling convention (ags/script_abi.h) to the engine.
template <typename Function>
void RegisterScriptFunction(const char *name, Function function) {
    engine->RegisterScriptFunction(name, reinterpret_cast<void *>(function));
}

}  // namespace solidar
