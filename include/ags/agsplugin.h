// The engine <-> plugin interface as the engine publishes it, laid out for 64-bit Linux and
// for 32- and 64-bit Windows.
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

// 32-bit Windows engines and the editor call every interface method __stdcall: all
// arguments on the stack, the object first, removed by the method. Elsewhere there is one
// calling convention.
#if defined(_WIN32) && defined(__i386__)
#define AGS_METHOD __stdcall
#else
#define AGS_METHOD
#endif

// AGS_SLOT(LINUX, WINDOWS) before a method states its vtable slot on each system, and
// AGS_WINDOWS_SLOT(N) before a method that only Windows engines have: a method declared out
// of its place on the system being compiled for fails to compile. Each class starts its
// count with AGS_SLOTS_BEGIN.
#define AGS_SLOTS_BEGIN static constexpr int agsSlotBase = __COUNTER__ + 1;
#ifdef _WIN32
#define AGS_SLOT(linuxSlot, windowsSlot) \
    static_assert(__COUNTER__ - agsSlotBase == (windowsSlot), "a method out of its Windows slot");
#define AGS_WINDOWS_SLOT(windowsSlot) AGS_SLOT(, windowsSlot)
#else
#define AGS_SLOT(linuxSlot, windowsSlot) \
    static_assert(__COUNTER__ - agsSlotBase == (linuxSlot), "a method out of its Linux slot");
#endif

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
    AGS_SLOTS_BEGIN
    // The engine drops its last handle; 1 = it may forget the object.
    AGS_SLOT(0, 0) virtual int AGS_METHOD Dispose(const char *address, bool force) = 0;
    AGS_SLOT(1, 1) virtual const char *AGS_METHOD GetType() = 0;
    // Writes the object's save-game data into buffer; returns the bytes written.
    AGS_SLOT(2, 2) virtual int AGS_METHOD Serialize(const char *address, char *buffer, int bufsize) = 0;

protected:
    ~IAGSScriptManagedObject() = default;
};

// Turns save-game data back into a registered object.
class IAGSManagedObjectReader {
public:
    AGS_SLOTS_BEGIN
    AGS_SLOT(0, 0) virtual void AGS_METHOD Unserialize(int key, const char *serializedData, int dataSize) = 0;

protected:
    ~IAGSManagedObjectReader() = default;
};

// The engine as a plugin sees it. AGS_SLOT before each method gives its vtable slot on Linux
// and on Windows.
class IAGSEngine {
public:
    int32_t version = 0;   // the engine's interface version; Solidar needs 15 or more
    int32_t pluginId = 0;  // the engine's own; a plugin leaves it alone

    AGS_SLOTS_BEGIN

    // Ends the game; does not return.
    AGS_SLOT(0, 0) virtual void AGS_METHOD AbortGame(const char *reason) = 0;
    AGS_SLOT(1, 1) virtual const char *AGS_METHOD GetEngineVersion() = 0;
    // name: "Type::Member^argc", "Type::get_Attr", "Type::set_Attr" or a plain name.
    AGS_SLOT(2, 2) virtual void AGS_METHOD RegisterScriptFunction(const char *name, void *address) = 0;
#ifdef _WIN32
    // Windows engines only: the game window and DirectDraw objects.
    AGS_WINDOWS_SLOT(3) virtual void *AGS_METHOD GetWindowHandle() = 0;
    AGS_WINDOWS_SLOT(4) virtual void *AGS_METHOD GetDirectDraw2() = 0;
    AGS_WINDOWS_SLOT(5) virtual void *AGS_METHOD GetBitmapSurface(BITMAP *bitmap) = 0;
#endif
    AGS_SLOT(3, 6) virtual BITMAP *AGS_METHOD GetScreen() = 0;
    AGS_SLOT(4, 7) virtual void AGS_METHOD RequestEventHook(int32_t event) = 0;
    AGS_SLOT(5, 8) virtual int AGS_METHOD GetSavedData(char *buffer, int32_t bufsize) = 0;
    AGS_SLOT(6, 9) virtual BITMAP *AGS_METHOD GetVirtualScreen() = 0;
    AGS_SLOT(7, 10) virtual void AGS_METHOD DrawText(int32_t x, int32_t y, int32_t font, int32_t color,
        char *text) = 0;
    // Null pointers skip a value.
    AGS_SLOT(8, 11) virtual void AGS_METHOD GetScreenDimensions(int32_t *width, int32_t *height,
        int32_t *coldepth) = 0;
    AGS_SLOT(9, 12) virtual unsigned char **AGS_METHOD GetRawBitmapSurface(BITMAP *bitmap) = 0;
    AGS_SLOT(10, 13) virtual void AGS_METHOD ReleaseBitmapSurface(BITMAP *bitmap) = 0;
    AGS_SLOT(11, 14) virtual void AGS_METHOD GetMousePosition(int32_t *x, int32_t *y) = 0;
    AGS_SLOT(12, 15) virtual int AGS_METHOD GetCurrentRoom() = 0;
    AGS_SLOT(13, 16) virtual int AGS_METHOD GetNumBackgrounds() = 0;
    AGS_SLOT(14, 17) virtual int AGS_METHOD GetCurrentBackground() = 0;
    AGS_SLOT(15, 18) virtual BITMAP *AGS_METHOD GetBackgroundScene(int32_t frame) = 0;
    AGS_SLOT(16, 19) virtual void AGS_METHOD GetBitmapDimensions(BITMAP *bitmap, int32_t *width,
        int32_t *height, int32_t *coldepth) = 0;
    AGS_SLOT(17, 20) virtual int AGS_METHOD FWrite(void *buffer, int32_t length, int32_t handle) = 0;
    AGS_SLOT(18, 21) virtual int AGS_METHOD FRead(void *buffer, int32_t length, int32_t handle) = 0;
    AGS_SLOT(19, 22) virtual void AGS_METHOD DrawTextWrapped(int32_t x, int32_t y, int32_t width,
        int32_t font, int32_t color, const char *text) = 0;
    AGS_SLOT(20, 23) virtual void AGS_METHOD SetVirtualScreen(BITMAP *bitmap) = 0;
    AGS_SLOT(21, 24) virtual int AGS_METHOD LookupParserWord(const char *word) = 0;
    AGS_SLOT(22, 25) virtual void AGS_METHOD BlitBitmap(int32_t x, int32_t y, BITMAP *bitmap,
        int32_t masked) = 0;
    AGS_SLOT(23, 26) virtual void AGS_METHOD PollSystem() = 0;
    AGS_SLOT(24, 27) virtual int AGS_METHOD GetNumCharacters() = 0;
    // The record stays valid and writable for the whole game; a number past the last
    // character ends the game.
    AGS_SLOT(25, 28) virtual AGSCharacter *AGS_METHOD GetCharacter(int32_t number) = 0;
    AGS_SLOT(26, 29) virtual AGSGameOptions *AGS_METHOD GetGameOptions() = 0;
    AGS_SLOT(27, 30) virtual AGSColor *AGS_METHOD GetPalette() = 0;
    AGS_SLOT(28, 31) virtual void AGS_METHOD SetPalette(int32_t start, int32_t finish, AGSColor *palette) = 0;
    AGS_SLOT(29, 32) virtual int AGS_METHOD GetPlayerCharacter() = 0;
    AGS_SLOT(30, 33) virtual void AGS_METHOD RoomToViewport(int32_t *x, int32_t *y) = 0;
    AGS_SLOT(31, 34) virtual void AGS_METHOD ViewportToRoom(int32_t *x, int32_t *y) = 0;
    AGS_SLOT(32, 35) virtual int AGS_METHOD GetNumObjects() = 0;
    AGS_SLOT(33, 36) virtual AGSObject *AGS_METHOD GetObject(int32_t number) = 0;
    AGS_SLOT(34, 37) virtual BITMAP *AGS_METHOD GetSpriteGraphic(int32_t slot) = 0;
    AGS_SLOT(35, 38) virtual BITMAP *AGS_METHOD CreateBlankBitmap(int32_t width, int32_t height,
        int32_t coldepth) = 0;
    AGS_SLOT(36, 39) virtual void AGS_METHOD FreeBitmap(BITMAP *bitmap) = 0;
    AGS_SLOT(37, 40) virtual BITMAP *AGS_METHOD GetRoomMask(int32_t mask) = 0;
    // view is 1-based. A view or loop that does not exist ends the game; a frame past the
    // loop's last gives null.
    AGS_SLOT(38, 41) virtual AGSViewFrame *AGS_METHOD GetViewFrame(int32_t view, int32_t loop,
        int32_t frame) = 0;
    AGS_SLOT(39, 42) virtual int AGS_METHOD GetWalkbehindBaseline(int32_t area) = 0;
    // Null when no such function exists.
    AGS_SLOT(40, 43) virtual void *AGS_METHOD GetScriptFunctionAddress(const char *name) = 0;
    AGS_SLOT(41, 44) virtual int AGS_METHOD GetBitmapTransparentColor(BITMAP *bitmap) = 0;
    AGS_SLOT(42, 45) virtual int AGS_METHOD GetAreaScaling(int32_t x, int32_t y) = 0;
    AGS_SLOT(43, 46) virtual int AGS_METHOD IsGamePaused() = 0;
    AGS_SLOT(44, 47) virtual int AGS_METHOD GetRawPixelColor(int32_t color) = 0;
    AGS_SLOT(45, 48) virtual int AGS_METHOD GetSpriteWidth(int32_t slot) = 0;
    AGS_SLOT(46, 49) virtual int AGS_METHOD GetSpriteHeight(int32_t slot) = 0;
    AGS_SLOT(47, 50) virtual void AGS_METHOD GetTextExtent(int32_t font, const char *text,
        int32_t *width, int32_t *height) = 0;
    AGS_SLOT(48, 51) virtual void AGS_METHOD PrintDebugConsole(const char *text) = 0;
    AGS_SLOT(49, 52) virtual void AGS_METHOD PlaySoundChannel(int32_t channel, int32_t type,
        int32_t volume, int32_t loop, const char *file) = 0;
    AGS_SLOT(50, 53) virtual int AGS_METHOD IsChannelPlaying(int32_t channel) = 0;
    AGS_SLOT(51, 54) virtual void AGS_METHOD MarkRegionDirty(int32_t left, int32_t top, int32_t right,
        int32_t bottom) = 0;
    AGS_SLOT(52, 55) virtual AGSMouseCursor *AGS_METHOD GetMouseCursor(int32_t cursor) = 0;
    AGS_SLOT(53, 56) virtual void AGS_METHOD GetRawColorComponents(int32_t coldepth, int32_t color,
        int32_t *red, int32_t *green, int32_t *blue, int32_t *alpha) = 0;
    AGS_SLOT(54, 57) virtual int AGS_METHOD MakeRawColorPixel(int32_t coldepth, int32_t red,
        int32_t green, int32_t blue, int32_t alpha) = 0;
    AGS_SLOT(55, 58) virtual int AGS_METHOD GetFontType(int32_t font) = 0;
    // A new non-zero sprite slot, or 0 when no bitmap could be made; a width or height
    // below 1 ends the game.
    AGS_SLOT(56, 59) virtual int AGS_METHOD CreateDynamicSprite(int32_t coldepth, int32_t width,
        int32_t height) = 0;
    AGS_SLOT(57, 60) virtual void AGS_METHOD DeleteDynamicSprite(int32_t slot) = 0;
    AGS_SLOT(58, 61) virtual int AGS_METHOD IsSpriteAlphaBlended(int32_t slot) = 0;
    AGS_SLOT(59, 62) virtual void AGS_METHOD UnrequestEventHook(int32_t event) = 0;
    AGS_SLOT(60, 63) virtual void AGS_METHOD BlitSpriteTranslucent(int32_t x, int32_t y, BITMAP *bitmap,
        int32_t trans) = 0;
    AGS_SLOT(61, 64) virtual void AGS_METHOD BlitSpriteRotated(int32_t x, int32_t y, BITMAP *bitmap,
        int32_t angle) = 0;
#ifdef _WIN32
    AGS_WINDOWS_SLOT(65) virtual void *AGS_METHOD GetDirectSound() = 0;
#endif
    AGS_SLOT(62, 66) virtual void AGS_METHOD DisableSound() = 0;
    AGS_SLOT(63, 67) virtual int AGS_METHOD CanRunScriptFunctionNow() = 0;
    AGS_SLOT(64, 68) virtual int AGS_METHOD CallGameScriptFunction(const char *name,
        int32_t globalScript, int32_t argCount, intptr_t arg1, intptr_t arg2, intptr_t arg3) = 0;
    // The engine redraws whatever shows the slot.
    AGS_SLOT(65, 69) virtual void AGS_METHOD NotifySpriteUpdated(int32_t slot) = 0;
    AGS_SLOT(66, 70) virtual void AGS_METHOD SetSpriteAlphaBlended(int32_t slot, int32_t blended) = 0;
    AGS_SLOT(67, 71) virtual void AGS_METHOD QueueGameScriptFunction(const char *name,
        int32_t globalScript, int32_t argCount, intptr_t arg1, intptr_t arg2) = 0;
    // Returns the script handle of the object.
    AGS_SLOT(68, 72) virtual int AGS_METHOD RegisterManagedObject(void *object,
        IAGSScriptManagedObject *callbacks) = 0;
    // An empty type name, or one that already has a reader, ends the game.
    AGS_SLOT(69, 73) virtual void AGS_METHOD AddManagedObjectReader(const char *typeName,
        IAGSManagedObjectReader *reader) = 0;
    AGS_SLOT(70, 74) virtual void AGS_METHOD RegisterUnserializedObject(int key, void *object,
        IAGSScriptManagedObject *callbacks) = 0;
    // Later engines append slots that Solidar does not use.

protected:
    ~IAGSEngine() = default;
};

// The editor as a plugin sees it. version must be 1 or more.
class IAGSEditor {
public:
    int32_t version = 0;
    int32_t pluginId = 0;

    AGS_SLOTS_BEGIN

    AGS_SLOT(0, 0) virtual void *AGS_METHOD GetEditorHandle() = 0;  // window handles
    AGS_SLOT(1, 1) virtual void *AGS_METHOD GetWindowHandle() = 0;
    AGS_SLOT(2, 2) virtual void AGS_METHOD RegisterScriptHeader(const char *header) = 0;
    AGS_SLOT(3, 3) virtual void AGS_METHOD UnregisterScriptHeader(const char *header) = 0;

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
// offsetof is only conditionally supported; gcc and clang give the Itanium layout, and
// mingw-w64 the same. The vtable pointer comes first, then version and pluginId.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(sizeof(void *) == 8 || sizeof(void *) == 4, "a 64-bit or a 32-bit build");
constexpr size_t AgsVersionOffset = sizeof(void *);
static_assert(sizeof(IAGSEngine) == AgsVersionOffset + 8, "IAGSEngine: vtable pointer, version, pluginId");
static_assert(offsetof(IAGSEngine, version) == AgsVersionOffset, "IAGSEngine::version");
static_assert(offsetof(IAGSEngine, pluginId) == AgsVersionOffset + 4, "IAGSEngine::pluginId");
static_assert(sizeof(IAGSEditor) == AgsVersionOffset + 8, "IAGSEditor: vtable pointer, version, pluginId");
static_assert(offsetof(IAGSEditor, version) == AgsVersionOffset, "IAGSEditor::version");
static_assert(offsetof(IAGSEditor, pluginId) == AgsVersionOffset + 4, "IAGSEditor::pluginId");
#ifdef __linux__
static_assert(sizeof(void *) == 8, "the Linux layout is the one of 64-bit builds");
#endif
#pragma GCC diagnostic pop
