#include "host/lifecycle.h"

#include <allegro.h>

#include "camera/camera.h"
#include "host/about_box.h"
#include "host/frame_update.h"
#include "host/room_entry.h"
#include "model/allegro_startup.h"
#include "model/memory_budget.h"
#include "render/lighting.h"
#include "script/budget_functions.h"
#include "script/prop_functions.h"
#include "script/saved_game.h"
#include "script/script_header.h"
#include "script/settings_functions.h"
#include "script/solidar_functions.h"
#include "state/abort_game.h"
#include "state/engine.h"
#include "state/global_settings.h"
#include "state/render_targets.h"
#include "state/solidar_table.h"

namespace solidar {

const char pluginName[] = "Solidar " SOLIDAR_VERSION;

namespace {

const char aboutText[] =
    "Solidar " SOLIDAR_VERSION "\n"
    "Lit, animated 3-D characters for 2-D adventure games.\n"
    "Models: MilkShape 3D (.ms3d) and EMD; animations: .ms3d and .esq.";

// The engine gives null for a name it does not know, so the frame update tests such pointers
// before calling them.
template <typename Function>
Function FetchScriptFunction(const char *name) {
    return reinterpret_cast<Function>(engine->GetScriptFunctionAddress(name));
}

}  // namespace

int EditorStartup(IAGSEditor *editorInterface) {
    // Returning here leaves editor unassigned, and EditorShutdown tests it before unregistering
    // the header.
    if (editorInterface->version < 1) return -1;
    editor = editorInterface;
    editor->RegisterScriptHeader(scriptHeader);
    return 0;
}

void EditorShutdown() {
    if (editor) editor->UnregisterScriptHeader(scriptHeader);
}

void EditorProperties(void *parentWindow) { ShowAboutBox(parentWindow, aboutText); }

void EngineStartup(IAGSEngine *engineInterface) {
    engine = engineInterface;
    if (engine->version < 15) AbortGame("Engine interface is too old, need newer version of AGS.");
    StartAllegro();
    for (auto &entry : solidarTable) entry.reset();
    memoryBudget = MemoryBudget{};
    BuildFixedView(GlobalSettings.viewMatrix);
    MarkAllDirty();
    GlobalSettings.cameraMode = 0;
    SetDefaultCelShadingMap(GlobalSettings);
    set_trans_blender(0, 0, 0, 0);
    playSoundFunction = FetchScriptFunction<PlaySoundFunction>("PlaySound");
    lockViewFunction = FetchScriptFunction<LockViewFunction>("Character::LockView^1");
    unlockViewFunction = FetchScriptFunction<UnlockViewFunction>("Character::UnlockView^0");
    faceLocationFunction = FetchScriptFunction<FaceLocationFunction>("Character::FaceLocation^3");
    loopCountFunction = FetchScriptFunction<LoopCountFunction>("Game::GetLoopCountForView^1");
    frameCountFunction = FetchScriptFunction<FrameCountFunction>("Game::GetFrameCountForLoop^2");
    viewCountFunction = FetchScriptFunction<ViewCountFunction>("Game::get_ViewCount");
    RegisterSettingsFunctions();
    RegisterSolidarFunctions();
    RegisterShadowAndMotionFunctions();
    RegisterBudgetFunctions();
    RegisterClipFunctions();
    RegisterSquarePixelsFunctions();
    RegisterPropFunctions();
    RegisterLevelOfDetailFunctions();
    engine->RequestEventHook(AGSE_PRESCREENDRAW);
    engine->RequestEventHook(AGSE_POSTSCREENDRAW);
    engine->RequestEventHook(AGSE_ENTERROOM);
    engine->RequestEventHook(AGSE_SAVEGAME);
    engine->RequestEventHook(AGSE_RESTOREGAME);
    engine->RequestEventHook(AGSE_POSTRESTOREGAME);
}

// The save and restore events carry the engine's file handle as their data.
intptr_t EngineOnEvent(int event, intptr_t data) {
    // The engine has taken each character's picture before this event, so what the update
    // makes shows a frame later. Not at pre-render: the engine has fixed the pictures' sizes
    // by then and would squeeze a picture of a new size into the size of the one before.
    if (event == AGSE_PRESCREENDRAW) {
        // An engine that sends no post-restore event ends the restore here.
        if (restoreUnderWay || restoreDataApplied) FinishRestore();
        UpdateFrame();
    } else if (event == AGSE_ENTERROOM) {
        EnterRoom();
    } else if (event == AGSE_SAVEGAME) {
        SaveGameData(static_cast<int32_t>(data));
    } else if (event == AGSE_RESTOREGAME) {
        RestoreGameData(static_cast<int32_t>(data));
    } else if (event == AGSE_POSTRESTOREGAME) {
        FinishRestore();
        // The engine moves its characters once more after a restore without drawing: the
        // frame the saved game drew next is drawn here, so that the characters follow it.
        UpdateFrame();
    }
    return 0;
}

void EngineShutdown() {
    if (offscreenBitmap) destroy_bitmap(offscreenBitmap);
    // UpdateFrame returns at once while either target is null, so a late draw event cannot touch
    // freed bitmaps.
    offscreenBitmap = nullptr;
    if (zBuffer) destroy_zbuffer(zBuffer);
    zBuffer = nullptr;
    fillRows = EdgeFillRows{};
    DestroyAllSolidars();
}

}  // namespace solidar
