// The stand-in engine: a small 2-D adventure engine that loads a plugin with dlopen and
// plays the AGS engine (and editor) for it, for tests and tools.
//
// One Engine per process at a time: the engine script functions that a plugin fetches
// with GetScriptFunctionAddress are plain functions and reach the live engine through a
// process-wide pointer.
//
// Its parts, a file each: loaded_plugin (dlopen, entry points, events), engine_interface
// (the 71 IAGSEngine slots), world (characters, views, walking, idle views, frames),
// sprites, compositing, pixel_format (the engine's pixel formats), script_table (registered
// and engine script functions, managed objects, saved games), editor.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ags/agsplugin.h"
#include "editor.h"
#include "loaded_plugin.h"

namespace standin {

constexpr int DefaultEngineVersion = 26;
constexpr int GameEndedExitCode = 3;  // the default AbortGame ends the process with it
constexpr int MaxCharacters = 300;
constexpr int FramesPerSecond = 40;   // idletime counts seconds of these frames
constexpr int MaxScriptArguments = 5;
constexpr int EngineSlotCount = 71;   // IAGSEngine slots 0 to 70
constexpr int BlockingStyleBlock = 919;
constexpr int16_t WalkNumber = 1;     // a walk's walking value; the engine's are below 1000

struct Point {
    int32_t x;
    int32_t y;
};

// Engine frames per step of a turning character, as the engine: one more than its
// animation speed.
constexpr int TurnStepFrames(int animspeed) { return (animspeed > 0 ? animspeed : 0) + 1; }

// A character record with the values of a fresh engine character: normal view 0 and
// no other views, room 1 at (160, 150), on, walkspeed 3, animspeed 4, idletime 20.
AGSCharacter DefaultCharacter();

// Called by AbortGame with the message. It must not return (the plugin relies on
// AbortGame not returning); if it does, the process ends with GameEndedExitCode.
using AbortHandler = void (*)(const char *message, void *context);

// What the engine keeps about a character beside its record.
struct CharacterMotion {
    std::vector<Point> path;
    size_t next = 0;
    float x = 0, y = 0;          // exact position while walking
    int frameWait = 0;           // engine frames until the next walk/animation frame
    int animationDelay = 0;
    bool animationRepeats = false;
    bool viewLocked = false;
    bool inIdle = false;
    int idleFrames = 0;          // standing frames counted toward the idle view
    int talkFrames = 0;          // engine frames left to speak
    int turnTarget = -1;         // loop a FaceLocation turns toward, -1 = not turning
    int turnWait = 0;            // engine frames until the next turning step
    bool walkAfterTurn = false;  // the turn comes before the walk of path
};

// A saved managed object: its handle, type name and serialized bytes.
struct SavedObject {
    int handle;
    std::string type;
    std::vector<char> data;
};

// A dynamic sprite as a saved game holds it: its number, a copy of its pixels, its flags.
struct SavedSprite {
    int slot;
    std::shared_ptr<BITMAP> bitmap;
    bool alphaBlended;
};

// What a saved game holds, as the engine saves it: the characters (whole records) and their
// movement, the views (every frame's pic), the dynamic sprites, the room and its viewport,
// the managed objects and the data the plugin wrote with FWrite at the save event.
struct SavedGame {
    std::vector<AGSCharacter> characters;
    std::vector<CharacterMotion> motions;
    std::vector<std::vector<std::vector<AGSViewFrame>>> views;
    std::vector<SavedSprite> sprites;
    int room = -1;
    int viewportX = 0;
    int viewportY = 0;
    std::vector<SavedObject> objects;
    bool hasPluginData = false;  // false: the plugin did not ask for the save event
    std::vector<char> pluginData;
};

// Not final: a benchmark times the engine's own share of the plugin's calls by overriding them.
class Engine : public IAGSEngine {
public:
    // Starts Allegro (no system driver, PNG and JPEG readers) at the game's depth, its
    // layout variables at Allegro's defaults; the engine's own pixels are in the engine's
    // formats (pixel_format.h) whatever those variables hold.
    Engine(int32_t width, int32_t height, int32_t depth, int interfaceVersion = DefaultEngineVersion);
    // Shuts the plugin down if it was started and not shut down, frees every sprite.
    ~Engine();
    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;

    // --- Plugin ---------------------------------------------------------------------------
    int LoadPlugin(const char *path);  // 1, or 0 with LastError()
    Plugin &LoadedPlugin() { return plugin; }
    void StartPlugin();     // Allegro's default layout again, then AGS_EngineStartup(this)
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
    // A view of loopCount loops of framesPerLoop frames, every frame showing sprite pic.
    int AddView(int loopCount, int framesPerLoop, int32_t pic);
    int ViewCount() const { return static_cast<int>(views.size()); }
    // A static sprite; the engine takes the bitmap (converted to the game's depth when
    // it differs). Returns its slot (never 0).
    int AddSprite(BITMAP *bitmap);
    void SetBackgroundColour(int r, int g, int b);
    // The engine takes the bitmap (converted to the game's depth); its top-left corner is
    // the room's, and the viewport shows the part of it on the screen.
    void SetBackgroundImage(BITMAP *bitmap);
    // Walks the character through the points at its walkspeed (room pixels per frame),
    // cycling frames 1 and up of each loop. As the engine, a character without no-turning
    // first turns on the spot toward the first point.
    void Walk(int character, const std::vector<Point> &path);
    // Plays loop of the character's current view, a frame every delay engine frames.
    void Animate(int character, int loop, int delay, bool repeat);
    // Speaks for that many engine frames: the talking view, its loop cycling a frame every
    // animspeed frames, then the normal view again. Nothing for a character without one.
    void Talk(int character, int frames);
    void SetPaused(bool paused) { gamePaused = paused; }
    // The game's option TurnBeforeFacing (on here): FaceLocation turns the character
    // through the directions between, whatever its no-turning flag; off, at once.
    void SetTurnBeforeFacing(bool on) { turnBeforeFacing = on; }

    // --- The room and its viewport ----------------------------------------------------------
    // The game's option UseLowResCoordinatesInScript, off by default as in the games made
    // today: room coordinates are then screen pixels at every screen size. On, a screen
    // wider than 400 keeps 320-wide coordinates, each ResolutionFactor() pixels on screen. A
    // game's option, fixed before its rooms: it gives the room the screen's size again.
    void SetLowResolutionCoordinates(bool on);
    bool LowResolutionCoordinates() const { return lowResolutionCoordinates; }
    // Room coordinates times ResolutionFactor() are screen pixels. A room is at least as
    // large as the screen shows; the background covers the whole room, in pixels.
    void SetRoomSize(int width, int height);
    Point RoomSize() const { return Point{roomWidth, roomHeight}; }
    // The room point shown at the screen's top-left corner, kept inside the room.
    void SetViewport(int x, int y);
    Point Viewport() const { return Point{viewportX, viewportY}; }

    // --- Running ----------------------------------------------------------------------------
    // Raises AGSE_LEAVEROOM for the old room and AGSE_ENTERROOM (data: the room) when
    // requested; returns the plugin's result for the room entry (0 when not raised).
    intptr_t EnterRoom(int room);
    // Calls AGS_EngineOnEvent only when the plugin requested the event; else 0.
    intptr_t RaiseEvent(int event, intptr_t data);
    // One engine frame: MoveCharacters, pre-screen-draw, Composite, post-screen-draw.
    void RunFrame();
    // Walking, turning, animation, talking and idle views; nothing while paused.
    void MoveCharacters();
    // Background through the viewport, then the room's characters in baseline order.
    void Composite();
    BITMAP *Screen() const { return screen; }
    int ResolutionFactor() const { return lowResolutionCoordinates && screenWidth > 400 ? 2 : 1; }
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
    // Calls of "Game::GetLoopCountForView^1" and "Game::GetFrameCountForLoop^2".
    int ViewCountQueries() const { return viewCountQueries; }
    int ViewUnlocks() const { return viewUnlocks; }  // calls of "Character::UnlockView^0"
    bool IsDynamicSprite(int slot) const;
    // Whether the sprite was marked alpha-blended (SetSpriteAlphaBlended); false if none.
    bool IsAlphaBlendedSprite(int slot) const;
    int DynamicSpriteCount() const;  // live dynamic sprites
    int AbortCount() const { return abortCount; }
    int ScreenDimensionQueries() const { return SlotCalls(8); }
    // Calls of an IAGSEngine slot (0 to 70), whoever made them.
    int SlotCalls(int slot) const;
    static const char *SlotName(int slot);
    // The slots Solidar calls; every other one answers 0 or null and is only counted.
    static bool IsSolidarSlot(int slot);
    // "GetScreen (slot 3) x2, ..." for every other slot called, or "" when none was.
    std::string UnusedSlotReport() const;

    // --- Managed objects and saved games ----------------------------------------------------
    int ManagedObjectCount() const { return static_cast<int>(managed.size()); }
    const void *ManagedObjectAddress(int handle) const;  // null when not registered
    // The script drops its handle: Dispose(address, false); forgotten when it returns 1.
    void ReleaseHandle(int handle);
    // As the engine saves a game: serializes every registered object in handle order
    // (a 10240-byte buffer, a larger one when asked), then raises AGSE_SAVEGAME with a
    // file handle for FWrite.
    SavedGame SaveGame();
    // As the engine restores one: frees every dynamic sprite without telling anyone,
    // disposes every object (force), restores characters, views and the room, recreates
    // the dynamic sprites under their numbers, rebuilds each saved object through the
    // reader of its type, raises AGSE_RESTOREGAME with a handle for FRead (when the save
    // holds the plugin's data), then AGSE_POSTRESTOREGAME, and moves the characters once
    // (MoveCharacters) without drawing a frame, as the engine does before the first frame of
    // a restored game. 1, or 0 with LastError() naming a type without a reader or a reader
    // that registered nothing.
    int RestoreGame(const SavedGame &saved);
    // DeleteDynamicSprite calls for a number that was no live dynamic sprite.
    int FreeSpriteDeletions() const { return freeSpriteDeletions; }

    // --- IAGSEngine -------------------------------------------------------------------------
    // Where the engine ends the game (an out-of-range view, loop or character, a sprite
    // below 1x1, ...) these end it too, through AbortGame.
    void AbortGame(const char *reason) override;
    const char *GetEngineVersion() override;
    void RegisterScriptFunction(const char *name, void *address) override;
    BITMAP *GetScreen() override;
    void RequestEventHook(int32_t event) override;
    int GetSavedData(char *buffer, int32_t bufsize) override;
    BITMAP *GetVirtualScreen() override;
    void DrawText(int32_t x, int32_t y, int32_t font, int32_t color, char *text) override;
    void GetScreenDimensions(int32_t *width, int32_t *height, int32_t *coldepth) override;
    unsigned char **GetRawBitmapSurface(BITMAP *bitmap) override;
    void ReleaseBitmapSurface(BITMAP *bitmap) override;
    void GetMousePosition(int32_t *x, int32_t *y) override;
    int GetCurrentRoom() override;
    int GetNumBackgrounds() override;
    int GetCurrentBackground() override;
    BITMAP *GetBackgroundScene(int32_t frame) override;
    void GetBitmapDimensions(BITMAP *bitmap, int32_t *width, int32_t *height, int32_t *coldepth) override;
    int FWrite(void *buffer, int32_t length, int32_t handle) override;
    int FRead(void *buffer, int32_t length, int32_t handle) override;
    void DrawTextWrapped(int32_t x, int32_t y, int32_t width, int32_t font, int32_t color,
                         const char *text) override;
    void SetVirtualScreen(BITMAP *bitmap) override;
    int LookupParserWord(const char *word) override;
    void BlitBitmap(int32_t x, int32_t y, BITMAP *bitmap, int32_t masked) override;
    void PollSystem() override;
    int GetNumCharacters() override;
    AGSCharacter *GetCharacter(int32_t number) override;
    AGSGameOptions *GetGameOptions() override;
    AGSColor *GetPalette() override;
    void SetPalette(int32_t start, int32_t finish, AGSColor *palette) override;
    int GetPlayerCharacter() override;
    void RoomToViewport(int32_t *x, int32_t *y) override;
    void ViewportToRoom(int32_t *x, int32_t *y) override;
    int GetNumObjects() override;
    AGSObject *GetObject(int32_t number) override;
    BITMAP *GetSpriteGraphic(int32_t slot) override;
    BITMAP *CreateBlankBitmap(int32_t width, int32_t height, int32_t coldepth) override;
    void FreeBitmap(BITMAP *bitmap) override;
    BITMAP *GetRoomMask(int32_t mask) override;
    AGSViewFrame *GetViewFrame(int32_t view, int32_t loop, int32_t frame) override;
    int GetWalkbehindBaseline(int32_t area) override;
    void *GetScriptFunctionAddress(const char *name) override;
    int GetBitmapTransparentColor(BITMAP *bitmap) override;
    int GetAreaScaling(int32_t x, int32_t y) override;
    int IsGamePaused() override;
    int GetRawPixelColor(int32_t color) override;
    int GetSpriteWidth(int32_t slot) override;
    int GetSpriteHeight(int32_t slot) override;
    void GetTextExtent(int32_t font, const char *text, int32_t *width, int32_t *height) override;
    void PrintDebugConsole(const char *text) override;
    void PlaySoundChannel(int32_t channel, int32_t type, int32_t volume, int32_t loop, const char *file) override;
    int IsChannelPlaying(int32_t channel) override;
    void MarkRegionDirty(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
    AGSMouseCursor *GetMouseCursor(int32_t cursor) override;
    void GetRawColorComponents(int32_t coldepth, int32_t color, int32_t *red, int32_t *green, int32_t *blue,
                               int32_t *alpha) override;
    int MakeRawColorPixel(int32_t coldepth, int32_t red, int32_t green, int32_t blue, int32_t alpha) override;
    int GetFontType(int32_t font) override;
    int CreateDynamicSprite(int32_t coldepth, int32_t width, int32_t height) override;
    void DeleteDynamicSprite(int32_t slot) override;
    int IsSpriteAlphaBlended(int32_t slot) override;
    void UnrequestEventHook(int32_t event) override;
    void BlitSpriteTranslucent(int32_t x, int32_t y, BITMAP *bitmap, int32_t trans) override;
    void BlitSpriteRotated(int32_t x, int32_t y, BITMAP *bitmap, int32_t angle) override;
    void DisableSound() override;
    int CanRunScriptFunctionNow() override;
    int CallGameScriptFunction(const char *name, int32_t globalScript, int32_t argCount, intptr_t arg1,
                               intptr_t arg2, intptr_t arg3) override;
    void NotifySpriteUpdated(int32_t slot) override;
    void SetSpriteAlphaBlended(int32_t slot, int32_t blended) override;
    void QueueGameScriptFunction(const char *name, int32_t globalScript, int32_t argCount, intptr_t arg1,
                                 intptr_t arg2) override;
    int RegisterManagedObject(void *object, IAGSScriptManagedObject *callbacks) override;
    void AddManagedObjectReader(const char *typeName, IAGSManagedObjectReader *reader) override;
    void RegisterUnserializedObject(int key, void *object, IAGSScriptManagedObject *callbacks) override;

private:
    struct View {
        std::vector<std::vector<AGSViewFrame>> loops;
    };
    struct Sprite {
        BITMAP *bitmap = nullptr;
        bool dynamic = false;
        bool alphaBlended = false;  // drawn by its alpha channel (32 bits) instead of a mask
    };
    using Motion = CharacterMotion;
    struct ManagedEntry {
        int handle;
        const void *address;
        IAGSScriptManagedObject *callback;
    };
    struct ReaderEntry {
        std::string type;
        IAGSManagedObjectReader *reader;
    };

    // The engine the plain engine script functions act on: the latest one constructed.
    static Engine *active;

    static void PlaySoundFunction(int32_t sound);
    static void LockViewFunction(AGSCharacter *character, int32_t view);
    static void UnlockViewFunction(AGSCharacter *character);
    static void FaceLocationFunction(AGSCharacter *character, int32_t x, int32_t y, int32_t blocking);
    static int32_t LoopCountFunction(int32_t view);
    static int32_t FrameCountFunction(int32_t view, int32_t loop);
    static int32_t ViewCountFunction();

    // Counts a call of the slot; for the slots Solidar has no business with, that is all.
    void Count(int slot) { ++slotCalls[slot]; }
    // A slot Solidar has no business with that answers: counted, then 0 or null.
    template <typename Answer>
    Answer Unanswered(int slot) {
        Count(slot);
        return Answer{};
    }
    // End the game, as the engine does, unless the view (1-based) or the loop in it exists.
    void CheckView(const char *caller, int32_t view);
    void CheckLoop(const char *caller, int32_t view, int32_t loop);
    // A dynamic sprite in the first free slot: its slot, or 0 when no bitmap was made.
    int NewDynamicSprite(int32_t depth, int32_t width, int32_t height);
    // The engine script function of that name, or null.
    static void *EngineFunctionAddress(const char *name);
    // The engine's own lookups, which count no slot call and end no game.
    AGSViewFrame *FindViewFrame(int32_t view, int loop, int frame);  // 0-based view; null if none
    BITMAP *SpriteBitmap(int32_t slot) const;                         // null if none
    // Where a room point lands on the screen, in pixels (RoomToViewport without the count).
    Point RoomToScreen(int64_t x, int64_t y) const;

    int CharacterIndex(const AGSCharacter *character) const;  // -1 when not one of ours
    int LoopFrameCount(int32_t view, int loop) const;        // 0-based view; 0 if none
    int LoopToward(int number, float dx, float dy) const;
    // The next loop on the shorter way round from the character's loop toward target.
    int NextTurningLoop(int number, int target) const;
    bool UsableWhileTurning(int number, int loop) const;
    // The walking value of a character turning on the spot toward target (0 there).
    int16_t TurningWalking(int number, int target) const;
    void TurnCharacter(int number);
    void TalkCharacter(int number);
    void MoveCharacter(int number);
    void AnimateCharacter(int number);
    void UpdateIdle(int number);
    void DrawCharacter(int number);
    void DrawAlphaSprite(BITMAP *sprite, int left, int top, bool mirrored);
    BITMAP *ToGameDepth(BITMAP *bitmap);

    int32_t screenWidth;
    int32_t screenHeight;
    int32_t screenDepth;
    BITMAP *screen = nullptr;
    BITMAP *background = nullptr;
    int backgroundColour = 0;
    bool lowResolutionCoordinates = false;
    int roomWidth;   // room coordinates
    int roomHeight;
    int viewportX = 0;
    int viewportY = 0;
    Plugin plugin;
    bool pluginStarted = false;
    bool pluginShutDown = false;
    AbortHandler abortHandler = nullptr;
    void *abortContext = nullptr;
    int abortCount = 0;
    int slotCalls[EngineSlotCount] = {};
    std::string lastError;

    AGSCharacter characters[MaxCharacters] = {};
    Motion motions[MaxCharacters];
    int characterCount = 0;
    std::vector<View> views;
    std::vector<Sprite> sprites;  // index = slot; slot 0 stays empty
    int currentRoom = -1;
    bool gamePaused = false;
    bool turnBeforeFacing = true;
    int frameCount = 0;
    std::vector<int> drawOrder;  // reused by Composite

    std::vector<ScriptFunctionEntry> functions;
    std::vector<int32_t> requestedEvents;
    int32_t requestedEventMask = 0;
    std::vector<int32_t> playedSounds;
    std::vector<int32_t> notifiedSprites;
    int viewCountQueries = 0;
    int viewUnlocks = 0;

    std::vector<ManagedEntry> managed;  // in handle order
    std::vector<ReaderEntry> readers;
    int nextHandle = 1;
    std::vector<char> serializeBuffer;
    // The file of the save or restore event under way: FWrite appends, FRead reads on.
    int32_t fileHandle = 0;  // 0 = none
    std::vector<char> *writtenData = nullptr;
    const std::vector<char> *readData = nullptr;
    size_t readOffset = 0;
    int freeSpriteDeletions = 0;
    // As the engine: after a restore, a character whose view frame shows a sprite the
    // restore recreated is drawn with that sprite's restored pixels, whatever the sprite
    // holds later, until its frame shows another number.
    SavedSprite keptPictures[MaxCharacters];
    // As the engine: otherwise a character keeps what it drew of a sprite until it is told
    // that the sprite changed (NotifySpriteUpdated) or its frame shows another number.
    struct DrawnPicture {
        SavedSprite picture{0, nullptr, false};
        bool changed = true;
    };
    DrawnPicture drawnPictures[MaxCharacters];
};

}  // namespace standin
