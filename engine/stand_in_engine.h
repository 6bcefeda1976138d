// The stand-in engine: a small 2-D adventure engine that loads a plugin with dlopen and
// plays the AGS engine (and editor) for it, for tests and tools.
//
// One Engine per process at a time: the engine script functions that a plugin fetches
// with GetScriptFunctionAddress are plain functions and reach the live engine through a
// process-wide pointer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ags/agsplugin.h"

namespace standin {

constexpr int DefaultEngineVersion = 26;
constexpr int GameEndedExitCode = 3;  // the default AbortGame ends the process with it
constexpr int MaxCharacters = 300;
constexpr int FramesPerSecond = 40;   // idletime counts seconds of these frames
constexpr int MaxScriptArguments = 5;

// The ten entry points of a loaded plugin, resolved by name.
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

// The editor as a plugin sees it; records the script headers handed to it.
class Editor final : public IAGSEditor {
public:
    explicit Editor(int interfaceVersion = 1) { version = interfaceVersion; }

    void RegisterScriptHeader(const char *header) override;
    void UnregisterScriptHeader(const char *header) override;

    struct Header {
        const char *pointer;
        std::string text;
    };
    std::vector<Header> registered;            // in order, removed again by Unregister
    std::vector<const char *> unregistered;    // every pointer given to Unregister
};

struct Point {
    int32_t x;
    int32_t y;
};

// A character record with the values of a fresh engine character: normal view 0 and
// no other views, room 1 at (160, 150), on, walkspeed 3, animspeed 4, idletime 20.
AGSCharacter DefaultCharacter();

// Called by AbortGame with the message. It must not return (the plugin relies on
// AbortGame not returning); if it does, the process ends with GameEndedExitCode.
using AbortHandler = void (*)(const char *message, void *context);

// A saved managed object: its handle, type name and serialized bytes.
struct SavedObject {
    int handle;
    std::string type;
    std::vector<char> data;
};

class Engine final : public IAGSEngine {
public:
    // Starts Allegro (no system driver, PNG and JPEG readers) at the game's depth.
    Engine(int32_t width, int32_t height, int32_t depth, int interfaceVersion = DefaultEngineVersion);
    // Shuts the plugin down if it was started and not shut down, frees every sprite.
    ~Engine();
    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;

    // --- Plugin ---------------------------------------------------------------------------
    int LoadPlugin(const char *path);  // 1, or 0 with LastError()
    Plugin &LoadedPlugin() { return plugin; }
    void StartPlugin();     // AGS_EngineStartup(this)
    void ShutdownPlugin();  // AGS_EngineShutdown, at most once
    // Default: the message and a line end on stderr, then the process ends with
    // GameEndedExitCode.
    void SetAbortHandler(AbortHandler handler, void *context);
    const std::string &LastError() const { return lastError; }

    // --- The game world ---------------------------------------------------------------------
    // Adds a character; returns its number, or -1 when MaxCharacters exist.
    int AddCharacter(const AGSCharacter &character);
    AGSCharacter &Character(int number) { return characters[number]; }
    // Adds a view; loops[l][f] is frame f of loop l. Returns the view number as the
    // character record holds it (0-based); GetViewFrame takes that number + 1.
    int AddView(const std::vector<std::vector<AGSViewFrame>> &loops);
    // A view of loopCount loops of frameCount frames, every frame showing sprite pic.
    int AddView(int loopCount, int frameCount, int32_t pic);
    int ViewCount() const { return static_cast<int>(views.size()); }
    // A static sprite; the engine takes the bitmap (converted to the game's depth when
    // it differs). Returns its slot (never 0).
    int AddSprite(BITMAP *bitmap);
    void SetBackgroundColour(int r, int g, int b);
    // The engine takes the bitmap (converted to the game's depth); drawn at (0, 0).
    void SetBackgroundImage(BITMAP *bitmap);
    // Walks the character through the points at its walkspeed (room pixels per frame).
    void Walk(int character, const std::vector<Point> &path);
    // Plays loop of the character's current view, a frame every delay engine frames.
    void Animate(int character, int loop, int delay, bool repeat);
    void SetPaused(bool paused) { gamePaused = paused; }

    // --- Running ----------------------------------------------------------------------------
    // Raises AGSE_LEAVEROOM for the old room and AGSE_ENTERROOM (data: the room) when
    // requested; returns the plugin's result for the room entry (0 when not raised).
    int EnterRoom(int room);
    // Calls AGS_EngineOnEvent only when the plugin requested the event; else 0.
    int RaiseEvent(int event, int data);
    // One engine frame: MoveCharacters, pre-screen-draw, Composite, post-screen-draw.
    void RunFrame();
    void MoveCharacters();  // walking, animation and idle views; nothing while paused
    void Composite();       // background, then the room's characters in baseline order
    BITMAP *Screen() const { return screen; }
    int ResolutionFactor() const { return (screenWidth == 320 || screenWidth == 400) ? 1 : 2; }
    int FrameCount() const { return frameCount; }

    // --- Script functions -------------------------------------------------------------------
    struct ScriptFunctionEntry {
        std::string name;
        void *address;
    };
    const std::vector<ScriptFunctionEntry> &RegisteredFunctions() const { return functions; }
    void *FindRegisteredFunction(const char *name) const;  // the latest registration, or null
    // Calls a registered function with count arguments (object or instance first for
    // members; floats as bit patterns). The count must fit the name: "^N" takes N or,
    // with the instance, N + 1; get_ 0 or 1; set_ 1 or 2. 1 with *result set, or 0 with
    // LastError() when no such function is registered or the count does not fit.
    int CallScriptFunction(const char *name, const intptr_t *args, int count, intptr_t *result);

    // --- What the plugin did ----------------------------------------------------------------
    const std::vector<int32_t> &RequestedEvents() const { return requestedEvents; }
    const std::vector<int32_t> &PlayedSounds() const { return playedSounds; }
    const std::vector<int32_t> &NotifiedSprites() const { return notifiedSprites; }
    bool IsDynamicSprite(int slot) const;
    int DynamicSpriteCount() const;  // live dynamic sprites
    int AbortCount() const { return abortCount; }
    int ScreenDimensionQueries() const { return screenQueries; }

    // --- Managed objects and saved games ----------------------------------------------------
    int ManagedObjectCount() const { return static_cast<int>(managed.size()); }
    const void *ManagedObjectAddress(int handle) const;  // null when not registered
    // The script drops its handle: Dispose(address, false); forgotten when it returns 1.
    void ReleaseHandle(int handle);
    // Serializes every registered object, in handle order.
    std::vector<SavedObject> SaveGame();
    // Disposes every object (force), then rebuilds each saved one through the reader
    // registered for its type. 1, or 0 with LastError() naming a type without a reader
    // or a reader that registered nothing.
    int RestoreGame(const std::vector<SavedObject> &saved);

    // --- IAGSEngine -------------------------------------------------------------------------
    void AbortGame(const char *reason) override;
    void RegisterScriptFunction(const char *name, void *address) override;
    void RequestEventHook(int32_t event) override;
    void GetScreenDimensions(int32_t *width, int32_t *height, int32_t *colDepth) override;
    int GetCurrentRoom() override { return currentRoom; }
    int GetNumCharacters() override { return characterCount; }
    AGSCharacter *GetCharacter(int32_t number) override;
    BITMAP *GetSpriteGraphic(int32_t slot) override;
    AGSViewFrame *GetViewFrame(int32_t view, int32_t loop, int32_t frame) override;
    void *GetScriptFunctionAddress(const char *name) override;
    int IsGamePaused() override { return gamePaused ? 1 : 0; }
    int CreateDynamicSprite(int32_t colDepth, int32_t width, int32_t height) override;
    void DeleteDynamicSprite(int32_t slot) override;
    void NotifySpriteUpdated(int32_t slot) override;
    int RegisterManagedObject(const void *object, IAGSScriptManagedObject *callback) override;
    void AddManagedObjectReader(const char *typeName, IAGSManagedObjectReader *reader) override;
    void RegisterUnserializedObject(int key, const void *object,
                                    IAGSScriptManagedObject *callback) override;

private:
    struct View {
        std::vector<std::vector<AGSViewFrame>> loops;
    };
    struct Sprite {
        BITMAP *bitmap = nullptr;
        bool dynamic = false;
    };
    // What the engine keeps about a character beside its record.
    struct Motion {
        std::vector<Point> path;
        size_t next = 0;
        float x = 0, y = 0;          // exact position while walking
        int frameWait = 0;           // engine frames until the next walk/animation frame
        int animationDelay = 0;
        bool animationRepeats = false;
        bool viewLocked = false;
        bool inIdle = false;
        int idleFrames = 0;          // standing frames counted toward the idle view
    };
    struct ManagedEntry {
        int handle;
        const void *address;
        IAGSScriptManagedObject *callback;
    };
    struct ReaderEntry {
        std::string type;
        IAGSManagedObjectReader *reader;
    };

    static void PlaySoundFunction(int32_t sound);
    static void LockViewFunction(AGSCharacter *character, int32_t view);
    static void UnlockViewFunction(AGSCharacter *character);
    static void FaceLocationFunction(AGSCharacter *character, int32_t x, int32_t y, int32_t blocking);

    int CharacterIndex(const AGSCharacter *character) const;  // -1 when not one of ours
    int LoopFrameCount(int32_t view, int loop) const;        // 0-based view; 0 if none
    int LoopToward(int number, float dx, float dy) const;
    void MoveCharacter(int number);
    void AnimateCharacter(int number);
    void UpdateIdle(int number);
    void DrawCharacter(int number);
    BITMAP *ToGameDepth(BITMAP *bitmap);

    int32_t screenWidth;
    int32_t screenHeight;
    int32_t screenDepth;
    BITMAP *screen = nullptr;
    BITMAP *background = nullptr;
    int backgroundColour = 0;
    Plugin plugin;
    bool pluginStarted = false;
    bool pluginShutDown = false;
    AbortHandler abortHandler = nullptr;
    void *abortContext = nullptr;
    int abortCount = 0;
    int screenQueries = 0;
    std::string lastError;

    AGSCharacter characters[MaxCharacters] = {};
    Motion motions[MaxCharacters];
    int characterCount = 0;
    std::vector<View> views;
    std::vector<Sprite> sprites;  // index = slot; slot 0 stays empty
    int currentRoom = -1;
    bool gamePaused = false;
    int frameCount = 0;
    std::vector<int> drawOrder;  // reused by Composite

    std::vector<ScriptFunctionEntry> functions;
    std::vector<int32_t> requestedEvents;
    int32_t requestedEventMask = 0;
    std::vector<int32_t> playedSounds;
    std::vector<int32_t> notifiedSprites;

    std::vector<ManagedEntry> managed;  // in handle order
    std::vector<ReaderEntry> readers;
    int nextHandle = 1;
    std::vector<char> serializeBuffer;
};

}  // namespace standin
