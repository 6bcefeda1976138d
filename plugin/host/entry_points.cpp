// The ten entry points the engine and the editor look up by name; nothing else leaves
// the library.
#include "ags/agsplugin.h"
#include "host/lifecycle.h"

// Plain C names: GetProcAddress and dlsym ask for "AGS_EngineStartup", undecorated.
#ifdef _WIN32
#define SOLIDAR_EXPORT extern "C" __declspec(dllexport)
#else
#define SOLIDAR_EXPORT extern "C" __attribute__((visibility("default")))
#endif

SOLIDAR_EXPORT int AGS_PluginV2() { return 1; }
SOLIDAR_EXPORT const char *AGS_GetPluginName() { return solidar::pluginName; }
SOLIDAR_EXPORT int AGS_EditorStartup(IAGSEditor *editor) { return solidar::EditorStartup(editor); }
SOLIDAR_EXPORT void AGS_EditorShutdown() { solidar::EditorShutdown(); }
SOLIDAR_EXPORT void AGS_EditorProperties(void *parentWindow) { solidar::EditorProperties(parentWindow); }
// Reports 0 bytes written to the buffer: the plugin stores nothing in the game file, so
// AGS_EditorLoadGame has nothing to read back.
SOLIDAR_EXPORT int AGS_EditorSaveGame(char *, int) { return 0; }
SOLIDAR_EXPORT void AGS_EditorLoadGame(char *, int) {}
SOLIDAR_EXPORT void AGS_EngineStartup(IAGSEngine *engine) { solidar::EngineStartup(engine); }
SOLIDAR_EXPORT intptr_t AGS_EngineOnEvent(int event, intptr_t data) { return solidar::EngineOnEvent(event, data); }
SOLIDAR_EXPORT void AGS_EngineShutdown() { solidar::EngineShutdown(); }
