// Loading the plugin library and handing control to its entry points.
#include "loaded_plugin.h"

#include <dlfcn.h>

#include "pixel_format.h"
#include "stand_in_engine.h"

namespace standin {

// Unloading the library invalidates the entry point pointers, so no call through them may follow.
Plugin::~Plugin() {
    if (handle) dlclose(handle);
}

int Plugin::Load(const char *path, std::string *error) {
    // One library per object: a second Load is refused and leaves the first one usable.
    if (handle) {
        *error = "a plugin is already loaded";
        return 0;
    }
    // RTLD_NOW makes an unresolved symbol fail here instead of in the middle of a game; RTLD_LOCAL
    // keeps the plugin's symbols from satisfying libraries loaded later.
    void *library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char *reason = dlerror();
        *error = reason ? reason : "dlopen failed";
        return 0;
    }
    struct Entry {
        const char *name;
        void **slot;
    };
    const Entry entries[] = {
        {"AGS_PluginV2", reinterpret_cast<void **>(&pluginV2)},
        {"AGS_GetPluginName", reinterpret_cast<void **>(&getPluginName)},
        {"AGS_EditorStartup", reinterpret_cast<void **>(&editorStartup)},
        {"AGS_EditorShutdown", reinterpret_cast<void **>(&editorShutdown)},
        {"AGS_EditorProperties", reinterpret_cast<void **>(&editorProperties)},
        {"AGS_EditorSaveGame", reinterpret_cast<void **>(&editorSaveGame)},
        {"AGS_EditorLoadGame", reinterpret_cast<void **>(&editorLoadGame)},
        {"AGS_EngineStartup", reinterpret_cast<void **>(&engineStartup)},
        {"AGS_EngineOnEvent", reinterpret_cast<void **>(&engineOnEvent)},
        {"AGS_EngineShutdown", reinterpret_cast<void **>(&engineShutdown)},
    };
    for (const Entry &entry : entries) {
        *entry.slot = dlsym(library, entry.name);
        if (!*entry.slot) {
            *error = std::string(path) + ": no entry point " + entry.name;
            // Clears the pointers already found too, since they would point into the library about
            // to be closed.
            for (const Entry &clear : entries) *clear.slot = nullptr;
            dlclose(library);
            return 0;
        }
    }
    // Set last, so IsLoaded means that each entry point was found.
    handle = library;
    return 1;
}

int Engine::LoadPlugin(const char *path) { return plugin.Load(path, &lastError); }

void Engine::StartPlugin() {
    if (!plugin.IsLoaded() || pluginStarted) return;
    // Set before the call, so that a nested StartPlugin does nothing.
    pluginStarted = true;
    // Whatever this process did with Allegro since, the plugin finds what its own instance
    // would hold in the engine: Allegro's defaults.
    SetAllegroDefaultLayout();
    plugin.engineStartup(this);
}

void Engine::ShutdownPlugin() {
    if (!pluginStarted || pluginShutDown) return;
    pluginShutDown = true;
    plugin.engineShutdown();
}

intptr_t Engine::RaiseEvent(int event, intptr_t data) {
    // An event the plugin did not request answers 0, just as if the plugin had returned 0.
    if (!(requestedEventMask & event) || !plugin.engineOnEvent) return 0;
    return plugin.engineOnEvent(event, data);
}

}  // namespace standin
