// The engine <-> plugin interface, declared from what Solidar needs of it.
// Everything the plugin asks of the engine goes through these names, so the plugin
// can be rebuilt against the engine's own header by swapping this one file.
#pragma once

#include <cstdint>

// Allegro's bitmap type: the engine and the plugin share one Allegro instance.
struct BITMAP;

// Events a plugin can ask for with RequestEventHook.
enum AgsEvent {
    AGSE_KEYPRESS = 1,
    AGSE_MOUSECLICK = 2,
    AGSE_POSTSCREENDRAW = 4,
    AGSE_PRESCREENDRAW = 8,
    AGSE_SAVEGAME = 16,
    AGSE_RESTOREGAME = 32,
    AGSE_PREGUIDRAW = 64,
    AGSE_LEAVEROOM = 128,
    AGSE_ENTERROOM = 256,
};

// Character flag bits the plugin reads.
enum AgsCharacterFlag {
    CHF_NOINTERACT = 4,  // cannot be clicked
    CHF_NODIAGONAL = 8,  // has no diagonal loops (4 to 7)
};

// An engine character. View numbers are 0-based here, -1 = none; engine functions
// that take a view number take it 1-based.
struct AGSCharacter {
    int32_t defview;
    int32_t talkview;
    int32_t view;
    int32_t room;
    int32_t x;
    int32_t y;
    int32_t flags;
    int32_t idleview;
    int16_t idletime;
    int16_t pic_yoffs;  // written by the plugin: picture drawn this much lower
    int32_t thinkview;
    int16_t loop;
    int16_t frame;
    int16_t walking;    // non-zero while walking
    int16_t animating;  // non-zero while an animation runs
    int16_t walkspeed;
    int16_t animspeed;  // engine frames per animation frame
    int32_t baseline;   // -1 = use y
    int8_t on;          // 0 = switched off
    char name[40];
};

// One frame of a view loop; pic is a sprite number and may be rewritten.
struct AGSViewFrame {
    int32_t pic;
    int16_t xoffs;
    int16_t yoffs;
    int16_t speed;
    int32_t flags;
    int32_t sound;
};

// Callbacks for script objects that the plugin owns and the engine holds handles to.
class IAGSScriptManagedObject {
public:
    // The engine drops its last handle; 1 = it may forget the object.
    virtual int Dispose(const char *address, bool force) = 0;
    virtual const char *GetType() = 0;
    // Writes the object's save-game data into buffer; returns the bytes written.
    virtual int Serialize(const char *address, char *buffer, int bufsize) = 0;

protected:
    ~IAGSScriptManagedObject() = default;
};

// Turns save-game data back into a registered object.
class IAGSManagedObjectReader {
public:
    virtual void Unserialize(int key, const char *serializedData, int dataSize) = 0;

protected:
    ~IAGSManagedObjectReader() = default;
};

// The engine as a plugin sees it. version must be 15 or more for Solidar.
class IAGSEngine {
public:
    int version = 0;

    // Ends the game with the message; does not return.
    virtual void AbortGame(const char *reason) = 0;
    // name: "Type::Member^argc", "Type::get_Attr", "Type::set_Attr" or a plain name.
    virtual void RegisterScriptFunction(const char *name, void *address) = 0;
    virtual void RequestEventHook(int32_t event) = 0;
    // Null pointers skip a value.
    virtual void GetScreenDimensions(int32_t *width, int32_t *height, int32_t *colDepth) = 0;
    virtual int GetCurrentRoom() = 0;
    virtual int GetNumCharacters() = 0;
    // The record stays valid and writable for the whole game.
    virtual AGSCharacter *GetCharacter(int32_t number) = 0;
    virtual BITMAP *GetSpriteGraphic(int32_t slot) = 0;
    // view is 1-based; null when the engine has no such frame.
    virtual AGSViewFrame *GetViewFrame(int32_t view, int32_t loop, int32_t frame) = 0;
    // Null when no such function exists.
    virtual void *GetScriptFunctionAddress(const char *name) = 0;
    virtual int IsGamePaused() = 0;
    // A new non-zero sprite slot, or 0 when none could be made.
    virtual int CreateDynamicSprite(int32_t colDepth, int32_t width, int32_t height) = 0;
    virtual void DeleteDynamicSprite(int32_t slot) = 0;
    virtual void NotifySpriteUpdated(int32_t slot) = 0;
    // Returns the script handle of the object.
    virtual int RegisterManagedObject(const void *object, IAGSScriptManagedObject *callback) = 0;
    virtual void AddManagedObjectReader(const char *typeName, IAGSManagedObjectReader *reader) = 0;
    virtual void RegisterUnserializedObject(int key, const void *object,
                                            IAGSScriptManagedObject *callback) = 0;

protected:
    ~IAGSEngine() = default;
};

// The editor as a plugin sees it. version must be 1 or more.
class IAGSEditor {
public:
    int version = 0;

    virtual void RegisterScriptHeader(const char *header) = 0;
    virtual void UnregisterScriptHeader(const char *header) = 0;

protected:
    ~IAGSEditor() = default;
};

// The entry points a plugin exports, as the engine and editor look them up by name.
extern "C" {
typedef int (*AGS_PluginV2_t)();
typedef const char *(*AGS_GetPluginName_t)();
typedef int (*AGS_EditorStartup_t)(IAGSEditor *editor);
typedef void (*AGS_EditorShutdown_t)();
typedef void (*AGS_EditorProperties_t)(void *parentWindow);
typedef int (*AGS_EditorSaveGame_t)(char *buffer, int bufsize);
typedef void (*AGS_EditorLoadGame_t)(char *buffer, int bufsize);
typedef void (*AGS_EngineStartup_t)(IAGSEngine *engine);
typedef int (*AGS_EngineOnEvent_t)(int event, int data);
typedef void (*AGS_EngineShutdown_t)();
}
