// A host that calls the plugin the way the Windows engine and the editor do, written in C
// so that nothing of the plugin's own C++ declarations is shared with it: the interface
// objects are tables of plain functions that take the object first, __stdcall on 32-bit
// Windows, and the slot numbers and layouts are the engine's. Compiled natively for Linux
// the same source plays the Linux engine (no extra slots, no __stdcall, dlopen).
#pragma once

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef _WIN32
#define HOST_METHOD __stdcall
#else
#define HOST_METHOD
#endif

// A slot of the Linux interface as the host's platform numbers it: on Windows three
// slots sit after slot 2 and one more before DisableSound (Linux 62).
#ifdef _WIN32
#define ENGINE_SLOT(linux) ((linux) <= 2 ? (linux) : (linux) <= 61 ? (linux) + 3 : (linux) + 4)
#else
#define ENGINE_SLOT(linux) (linux)
#endif
#define ENGINE_SLOTS 128  // every slot the plugin might reach, the later versions' too

// A table as a C++ engine built with g++ lays it out: slot 0 comes after the offset to the
// object's top and its type information (the Itanium C++ ABI), which a sanitized plugin's
// checks of virtual calls read. Windows engines put nothing there that a plugin reads.
#if defined(__GNUC__) && !defined(_WIN32)
#define TABLE_PREFIX 2
typedef struct ClassTypeInfo {
    void **table;
    const char *name;
} ClassTypeInfo;
extern void *_ZTVN10__cxxabiv117__class_type_infoE[];
#define CLASS_TYPE_INFO(mangled) {&_ZTVN10__cxxabiv117__class_type_infoE[2], mangled}
#else
#define TABLE_PREFIX 0
#endif

// An interface object as the engine lays it out: the table first, then version and the
// engine's own plugin number (4 and 8 on x86, 8 and 12 on x64 and Linux).
typedef struct InterfaceObject {
    void **table;
    int32_t version;
    int32_t pluginId;
} InterfaceObject;

typedef struct HostCharacter {  // the engine's 780-byte record
    int32_t defview, talkview, view, room, prevroom, x, y, wait, flags;
    int16_t following, followinfo;
    int32_t idleview;
    int16_t idletime, idleleft, transparency, baseline;
    int32_t activeinv, talkcolor, thinkview, reserved[2];
    int16_t walkspeed_y, pic_yoffs;
    int32_t z, reserved2[5];
    int16_t loop, frame, walking, animating, walkspeed, animspeed, inv[301], actx, acty;
    char name[40], scrname[20], on;
} HostCharacter;

typedef struct HostViewFrame {  // 28 bytes
    int32_t pic;
    int16_t xoffs, yoffs, speed;
    int32_t flags, sound, reserved[2];
} HostViewFrame;

// The plugin's managed-object callbacks and reader, seen through their tables.
typedef struct ManagedCallbacks {
    struct {
        int(HOST_METHOD *Dispose)(struct ManagedCallbacks *self, const char *address, bool force);
        const char *(HOST_METHOD *GetType)(struct ManagedCallbacks *self);
        int(HOST_METHOD *Serialize)(struct ManagedCallbacks *self, const char *address, char *buffer, int size);
    } *table;
} ManagedCallbacks;

typedef struct ObjectReader {
    struct {
        void(HOST_METHOD *Unserialize)(struct ObjectReader *self, int key, const char *data, int size);
    } *table;
} ObjectReader;

// --- failing ---------------------------------------------------------------------------
// Prints "FAIL: ..." and ends the process with 1.
_Noreturn void Fail(const char *format, ...);
// The message the game must end with, or null when AbortGame ends the test with 3.
extern const char *expectedEnding;

// --- the loaded plugin (plugin_library.c) -----------------------------------------------
typedef struct Plugin {
    int(*PluginV2)(void);
    const char *(*GetPluginName)(void);
    int (*EditorStartup)(InterfaceObject *editor);
    void (*EditorShutdown)(void);
    void (*EditorProperties)(void *window);
    int (*EditorSaveGame)(char *buffer, int size);
    void (*EditorLoadGame)(char *buffer, int size);
    void (*EngineStartup)(InterfaceObject *engine);
    intptr_t (*EngineOnEvent)(int event, intptr_t data);
    void (*EngineShutdown)(void);
} Plugin;

// Loads the library and binds every entry point by its plain name; fails the test when
// the library does not load, an entry point is missing or a decorated name is exported.
Plugin LoadPlugin(const char *path);

// --- the game world (world.c) ------------------------------------------------------------
#define MAX_CHARACTERS 4
#define MAX_VIEWS 8
#define MAX_LOOPS 8
#define MAX_FRAMES 4
#define MAX_SPRITES 256

typedef struct Motion {  // what the engine keeps of a character beside its record
    int targetX, targetY;
    int frameWait;
} Motion;

typedef struct World {
    int width, height, depth;
    int room;
    bool paused;
    int characterCount;
    HostCharacter characters[MAX_CHARACTERS];
    Motion motions[MAX_CHARACTERS];
    int viewCount;
    int loopCounts[MAX_VIEWS];
    int frameCounts[MAX_VIEWS];
    HostViewFrame views[MAX_VIEWS][MAX_LOOPS][MAX_FRAMES];
    struct BITMAP *sprites[MAX_SPRITES];  // 0 unused; the plugin's dynamic sprites
    bool alphaBlended[MAX_SPRITES];
    int requestedEvents;
    int notifiedSprites;
} World;

extern World world;

void StartWorld(int width, int height, int depth);
int AddView(int loops, int frames);  // 0-based number
int AddCharacter(int x, int y, int loop);
void WalkTo(int character, int x, int y);
void MoveCharacters(void);
// The sprite a character shows now (its view frame's pic), or null.
struct BITMAP *ShownSprite(int character);
int CreateSprite(int depth, int width, int height);
void DeleteSprite(int slot);
void FreeAllSprites(void);

// --- the engine object (engine_table.c) -------------------------------------------------
extern InterfaceObject engineObject;
void BuildEngineTable(int version);
intptr_t RaiseEvent(int event, intptr_t data);  // only when the plugin asked for it
extern Plugin plugin;

// --- script functions and managed objects (scripts.c) ----------------------------------
void RegisterFunction(const char *name, void *address);
// Calls a registered function with count arguments; fails the test when it is missing.
intptr_t CallScript(const char *name, int count, const intptr_t *args);
void *EngineScriptFunction(const char *name);  // null for an unknown name
int32_t FloatBits(float value);
int PlayedSound(int index);  // the sounds played in order, -1 past the last
int PlayedSoundCount(void);

#define MAX_MANAGED 32
typedef struct ManagedEntry {
    int handle;
    const void *address;
    ManagedCallbacks *callbacks;
} ManagedEntry;
extern ManagedEntry managed[MAX_MANAGED];
extern int managedCount;
ObjectReader *FindReader(const char *type);  // null when none has the type
int RegisterManaged(const void *address, ManagedCallbacks *callbacks);
void RegisterUnserialized(int key, const void *address, ManagedCallbacks *callbacks);
void AddReader(const char *type, ObjectReader *reader);
const void *ManagedAddress(int handle);  // null when no object has the handle
int ManagedHandle(const void *address);  // 0 when the address is not registered

// --- saved games (saved_game.c) -----------------------------------------------------------
typedef struct SavedGame SavedGame;
SavedGame *SaveGame(void);
void RestoreGame(const SavedGame *saved);
void FreeSavedGame(SavedGame *saved);
int HostFWrite(const void *buffer, int32_t length, int32_t handle);
int HostFRead(void *buffer, int32_t length, int32_t handle);

// --- the editor (editor_table.c) ----------------------------------------------------------
// Runs the editor's side: name, start-up with an old and a current editor, the header it
// registers against the expected file, save and load, shutdown.
void RunEditor(const char *expectedHeaderPath);

// --- pictures (pictures.c) ------------------------------------------------------------------
// Writes the bitmap as PATH.pix (size, depth, the raw pixel values) and PATH.bmp.
void WritePicture(struct BITMAP *bitmap, int yOffset, const char *path);
bool SamePicture(struct BITMAP *a, struct BITMAP *b);
