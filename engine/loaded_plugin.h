// A plugin library opened with dlopen and its ten entry points, resolved by name as the
// engine and the editor look them up.
#pragma once

#include <string>

#include "ags/agsplugin.h"

namespace standin {

class Plugin {
public:
    Plugin() = default;
    ~Plugin();  // dlclose
    Plugin(const Plugin &) = delete;
    Plugin &operator=(const Plugin &) = delete;

    // dlopen(path) and resolve all ten entry points: 1, or 0 with the reason in error.
    int Load(const char *path, std::string *error);
    bool IsLoaded() const { return handle != nullptr; }

    AGS_PluginV2_t pluginV2 = nullptr;
    AGS_GetPluginName_t getPluginName = nullptr;
    AGS_EditorStartup_t editorStartup = nullptr;
    AGS_EditorShutdown_t editorShutdown = nullptr;
    AGS_EditorProperties_t editorProperties = nullptr;
    AGS_EditorSaveGame_t editorSaveGame = nullptr;
    AGS_EditorLoadGame_t editorLoadGame = nullptr;
    AGS_EngineStartup_t engineStartup = nullptr;
    AGS_EngineOnEvent_t engineOnEvent = nullptr;
    AGS_EngineShutdown_t engineShutdown = nullptr;

private:
    void *handle = nullptr;
};

}  // namespace standin
