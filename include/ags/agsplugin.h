// The engine <-> plugin interface as the engine publishes it, laid out for 64-bit Linux.
//
// The engine hands the plugin objects built with exactly this layout, so every virtual
// slot up to 70 keeps its place here whether Solidar calls it or not, and the records keep
// every field at the engine's offset. The checks at the end pin what the plugin relies on;
// tests/interface_layout_test.cpp pins the slot number of every method.
//
// None of these classes has a virtual destructor: the engine's vtables hold methods only.
#pragma once

#include <cstddef>
#include <cstdint>

// Allegro's bitmap type: the engine and the plugin share one Allegro instance.
struct BITMAP;
// Engine records that Solidar never looks into.
struct AGSGameOptions;
struct AGSColor;
struct AGSObject;
struct AGSMouseCursor;

// Events a plugin can ask for with RequestEventHook; each is one bit.
enum AgsEvent {
    AGSE_KEYPRESS = 0x1,
    AGSE_MOUSECLICK = 0x2,
    AGSE_POSTSCREENDRAW = 0x4,
    AGSE_PRESCREENDRAW = 0x8,
    AGSE_SAVEGAME = 0x10,
    AGSE_RESTOREGAME = 0x20,
    AGSE_PREGUIDRAW = 0x40,
    AGSE_LEAVEROOM = 0x80,
    AGSE_ENTERROOM = 0x100,
    AGSE_TRANSITIONIN = 0x200,
    AGSE_TRANSITIONOUT = 0x400,
    AGSE_FINALSCREENDRAW = 0x800,
    AGSE_TRANSLATETEXT = 0x1000,
    AGSE_SCRIPTDEBUG = 0x2000,
    AGSE_SPRITELOAD = 0x8000,
    AGSE_PRERENDER = 0x10000,
    AGSE_PRESAVEGAME = 0x20000,
    AGSE_POSTRESTOREGAME = 0x40000,
};

// Requesting this event or any higher number ends the game.
constexpr int32_t AgsEventLimit = 0x80000;

// Bits of AGSCharacter::flags.
enum AgsCharacterFlag {
    CHF_NOSCALING = 0x1,
    CHF_FIXVIEW = 0x2,
    CHF_NOINTERACT = 0x4,      // cannot be clicked
    CHF_NODIAGONAL = 0x8,      // has no diagonal loops (4 to 7)
    CHF_ALWAYSIDLE = 0x10,
    CHF_NOLIGHTING = 0x20,
    CHF_NOTURNING = 0x40,
    CHF_NOWALKBEHINDS = 0x80,  // drawn over walk-behind areas
};

// Bits of AGSViewFrame::flags.
enum AgsViewFrameFlag {
    AGSVF_MIRRORED = 0x1,  // drawn flipped left to right
};

// A character that turns on the spot (facing a point, or before it walks) shows its
// standing frame and has walking = this many times the steps left, plus 10000 when it
// turns the other way round, plus the number of the walk that follows (1 to 999) if any.
constexpr int16_t AgsTurningSteps = 1000;

// An engine character, the engine's own record: the plugin writes into it in place.
// View numbers are 0-based here, -1 = none; engine functions that take a view number
// take it 1-based.
struct AGSCharacter {
    int32_t defview;
    int32_t talkview;
    int32_t view;
    int32_t room;
    int32_t prevroom;
    int32_t x;
    int32_t y;
    int32_t wait;
    int32_t flags;            // AgsCharacterFlag bits
    int16_t following;
    int16_t followinfo;
    int32_t idleview;
    int16_t idletime;         // seconds standing before the idle view plays
    int16_t idleleft;
    int16_t transparency;
    int16_t baseline;         // 0 or less: use y
    int32_t activeinv;
    int32_t talkcolor;
    int32_t thinkview;
    int32_t reserved[2];
    int16_t walkspeed_y;
    int16_t pic_yoffs;        // the picture is drawn this much lower
    int32_t z;
    int32_t reserved2[5];
    int16_t loop;
    int16_t frame;
    int16_t walking;          // 0 standing, 1 to 999 walking; see AgsTurningSteps
    int16_t animating;        // non-zero while an animation runs
    int16_t walkspeed;
    int16_t animspeed;        // engine frames per animation frame
    int16_t inv[301];         // items held, by inventory number
    int16_t actx;
    int16_t acty;
    char name[40];
    char scrname[20];
    char on;                  // 0 = switched off
};

// One frame of a view loop; pic is a sprite number and may be rewritten.
struct AGSViewFrame {
    int32_t pic;
    int16_t xoffs;
    int16_t yoffs;
    int16_t speed;
    int32_t flags;  // AgsViewFrameFlag bits
    int32_t sound;
    int32_t reserved[2];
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

// The engine as a plugin sees it. The number before each method is its vtable slot.
class IAGSEngine {
public:
    int32_t version = 0;   // the engine's interface version; Solidar needs 15 or more
    int32_t pluginId = 0;  // the engine's own; a plugin leaves it alone

    /* 0 */ virtual void AbortGame(const char *reason) = 0;  // ends the game; does not return
    /* 1 */ virtual const char *GetEngineVersion() = 0;
    // name: "Type::Member^argc", "Type::get_Attr", "Type::set_Attr" or a plain name.
    /* 2 */ virtual void RegisterScriptFunction(const char *name, void *address) = 0;
    /* 3 */ virtual BITMAP *GetScreen() = 0;
    /* 4 */ virtual void RequestEventHook(int32_t event) = 0;
    /* 5 */ virtual int GetSavedData(char *buffer, int32_t bufsize) = 0;
    /* 6 */ virtual BITMAP *GetVirtualScreen() = 0;
    /* 7 */ virtual void DrawText(int32_t x, int32_t y, int32_t font, int32_t color, char *text) = 0;
    // Null pointers skip a value.
    /* 8 */ virtual void GetScreenDimensions(int32_t *width, int32_t *height, int32_t *coldepth) = 0;
    /* 9 */ virtual unsigned char **GetRawBitmapSurface(BITMAP *bitmap) = 0;
    /* 10 */ virtual void ReleaseBitmapSurface(BITMAP *bitmap) = 0;
    /* 11 */ virtual void GetMousePosition(int32_t *x, int32_t *y) = 0;
    /* 12 */ virtual int GetCurrentRoom() = 0;
    /* 13 */ virtual int GetNumBackgrounds() = 0;
    /* 14 */ virtual int GetCurrentBackground() = 0;
    /* 15 */ virtual BITMAP *GetBackgroundScene(int32_t frame) = 0;
    /* 16 */ virtual void GetBitmapDimensions(BITMAP *bitmap, int32_t *width, int32_t *height,
                                              int32_t *coldepth) = 0;
    /* 17 */ virtual int FWrite(void *buffer, int32_t length, int32_t handle) = 0;
    /* 18 */ virtual int FRead(void *buffer, int32_t length, int32_t handle) = 0;
    /* 19 */ virtual void DrawTextWrapped(int32_t x, int32_t y, int32_t width, int32_t font, int32_t color,
                                          const char *text) = 0;
    /* 20 */ virtual void SetVirtualScreen(BITMAP *bitmap) = 0;
    /* 21 */ virtual int LookupParserWord(const char *word) = 0;
    /* 22 */ virtual void BlitBitmap(int32_t x, int32_t y, BITMAP *bitmap, int32_t masked) = 0;
    /* 23 */ virtual void PollSystem() = 0;
    /* 24 */ virtual int GetNumCharacters() = 0;
    // The record stays valid and writable for the whole game; a number past the last
    // character ends the game.
    /* 25 */ virtual AGSCharacter *GetCharacter(int32_t number) = 0;
    /* 26 */ virtual AGSGameOptions *GetGameOptions() = 0;
    /* 27 */ virtual AGSColor *GetPalette() = 0;
    /* 28 */ virtual void SetPalette(int32_t start, int32_t finish, AGSColor *palette) = 0;
    /* 29 */ virtual int GetPlayerCharacter() = 0;
    /* 30 */ virtual void RoomToViewport(int32_t *x, int32_t *y) = 0;
    /* 31 */ virtual void ViewportToRoom(int32_t *x, int32_t *y) = 0;
    /* 32 */ virtual int GetNumObjects() = 0;
    /* 33 */ virtual AGSObject *GetObject(int32_t number) = 0;
    /* 34 */ virtual BITMAP *GetSpriteGraphic(int32_t slot) = 0;
    /* 35 */ virtual BITMAP *CreateBlankBitmap(int32_t width, int32_t height, int32_t coldepth) = 0;
    /* 36 */ virtual void FreeBitmap(BITMAP *bitmap) = 0;
    /* 37 */ virtual BITMAP *GetRoomMask(int32_t mask) = 0;
    // view is 1-based. A view or loop that does not exist ends the game; a frame past the
    // loop's last gives null.
    /* 38 */ virtual AGSViewFrame *GetViewFrame(int32_t view, int32_t loop, int32_t frame) = 0;
    /* 39 */ virtual int GetWalkbehindBaseline(int32_t area) = 0;
    // Null when no such function exists.
    /* 40 */ virtual void *GetScriptFunctionAddress(const char *name) = 0;
    /* 41 */ virtual int GetBitmapTransparentColor(BITMAP *bitmap) = 0;
    /* 42 */ virtual int GetAreaScaling(int32_t x, int32_t y) = 0;
    /* 43 */ virtual int IsGamePaused() = 0;
    /* 44 */ virtual int GetRawPixelColor(int32_t color) = 0;
    /* 45 */ virtual int GetSpriteWidth(int32_t slot) = 0;
    /* 46 */ virtual int GetSpriteHeight(int32_t slot) = 0;
    /* 47 */ virtual void GetTextExtent(int32_t font, const char *text, int32_t *width, int32_t *height) = 0;
    /* 48 */ virtual void PrintDebugConsole(const char *text) = 0;
    /* 49 */ virtual void PlaySoundChannel(int32_t channel, int32_t type, int32_t volume, int32_t loop,
                                           const char *file) = 0;
    /* 50 */ virtual int IsChannelPlaying(int32_t channel) = 0;
    /* 51 */ virtual void MarkRegionDirty(int32_t left, int32_t top, int32_t right, int32_t bottom) = 0;
    /* 52 */ virtual AGSMouseCursor *GetMouseCursor(int32_t cursor) = 0;
    /* 53 */ virtual void GetRawColorComponents(int32_t coldepth, int32_t color, int32_t *red, int32_t *green,
                                                int32_t *blue, int32_t *alpha) = 0;
    /* 54 */ virtual int MakeRawColorPixel(int32_t coldepth, int32_t red, int32_t green, int32_t blue,
                                           int32_t alpha) = 0;
    /* 55 */ virtual int GetFontType(int32_t font) = 0;
    // A new non-zero sprite slot, or 0 when no bitmap could be made; a width or height
    // below 1 ends the game.
    /* 56 */ virtual int CreateDynamicSprite(int32_t coldepth, int32_t width, int32_t height) = 0;
    /* 57 */ virtual void DeleteDynamicSprite(int32_t slot) = 0;
    /* 58 */ virtual int IsSpriteAlphaBlended(int32_t slot) = 0;
    /* 59 */ virtual void UnrequestEventHook(int32_t event) = 0;
    /* 60 */ virtual void BlitSpriteTranslucent(int32_t x, int32_t y, BITMAP *bitmap, int32_t trans) = 0;
    /* 61 */ virtual void BlitSpriteRotated(int32_t x, int32_t y, BITMAP *bitmap, int32_t angle) = 0;
    /* 62 */ virtual void DisableSound() = 0;
    /* 63 */ virtual int CanRunScriptFunctionNow() = 0;
    /* 64 */ virtual int CallGameScriptFunction(const char *name, int32_t globalScript, int32_t argCount,
                                                intptr_t arg1, intptr_t arg2, intptr_t arg3) = 0;
    // The engine redraws whatever shows the slot.
    /* 65 */ virtual void NotifySpriteUpdated(int32_t slot) = 0;
    /* 66 */ virtual void SetSpriteAlphaBlended(int32_t slot, int32_t blended) = 0;
    /* 67 */ virtual void QueueGameScriptFunction(const char *name, int32_t globalScript, int32_t argCount,
                                                  intptr_t arg1, intptr_t arg2) = 0;
    // Returns the script handle of the object.
    /* 68 */ virtual int RegisterManagedObject(void *object, IAGSScriptManagedObject *callbacks) = 0;
    // An empty type name, or one that already has a reader, ends the game.
    /* 69 */ virtual void AddManagedObjectReader(const char *typeName, IAGSManagedObjectReader *reader) = 0;
    /* 70 */ virtual void RegisterUnserializedObject(int key, void *object, IAGSScriptManagedObject *callbacks) = 0;
    // Later engines append slots that Solidar does not use.

protected:
    ~IAGSEngine() = default;
};

// The editor as a plugin sees it. version must be 1 or more.
class IAGSEditor {
public:
    int32_t version = 0;
    int32_t pluginId = 0;

    /* 0 */ virtual void *GetEditorHandle() = 0;  // window handles
    /* 1 */ virtual void *GetWindowHandle() = 0;
    /* 2 */ virtual void RegisterScriptHeader(const char *header) = 0;
    /* 3 */ virtual void UnregisterScriptHeader(const char *header) = 0;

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
typedef intptr_t (*AGS_EngineOnEvent_t)(int event, intptr_t data);
typedef void (*AGS_EngineShutdown_t)();
}

// --- The offsets and sizes the plugin relies on -------------------------------------------------

static_assert(sizeof(void *) == 8, "the layout below is the one of 64-bit builds");

static_assert(sizeof(AGSCharacter) == 780, "AGSCharacter is the engine's 780-byte record");
static_assert(offsetof(AGSCharacter, defview) == 0, "AGSCharacter::defview");
static_assert(offsetof(AGSCharacter, talkview) == 4, "AGSCharacter::talkview");
static_assert(offsetof(AGSCharacter, view) == 8, "AGSCharacter::view");
static_assert(offsetof(AGSCharacter, room) == 12, "AGSCharacter::room");
static_assert(offsetof(AGSCharacter, prevroom) == 16, "AGSCharacter::prevroom");
static_assert(offsetof(AGSCharacter, x) == 20, "AGSCharacter::x");
static_assert(offsetof(AGSCharacter, y) == 24, "AGSCharacter::y");
static_assert(offsetof(AGSCharacter, wait) == 28, "AGSCharacter::wait");
static_assert(offsetof(AGSCharacter, flags) == 32, "AGSCharacter::flags");
static_assert(offsetof(AGSCharacter, following) == 36, "AGSCharacter::following");
static_assert(offsetof(AGSCharacter, followinfo) == 38, "AGSCharacter::followinfo");
static_assert(offsetof(AGSCharacter, idleview) == 40, "AGSCharacter::idleview");
static_assert(offsetof(AGSCharacter, idletime) == 44, "AGSCharacter::idletime");
static_assert(offsetof(AGSCharacter, idleleft) == 46, "AGSCharacter::idleleft");
static_assert(offsetof(AGSCharacter, transparency) == 48, "AGSCharacter::transparency");
static_assert(offsetof(AGSCharacter, baseline) == 50, "AGSCharacter::baseline");
static_assert(offsetof(AGSCharacter, activeinv) == 52, "AGSCharacter::activeinv");
static_assert(offsetof(AGSCharacter, talkcolor) == 56, "AGSCharacter::talkcolor");
static_assert(offsetof(AGSCharacter, thinkview) == 60, "AGSCharacter::thinkview");
static_assert(offsetof(AGSCharacter, reserved) == 64, "AGSCharacter::reserved");
static_assert(offsetof(AGSCharacter, walkspeed_y) == 72, "AGSCharacter::walkspeed_y");
static_assert(offsetof(AGSCharacter, pic_yoffs) == 74, "AGSCharacter::pic_yoffs");
static_assert(offsetof(AGSCharacter, z) == 76, "AGSCharacter::z");
static_assert(offsetof(AGSCharacter, reserved2) == 80, "AGSCharacter::reserved2");
static_assert(offsetof(AGSCharacter, loop) == 100, "AGSCharacter::loop");
static_assert(offsetof(AGSCharacter, frame) == 102, "AGSCharacter::frame");
static_assert(offsetof(AGSCharacter, walking) == 104, "AGSCharacter::walking");
static_assert(offsetof(AGSCharacter, animating) == 106, "AGSCharacter::animating");
static_assert(offsetof(AGSCharacter, walkspeed) == 108, "AGSCharacter::walkspeed");
static_assert(offsetof(AGSCharacter, animspeed) == 110, "AGSCharacter::animspeed");
static_assert(offsetof(AGSCharacter, inv) == 112, "AGSCharacter::inv");
static_assert(offsetof(AGSCharacter, actx) == 714, "AGSCharacter::actx");
static_assert(offsetof(AGSCharacter, acty) == 716, "AGSCharacter::acty");
static_assert(offsetof(AGSCharacter, name) == 718, "AGSCharacter::name");
static_assert(offsetof(AGSCharacter, scrname) == 758, "AGSCharacter::scrname");
static_assert(offsetof(AGSCharacter, on) == 778, "AGSCharacter::on");

static_assert(sizeof(AGSViewFrame) == 28, "AGSViewFrame is the engine's 28-byte record");
static_assert(offsetof(AGSViewFrame, pic) == 0, "AGSViewFrame::pic");
static_assert(offsetof(AGSViewFrame, xoffs) == 4, "AGSViewFrame::xoffs");
static_assert(offsetof(AGSViewFrame, yoffs) == 6, "AGSViewFrame::yoffs");
static_assert(offsetof(AGSViewFrame, speed) == 8, "AGSViewFrame::speed");
static_assert(offsetof(AGSViewFrame, flags) == 12, "AGSViewFrame::flags");
static_assert(offsetof(AGSViewFrame, sound) == 16, "AGSViewFrame::sound");
static_assert(offsetof(AGSViewFrame, reserved) == 20, "AGSViewFrame::reserved");

// The interface objects are not standard-layout (they have a vtable pointer), where
// offsetof is only conditionally supported; gcc and clang give the Itanium layout.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(sizeof(IAGSEngine) == 16, "IAGSEngine: vtable pointer, version, pluginId");
static_assert(offsetof(IAGSEngine, version) == 8, "IAGSEngine::version");
static_assert(offsetof(IAGSEngine, pluginId) == 12, "IAGSEngine::pluginId");
static_assert(sizeof(IAGSEditor) == 16, "IAGSEditor: vtable pointer, version, pluginId");
static_assert(offsetof(IAGSEditor, version) == 8, "IAGSEditor::version");
static_assert(offsetof(IAGSEditor, pluginId) == 12, "IAGSEditor::pluginId");
#pragma GCC diagnostic pop
