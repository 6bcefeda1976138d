// The plugin library as the engines and the editor open it: LoadLibrary and GetProcAddress
// on Windows, dlopen and dlsym on Linux, every entry point by its plain C name.
#include "host.h"

#include <stdio.h>

#ifdef _WIN32
#include <windows.h>
typedef HMODULE Library;
static Library OpenLibrary(const char *path) { return LoadLibraryA(path); }
static void *Symbol(Library library, const char *name) { return (void *)GetProcAddress(library, name); }
static const char *OpenError(void) {
    static char text[32];
    snprintf(text, sizeof text, "error %lu", (unsigned long)GetLastError());
    return text;
}
#else
#include <dlfcn.h>
typedef void *Library;
static Library OpenLibrary(const char *path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }
static void *Symbol(Library library, const char *name) { return dlsym(library, name); }
static const char *OpenError(void) { return dlerror(); }
#endif

static void *Bind(Library library, const char *name) {
    void *address = Symbol(library, name);
    if (!address) Fail("the plugin does not export %s", name);
    // A stdcall or C++ decoration would make the engine's lookup by plain name fail.
    const char *decorations[] = {"_%s", "%s@0", "%s@4", "%s@8", "_%s@4"};
    for (size_t i = 0; i < sizeof decorations / sizeof decorations[0]; ++i) {
        char decorated[64];
        snprintf(decorated, sizeof decorated, decorations[i], name);
        if (Symbol(library, decorated)) Fail("the plugin exports the decorated name %s", decorated);
    }
    return address;
}

Plugin LoadPlugin(const char *path) {
    Library library = OpenLibrary(path);
    if (!library) Fail("cannot load %s: %s", path, OpenError());
    Plugin p;
    // Casts through void * as GetProcAddress and dlsym hand out plain addresses.
    *(void **)&p.PluginV2 = Bind(library, "AGS_PluginV2");
    *(void **)&p.GetPluginName = Bind(library, "AGS_GetPluginName");
    *(void **)&p.EditorStartup = Bind(library, "AGS_EditorStartup");
    *(void **)&p.EditorShutdown = Bind(library, "AGS_EditorShutdown");
    *(void **)&p.EditorProperties = Bind(library, "AGS_EditorProperties");
    *(void **)&p.EditorSaveGame = Bind(library, "AGS_EditorSaveGame");
    *(void **)&p.EditorLoadGame = Bind(library, "AGS_EditorLoadGame");
    *(void **)&p.EngineStartup = Bind(library, "AGS_EngineStartup");
    *(void **)&p.EngineOnEvent = Bind(library, "AGS_EngineOnEvent");
    *(void **)&p.EngineShutdown = Bind(library, "AGS_EngineShutdown");
    return p;
}
