// Every function receives the game's SolidarPlugin instance first and ignores it.
#include "script/settings_functions.h"

#include <algorithm>
#include <new>

#include "ags/script_abi.h"
#include "camera/camera.h"
#include "model/g3d_object.h"
#include "render/floor_shadow.h"
#include "render/lighting.h"
#include "script/picking.h"
#include "script/solidar_functions.h"
#include "state/abort_game.h"
#include "state/engine.h"
#include "state/global_settings.h"
#include "state/screen.h"
#include "state/solidar_table.h"

namespace solidar {

namespace {

// Both ends tested the way the script interface promises: upper end first, as "not
// less than", so a NaN takes the upper end.
float ClampRange(float value, float lower, float upper) {
    // For the range 1 to 179, a value of 200 gives 179, 0 gives 1 and 60 stays 60. Swapping the
    // two tests would not change what a NaN gives, but writing this one as "value >= upper" would
    // let it through.
    if (!(value < upper)) return upper;
    if (value < lower) return lower;
    return value;
}

// The same for the settings added later, where a NaN counts as 0.
float ClampRangeNaNAsZero(float value, float lower, float upper) {
    // Only a NaN differs from itself. Infinity goes on to ClampRange and takes the upper end.
    return value != value ? 0.0f : ClampRange(value, lower, upper);
}

intptr_t GetSolidarAtFunction(intptr_t, intptr_t x, intptr_t y) {
    return ScriptHandle(GetSolidarAt(ScriptIntArgument(x), ScriptIntArgument(y)));
}

intptr_t GetCamera(intptr_t) { return GlobalSettings.cameraMode; }

// A script may assign any int to the bool; the engine hands it over whole and, as for
// Interpolation, its low byte decides. On is stored as 1: every reader and the getter see
// the same value, and a script reads true back.
intptr_t SetCamera(intptr_t, intptr_t value) {
    // The cast keeps the low byte: 256 turns the camera off, 257 and -1 turn it on.
    GlobalSettings.cameraMode = static_cast<uint8_t>(value) != 0 ? 1 : 0;
    // The mode is stored before this, because RebuildCamera copies its matrix into viewMatrix only
    // when it finds the camera on.
    if (GlobalSettings.cameraMode) {
        RebuildCamera();
    } else {
        RebuildFixedView();
    }
    MarkAllDirty();
    return GlobalSettings.cameraMode;
}

intptr_t GetCameraHeight(intptr_t) { return ScriptFloatResult(GlobalSettings.cameraHeight); }

intptr_t SetCameraHeight(intptr_t, intptr_t valueSlot) {
    const float value = ScriptFloatArgument(valueSlot);
    // Written as "not at least 0" so that a NaN, which would poison the camera, gives 0.
    GlobalSettings.cameraHeight = !(value >= 0) ? 0.0f : value;
    // Rebuilt even with the camera off, which keeps the camera and floor matrices in step with the
    // settings.
    RebuildCamera();
    MarkAllDirty();
    return 1;
}

intptr_t GetCameraRotation(intptr_t) { return ScriptFloatResult(GlobalSettings.cameraRotation); }

intptr_t SetCameraRotation(intptr_t, intptr_t value) {
    GlobalSettings.cameraRotation = ClampRange(ScriptFloatArgument(value), -45.0f, 90.0f);
    RebuildCamera();
    // With the camera off, viewMatrix keeps the fixed view, so the objects are not marked for a
    // new picture.
    if (GlobalSettings.cameraMode) MarkAllDirty();
    return 1;
}

intptr_t GetCameraFov(intptr_t) { return ScriptFloatResult(GlobalSettings.cameraFov); }

intptr_t SetCameraFov(intptr_t, intptr_t value) {
    // The range stops short of 0 and 180 degrees, where a perspective has no finite scale. A NaN
    // gives 179.
    GlobalSettings.cameraFov = ClampRange(ScriptFloatArgument(value), 1.0f, 179.0f);
    RebuildCamera();
    if (GlobalSettings.cameraMode) MarkAllDirty();
    return 1;
}

intptr_t GetLight(intptr_t) { return GlobalSettings.lightMode; }

intptr_t SetLight(intptr_t, intptr_t modeSlot) {
    const int32_t mode = ScriptIntArgument(modeSlot);
    // ApplyLightMode decides what is stored; the function returns the script's own number, while
    // GetLight reads the stored mode.
    ApplyLightMode(GlobalSettings, mode);
    MarkAllDirty();
    return mode;
}

intptr_t GetAmbientLight(intptr_t) { return ScriptFloatResult(GlobalSettings.ambientLight); }

intptr_t SetAmbientLight(intptr_t, intptr_t value) {
    GlobalSettings.ambientLight = ClampRange(ScriptFloatArgument(value), 0.0f, 1.0f);
    MarkAllDirty();
    return 1;
}

intptr_t SetGlobalLight(intptr_t, intptr_t level, intptr_t x, intptr_t y, intptr_t z) {
    GlobalSettings.globalLightLevel = ClampRange(ScriptFloatArgument(level), 0.0f, 1.0f);
    Vector3 direction{ScriptFloatArgument(x), ScriptFloatArgument(y), ScriptFloatArgument(z)};
    // Only the direction is kept: (0, 3, 4) is stored, and read back by the getters, as (0, 0.6,
    // 0.8). Strength comes from the level alone.
    Vector3Normalize(direction);
    GlobalSettings.globalLightDirection = direction;
    MarkAllDirty();
    return 1;
}

intptr_t GetGlobalLightLevel(intptr_t) { return ScriptFloatResult(GlobalSettings.globalLightLevel); }
intptr_t GetGlobalLightX(intptr_t) { return ScriptFloatResult(GlobalSettings.globalLightDirection.x); }
intptr_t GetGlobalLightY(intptr_t) { return ScriptFloatResult(GlobalSettings.globalLightDirection.y); }
intptr_t GetGlobalLightZ(intptr_t) { return ScriptFloatResult(GlobalSettings.globalLightDirection.z); }

intptr_t SetLightColor(intptr_t, intptr_t r, intptr_t g, intptr_t b) {
    // The same call restores the colour in ApplySettings, so a change to its effect reaches saved
    // games too.
    ApplyLightColor(GlobalSettings, ScriptIntArgument(r), ScriptIntArgument(g), ScriptIntArgument(b));
    MarkAllDirty();
    return 1;
}

intptr_t GetDrawBackFaces(intptr_t) { return GlobalSettings.drawBackFaces; }

intptr_t SetDrawBackFaces(intptr_t, intptr_t value) {
    // Keeps the low byte as it is, without the reduction to 0 or 1 that SetCamera makes: 2 reads
    // back as 2, and 256 as 0. ReadSettings accepts any byte here for that reason.
    GlobalSettings.drawBackFaces = static_cast<uint8_t>(value);
    MarkAllDirty();
    return GlobalSettings.drawBackFaces;
}

intptr_t GetOutline(intptr_t) { return GlobalSettings.outlineWidth; }

intptr_t SetOutline(intptr_t, intptr_t widthSlot) {
    const int32_t width = ScriptIntArgument(widthSlot);
    // Only the lower end is limited, and ReadSettings accepts the same range.
    GlobalSettings.outlineWidth = width < 0 ? 0 : width;
    MarkAllDirty();
    return GlobalSettings.outlineWidth;
}

intptr_t LoadCelShadingMap(intptr_t, intptr_t filenameSlot) {
    const char *filename = reinterpret_cast<const char *>(filenameSlot);
    // A null name is passed on as an empty string, so the loader gets no null pointer. A map that
    // fails to load ends the game instead of returning 0 to the script.
    if (!G3DObject::LoadLightMap(filename ? filename : "", GlobalSettings.celShadingMap))
        AbortGame(errorMessage);
    MarkAllDirty();
    return 1;
}

intptr_t GetShadow(intptr_t) { return GlobalSettings.shadowMode; }

intptr_t SetShadow(intptr_t, intptr_t mode) {
    // Clamped as an int before the cast to a byte: 256 gives eShadowProjected, where casting first
    // would turn it into 0.
    const int32_t clamped = std::clamp<int32_t>(ScriptIntArgument(mode), eShadowOff, eShadowProjected);
    GlobalSettings.shadowMode = static_cast<uint8_t>(clamped);
    MarkAllDirty();
    return GlobalSettings.shadowMode;
}

intptr_t GetShadowStrength(intptr_t) { return ScriptFloatResult(GlobalSettings.shadowStrength); }

intptr_t SetShadowStrength(intptr_t, intptr_t value) {
    // A NaN gives 0 here, whereas SetAmbientLight, with the same range, turns it into 1.
    GlobalSettings.shadowStrength = ClampRangeNaNAsZero(ScriptFloatArgument(value), 0.0f, 1.0f);
    MarkAllDirty();
    return 1;
}

// Turning and cross-fades change no picture by themselves: nothing is marked dirty.
intptr_t GetTurnSpeed(intptr_t) { return ScriptFloatResult(GlobalSettings.turnSpeed); }

intptr_t SetTurnSpeed(intptr_t, intptr_t value) {
    // ReadSettings checks the same 0 to 360, so both limits have to change together.
    GlobalSettings.turnSpeed = ClampRangeNaNAsZero(ScriptFloatArgument(value), 0.0f, 360.0f);
    return 1;
}

intptr_t GetSquarePixels(intptr_t) { return GlobalSettings.squarePixels; }

// A bool as SetCamera takes it.
intptr_t SetSquarePixels(intptr_t, intptr_t value) {
    GlobalSettings.squarePixels = static_cast<uint8_t>(value) != 0 ? 1 : 0;
    // The horizontal scales of the camera and of the fixed view both take the settings into
    // account. RebuildCamera renews the view with the camera on, and the next line does so with it
    // off.
    RebuildCamera();
    if (!GlobalSettings.cameraMode) RebuildFixedView();
    MarkAllDirty();
    return GlobalSettings.squarePixels;
}

intptr_t GetLevelOfDetail(intptr_t) { return GlobalSettings.levelOfDetail; }

// A bool as SetCamera takes it; each character takes its level at its next render.
intptr_t SetLevelOfDetail(intptr_t, intptr_t value) {
    GlobalSettings.levelOfDetail = static_cast<uint8_t>(value) != 0 ? 1 : 0;
    MarkAllDirty();
    return GlobalSettings.levelOfDetail;
}

intptr_t GetAnimationBlend(intptr_t) { return GlobalSettings.animationBlend; }

intptr_t SetAnimationBlend(intptr_t, intptr_t frames) {
    // Stays within the range that ReadSettings accepts, so a value set by a script can be
    // restored.
    GlobalSettings.animationBlend = std::clamp<int32_t>(ScriptIntArgument(frames), 0, MaxAnimationBlend);
    return GlobalSettings.animationBlend;
}

}  // namespace

// Derives the matrices from the settings in a fixed order: the camera matrix first, then the floor
// mapping computed from it, and last the copy into viewMatrix. It has to run after each change of
// a setting that the camera matrix depends on.
void RebuildCamera() {
    const Projection projection = ScreenProjection();
    BuildCameraMatrix(GlobalSettings, GlobalSettings.cameraMatrix, CameraXScale(GlobalSettings, projection));
    int solved = 0;
    try {  // the solver's matrix is allocated
        solved = ComputeFloorMapping(GlobalSettings.cameraMatrix, projection, GlobalSettings.floorMatrix);
    } catch (const std::bad_alloc &) {
        AbortGame(outOfMemoryMessage);
    }
    // Without a floor mapping the matrices would not belong together, so a failed solution ends
    // the game.
    if (!solved) AbortGame("At least 4 non-collinear points needed to infer projective transform.");
    // With the camera off the fixed view stays; turning the camera on rebuilds it.
    if (GlobalSettings.cameraMode) MatrixCopy(GlobalSettings.viewMatrix, GlobalSettings.cameraMatrix);
}

// Overwrites viewMatrix whatever the mode, so callers test first that the camera is off; otherwise
// the camera's view would be lost until the next RebuildCamera.
void RebuildFixedView() { BuildFixedView(GlobalSettings.viewMatrix, FixedViewXScale(GlobalSettings, ScreenProjection())); }

// The number after ^ is the count of script arguments without the instance: SetGlobalLight^4 takes
// the level and x, y and z, and its function has five parameters. A changed signature needs its
// number changed here too.
void RegisterSettingsFunctions() {
    RegisterScriptFunction("SolidarPlugin::GetSolidarAt^2", &GetSolidarAtFunction);
    RegisterScriptFunction("SolidarPlugin::get_Camera", &GetCamera);
    RegisterScriptFunction("SolidarPlugin::set_Camera", &SetCamera);
    RegisterScriptFunction("SolidarPlugin::get_CameraHeight", &GetCameraHeight);
    RegisterScriptFunction("SolidarPlugin::set_CameraHeight", &SetCameraHeight);
    RegisterScriptFunction("SolidarPlugin::get_CameraRotation", &GetCameraRotation);
    RegisterScriptFunction("SolidarPlugin::set_CameraRotation", &SetCameraRotation);
    RegisterScriptFunction("SolidarPlugin::get_CameraFov", &GetCameraFov);
    RegisterScriptFunction("SolidarPlugin::set_CameraFov", &SetCameraFov);
    RegisterScriptFunction("SolidarPlugin::get_Light", &GetLight);
    RegisterScriptFunction("SolidarPlugin::set_Light", &SetLight);
    RegisterScriptFunction("SolidarPlugin::get_AmbientLight", &GetAmbientLight);
    RegisterScriptFunction("SolidarPlugin::set_AmbientLight", &SetAmbientLight);
    RegisterScriptFunction("SolidarPlugin::SetGlobalLight^4", &SetGlobalLight);
    RegisterScriptFunction("SolidarPlugin::get_GlobalLightLevel", &GetGlobalLightLevel);
    RegisterScriptFunction("SolidarPlugin::get_GlobalLightX", &GetGlobalLightX);
    RegisterScriptFunction("SolidarPlugin::get_GlobalLightY", &GetGlobalLightY);
    RegisterScriptFunction("SolidarPlugin::get_GlobalLightZ", &GetGlobalLightZ);
    RegisterScriptFunction("SolidarPlugin::SetLightColor^3", &SetLightColor);
    RegisterScriptFunction("SolidarPlugin::get_DrawBackFaces", &GetDrawBackFaces);
    RegisterScriptFunction("SolidarPlugin::set_DrawBackFaces", &SetDrawBackFaces);
    RegisterScriptFunction("SolidarPlugin::get_Outline", &GetOutline);
    RegisterScriptFunction("SolidarPlugin::set_Outline", &SetOutline);
    RegisterScriptFunction("SolidarPlugin::LoadCelShadingMap^1", &LoadCelShadingMap);
}

// A setter's function takes the instance and one value, a getter's the instance alone; the names
// pair them as one property for scripts.
void RegisterShadowAndMotionFunctions() {
    RegisterScriptFunction("SolidarPlugin::get_Shadow", &GetShadow);
    RegisterScriptFunction("SolidarPlugin::set_Shadow", &SetShadow);
    RegisterScriptFunction("SolidarPlugin::get_ShadowStrength", &GetShadowStrength);
    RegisterScriptFunction("SolidarPlugin::set_ShadowStrength", &SetShadowStrength);
    RegisterScriptFunction("SolidarPlugin::get_TurnSpeed", &GetTurnSpeed);
    RegisterScriptFunction("SolidarPlugin::set_TurnSpeed", &SetTurnSpeed);
    RegisterScriptFunction("SolidarPlugin::get_AnimationBlend", &GetAnimationBlend);
    RegisterScriptFunction("SolidarPlugin::set_AnimationBlend", &SetAnimationBlend);
}

void RegisterLevelOfDetailFunctions() {
    RegisterScriptFunction("SolidarPlugin::get_LevelOfDetail", &GetLevelOfDetail);
    RegisterScriptFunction("SolidarPlugin::set_LevelOfDetail", &SetLevelOfDetail);
}

void RegisterSquarePixelsFunctions() {
    RegisterScriptFunction("SolidarPlugin::get_SquarePixels", &GetSquarePixels);
    RegisterScriptFunction("SolidarPlugin::set_SquarePixels", &SetSquarePixels);
}

}  // namespace solidar
