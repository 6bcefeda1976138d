#include "host/lifecycle.h"

#include <allegro.h>
#include <jpgalleg.h>
#include <loadpng.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "host/abort_game.h"
#include "host/plugin.h"
#include "math/matrix3x4.h"
#include "render/lighting.h"
#include "script/global_settings.h"
#include "script/settings_functions.h"
#include "script/solidar_object.h"

namespace solidar {

const char pluginName[] = "Solidar 0.93";

namespace {

const char aboutText[] =
    "Solidar 0.93\n"
    "Lit, animated 3-D characters for 2-D adventure games.\n"
    "Models: MilkShape 3D (.ms3d) and EMD; animations: .ms3d and .esq.";

void SetFixedViewMatrix() {
    Matrix3x4 translation;
    MatrixTranslation(translation, Vector3{0, 0, 150});
    MatrixCopy(GlobalSettings.viewMatrix, translation);
}

template <typename Function>
Function FetchScriptFunction(const char *name) {
    return reinterpret_cast<Function>(engine->GetScriptFunctionAddress(name));
}

}  // namespace

int EditorStartup(IAGSEditor *editorInterface) {
    if (editorInterface->version < 1) return -1;
    editor = editorInterface;
    editor->RegisterScriptHeader(scriptHeader);
    return 0;
}

void EditorShutdown() {
    if (editor) editor->UnregisterScriptHeader(scriptHeader);
}

// No Windows here: the credits go to the editor's console.
void EditorProperties(void *) { std::fprintf(stderr, "About\n%s\n", aboutText); }

void EngineStartup(IAGSEngine *engineInterface) {
    engine = engineInterface;
    if (engine->version < 15) AbortGame("Engine interface is too old, need newer version of AGS.");
    install_allegro(SYSTEM_NONE, &errno, atexit);
    register_png_file_type();
    jpgalleg_init();
    for (auto &entry : solidarTable) entry.reset();
    SetFixedViewMatrix();
    MarkAllDirty();
    GlobalSettings.cameraMode = 0;
    SetDefaultCelShadingMap();
    set_trans_blender(0, 0, 0, 0);
    playSoundFunction = FetchScriptFunction<PlaySoundFunction>("PlaySound");
    lockViewFunction = FetchScriptFunction<LockViewFunction>("Character::LockView^1");
    unlockViewFunction = FetchScriptFunction<UnlockViewFunction>("Character::UnlockView^0");
    faceLocationFunction = FetchScriptFunction<FaceLocationFunction>("Character::FaceLocation^3");
    RegisterSettingsFunctions();
    RegisterSolidarFunctions();
    engine->RequestEventHook(AGSE_PRESCREENDRAW);
    engine->RequestEventHook(AGSE_POSTSCREENDRAW);
    engine->RequestEventHook(AGSE_ENTERROOM);
}

int EngineOnEvent(int event, int) {
    if (event == AGSE_PRESCREENDRAW) {
        UpdateFrame();
    } else if (event == AGSE_ENTERROOM) {
        EnterRoom();
    }
    return 0;
}

void EnterRoom() {
    if (GlobalSettings.cameraMode) MarkAllDirty();
    if (targetsCreated) return;
    targetsCreated = 1;
    engine->GetScreenDimensions(&screenWidth, &screenHeight, &colourDepth);
    resolutionFactor = (screenWidth == 320 || screenWidth == 400) ? 1 : 2;
    if (colourDepth == 8) AbortGame("Solidar - Game colour depth must be 16-bit or 32-bit.");
    SetAllegroColourDepth(colourDepth);
    set_projection_viewport(0, 0, screenWidth, screenHeight);
    offscreenBitmap = create_bitmap(screenWidth, screenHeight);
    if (!offscreenBitmap) AbortGame("Solidar - Unable to create the off-screen bitmap.");
    clear_to_color(offscreenBitmap, TransparentColour());
    zBuffer = create_zbuffer(offscreenBitmap);
    if (!zBuffer) AbortGame("Solidar - Unable to create the z-buffer.");
    clear_zbuffer(zBuffer, 0);
    set_zbuffer(zBuffer);
}

void EngineShutdown() {
    if (offscreenBitmap) destroy_bitmap(offscreenBitmap);
    offscreenBitmap = nullptr;
    if (zBuffer) destroy_zbuffer(zBuffer);
    zBuffer = nullptr;
    DestroyAllSolidars();
}

}  // namespace solidar
