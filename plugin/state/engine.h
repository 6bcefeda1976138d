// Process-wide state of the running plugin: the engine, screen facts and render targets.
#pragma once

#include <cstdint>

#include "ags/agsplugin.h"

namespace solidar {

extern IAGSEngine *engine;
extern IAGSEditor *editor;

// Screen facts, fixed at the first room entry.
extern int32_t screenWidth;
extern int32_t screenHeight;
extern int32_t colourDepth;       // also refreshed by Solidar::LoadModel
extern int32_t resolutionFactor;  // room coordinates * factor = bitmap pixels

// Render targets: between two character updates all magenta and 0.
extern BITMAP *offscreenBitmap;
extern BITMAP *zBuffer;  // Allegro's ZBUFFER is a BITMAP
extern uint8_t targetsCreated;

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

extern const char scriptHeader[];

// Hands a function of the one script calling convention (ags/script_abi.h) to the engine.
template <typename Function>
void RegisterScriptFunction(const char *name, Function function) {
    engine->RegisterScriptFunction(name, reinterpret_cast<void *>(function));
}

// makecol(255, 0, 255) at the current colour depth: the sprite's transparent colour.
int TransparentColour();

// Sets Allegro's colour depth to the game's, so bitmaps and textures match it.
void SetAllegroColourDepth(int32_t depth);

// Room entry and frame update, dispatched from AGS_EngineOnEvent.
void EnterRoom();
void UpdateFrame();

}  // namespace solidar
