// The editor's side, as the editor (a .NET program) calls a plugin: its IAGSEditor is a
// table of four stdcall functions that take the instance first, version 1.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "host.h"

// Both start-ups in RunEditor hand the plugin this same object with only its version changed. Self
// compares addresses, so a call made with a copy or with another instance fails.
static InterfaceObject editorObject;
static const char *registered;  // the text pointer RegisterScriptHeader got
static int registrations, unregistrations;

static void Self(InterfaceObject *self, const char *method) {
    if (self != &editorObject) Fail("%s called with %p as the editor object", method, (void *)self);
}

// There is no return statement because Fail is declared _Noreturn; the same holds for
// GetWindowHandle.
static void *HOST_METHOD GetEditorHandle(InterfaceObject *self) {
    Self(self, "GetEditorHandle");
    Fail("the plugin asked the editor for its handle");
}

static void *HOST_METHOD GetWindowHandle(InterfaceObject *self) {
    Self(self, "GetWindowHandle");
    Fail("the plugin asked the editor for its window");
}

static void HOST_METHOD RegisterScriptHeader(InterfaceObject *self, const char *header) {
    Self(self, "RegisterScriptHeader");
    if (!header) Fail("RegisterScriptHeader(null)");
    registered = header;
    ++registrations;
}

// The pointers are compared, not the texts: the plugin must hand back the very pointer it
// registered, and an equal copy elsewhere in memory fails.
static void HOST_METHOD UnregisterScriptHeader(InterfaceObject *self, const char *header) {
    Self(self, "UnregisterScriptHeader");
    if (header != registered) Fail("UnregisterScriptHeader with another text than the one registered");
    ++unregistrations;
}

#if TABLE_PREFIX
static ClassTypeInfo editorType = CLASS_TYPE_INFO("10IAGSEditor");
#define EDITOR_TABLE_PREFIX 0, &editorType,
#else
#define EDITOR_TABLE_PREFIX
#endif
// The order of the entries is the interface, since the plugin calls by slot: RegisterScriptHeader
// has to stay slot 2 and UnregisterScriptHeader slot 3.
static void *editorTable[] = {EDITOR_TABLE_PREFIX(void *)GetEditorHandle, (void *)GetWindowHandle,
                              (void *)RegisterScriptHeader, (void *)UnregisterScriptHeader};

// Grows the buffer by what each read delivers plus one byte, so there is room for the final zero.
// An empty file never allocates and ends in the Fail below. The caller frees the text.
static char *ReadWhole(const char *path) {
    FILE *file = fopen(path, "rb");
    if (!file) Fail("cannot open %s", path);
    char *text = NULL;
    size_t size = 0;
    char chunk[4096];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, file)) > 0) {
        char *grown = realloc(text, size + got + 1);
        if (!grown) Fail("out of memory");
        text = grown;
        memcpy(text + size, chunk, got);
        size += got;
    }
    fclose(file);
    if (!text) Fail("%s is empty", path);
    text[size] = '\0';
    return text;
}

void RunEditor(const char *expectedHeaderPath) {
    const char *name = plugin.GetPluginName();
    if (!name || strcmp(name, "Solidar " SOLIDAR_VERSION) != 0) Fail("AGS_GetPluginName gave \"%s\"", name ? name : "null");

    // Skips the prefix entries, so that slot 0 is GetEditorHandle with or without them.
    editorObject.table = editorTable + TABLE_PREFIX;
    editorObject.version = 0;
    // The refusal is tried first: the counter is never reset, so a header registered here would
    // also spoil the count of 1 checked further down.
    if (plugin.EditorStartup(&editorObject) != -1) Fail("AGS_EditorStartup accepted an editor of version 0");
    if (registrations) Fail("an editor of version 0 got a header");

    editorObject.version = 1;
    if (plugin.EditorStartup(&editorObject) != 0) Fail("AGS_EditorStartup refused an editor of version 1");
    if (registrations != 1) Fail("AGS_EditorStartup registered %d headers", registrations);
    // The file is read in binary mode, so the comparison includes line ends: a header file with CR
    // LF does not match a text with plain LF.
    char *expected = ReadWhole(expectedHeaderPath);
    if (strcmp(registered, expected) != 0) Fail("the header registered is not the one of %s", expectedHeaderPath);
    free(expected);

    char data[5120] = {0};
    // A result of 0 means that no bytes were stored, which is why the load below gets a size of 0.
    if (plugin.EditorSaveGame(data, (int)sizeof data) != 0) Fail("AGS_EditorSaveGame wrote editor data");
    plugin.EditorLoadGame(data, 0);

    plugin.EditorShutdown();
    if (unregistrations != 1) Fail("AGS_EditorShutdown unregistered %d headers", unregistrations);
    // The text is still read through the plugin's own pointer here, so it has to stay valid after
    // EditorShutdown.
    printf("editor: \"%s\", header of %lu bytes registered and unregistered\n", name, (unsigned long)strlen(registered));
}
