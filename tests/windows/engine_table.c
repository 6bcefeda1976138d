// The engine interface object: a table of ENGINE_SLOTS plain functions, each taking the
// object first. The slots Solidar uses do the engine's work; every other slot ends the
// test naming itself, so a call that lands on a wrong slot cannot pass unnoticed.
#include "host.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// The single engine object of the process. BuildEngineTable fills it, the plugin gets its address
// at start-up, and Self compares every instance argument of the functions below with that address.
InterfaceObject engineObject;
Plugin plugin;
#if TABLE_PREFIX
static ClassTypeInfo engineType = CLASS_TYPE_INFO("10IAGSEngine");
// The two leading entries are written only here. Everything behind them stays null until
// BuildEngineTable runs, so the plugin must not be started before that.
static void *engineTable[TABLE_PREFIX + ENGINE_SLOTS] = {0, &engineType};
#else
static void *engineTable[ENGINE_SLOTS];
#endif

// These checks stop the build when a compiler lays the structures out differently. The plugin
// reads them by offset, so a shifted field would otherwise show up only as wrong values at run
// time.
_Static_assert(offsetof(InterfaceObject, version) == sizeof(void *), "version follows the table");
_Static_assert(offsetof(InterfaceObject, pluginId) == sizeof(void *) + 4, "pluginId follows version");
// The fields add up to 779 bytes, with the one-byte field on at 778; the alignment of the 32-bit
// fields rounds the size up to 780.
_Static_assert(sizeof(HostCharacter) == 780, "the engine's character record");
_Static_assert(offsetof(HostCharacter, pic_yoffs) == 74 && offsetof(HostCharacter, loop) == 100 &&
                   offsetof(HostCharacter, animspeed) == 110 && offsetof(HostCharacter, on) == 778,
               "character fields at the engine's offsets");
// The int32 and three int16 fields end at byte 10, so two bytes of padding put flags at 12; sound
// and the reserved pair then fill it up to 28.
_Static_assert(sizeof(HostViewFrame) == 28 && offsetof(HostViewFrame, flags) == 12, "the view frame record");

static void Self(InterfaceObject *self, const char *method) {
    if (self != &engineObject) Fail("%s called with %p as the engine object", method, (void *)self);
}

// A game that must end (expectedEnding set) passes when it ends with that message.
static void HOST_METHOD AbortGame(InterfaceObject *self, const char *reason) {
    Self(self, "AbortGame");
    if (!reason) Fail("AbortGame(null)");
    printf("game ended: %s\n", reason);
    fflush(stdout);
    if (expectedEnding && strcmp(reason, expectedEnding) != 0) Fail("the game ended with another message than \"%s\"", expectedEnding);
    // The process ends inside the plugin's call, so no plugin code after AbortGame runs. Without
    // an expected ending the result is 3, which tells an unplanned end from a failed check.
    exit(expectedEnding ? 0 : 3);
}

static void HOST_METHOD RegisterScriptFunction(InterfaceObject *self, const char *name, void *address) {
    Self(self, "RegisterScriptFunction");
    RegisterFunction(name, address);
}

static void HOST_METHOD RequestEventHook(InterfaceObject *self, int32_t event) {
    Self(self, "RequestEventHook");
    // Accepts 1 to 0x7FFFF, so zero, negative values and bits from 0x80000 upwards end the test.
    if (event < 1 || event >= 0x80000) Fail("RequestEventHook(%d)", event);
    // Requests add up over several calls; RaiseEvent later delivers only events whose bit is set
    // here.
    world.requestedEvents |= event;
}

static void HOST_METHOD GetScreenDimensions(InterfaceObject *self, int32_t *width, int32_t *height, int32_t *depth) {
    Self(self, "GetScreenDimensions");
    // Each of the three pointers may be null when the plugin does not want that value.
    if (width) *width = world.width;
    if (height) *height = world.height;
    if (depth) *depth = world.depth;
}

static int HOST_METHOD GetCurrentRoom(InterfaceObject *self) {
    Self(self, "GetCurrentRoom");
    return world.room;
}

static int HOST_METHOD FWrite(InterfaceObject *self, void *buffer, int32_t length, int32_t handle) {
    Self(self, "FWrite");
    return HostFWrite(buffer, length, handle);
}

static int HOST_METHOD FRead(InterfaceObject *self, void *buffer, int32_t length, int32_t handle) {
    Self(self, "FRead");
    return HostFRead(buffer, length, handle);
}

static int HOST_METHOD GetNumCharacters(InterfaceObject *self) {
    Self(self, "GetNumCharacters");
    return world.characterCount;
}

static HostCharacter *HOST_METHOD GetCharacter(InterfaceObject *self, int32_t number) {
    Self(self, "GetCharacter");
    // Character numbers start at 0, so with one character only number 0 is valid. The result
    // points into the world itself: what the plugin writes there changes the character at once,
    // and StartGame checks that the plugin kept this very address.
    if (number < 0 || number >= world.characterCount) Fail("GetCharacter(%d) of %d", number, world.characterCount);
    return &world.characters[number];
}

// Room coordinates are the screen's pixels here: no scrolling, no low-resolution game.
static void HOST_METHOD RoomToViewport(InterfaceObject *self, int32_t *x, int32_t *y) {
    Self(self, "RoomToViewport");
    (void)x;
    (void)y;
}

static struct BITMAP *HOST_METHOD GetSpriteGraphic(InterfaceObject *self, int32_t slot) {
    Self(self, "GetSpriteGraphic");
    // Slot 0 stands for no sprite, so valid numbers are 1 to 255, and the slot must hold a bitmap
    // at the moment of the call.
    if (slot < 1 || slot >= MAX_SPRITES || !world.sprites[slot]) Fail("GetSpriteGraphic(%d): no such sprite", slot);
    return world.sprites[slot];
}

static HostViewFrame *HOST_METHOD GetViewFrame(InterfaceObject *self, int32_t view, int32_t loop, int32_t frame) {
    Self(self, "GetViewFrame");
    // Views count from 1 here but from 0 in the arrays, while loops and frames count from 0 in
    // both: view 3, loop 2, frame 0 is views[2][2][0].
    if (view < 1 || view > world.viewCount || loop < 0 || loop >= world.loopCounts[view - 1])
        Fail("GetViewFrame(%d, %d, %d): the engine would end the game", view, loop, frame);
    // Unlike a wrong view or loop, a frame outside the loop is a legal question and is answered
    // with null.
    if (frame < 0 || frame >= world.frameCounts[view - 1]) return NULL;
    return &world.views[view - 1][loop][frame];
}

static void *HOST_METHOD GetScriptFunctionAddress(InterfaceObject *self, const char *name) {
    Self(self, "GetScriptFunctionAddress");
    return EngineScriptFunction(name);
}

static int HOST_METHOD IsGamePaused(InterfaceObject *self) {
    Self(self, "IsGamePaused");
    return world.paused;
}

static int HOST_METHOD CreateDynamicSprite(InterfaceObject *self, int32_t depth, int32_t width, int32_t height) {
    Self(self, "CreateDynamicSprite");
    // Only the size is checked here; the colour depth goes on to CreateSprite as it came.
    if (width < 1 || height < 1) Fail("CreateDynamicSprite(%d, %d, %d): the engine would end the game", depth, width, height);
    return CreateSprite(depth, width, height);
}

static void HOST_METHOD DeleteDynamicSprite(InterfaceObject *self, int32_t slot) {
    Self(self, "DeleteDynamicSprite");
    DeleteSprite(slot);
}

static void HOST_METHOD NotifySpriteUpdated(InterfaceObject *self, int32_t slot) {
    Self(self, "NotifySpriteUpdated");
    if (slot < 1 || slot >= MAX_SPRITES || !world.sprites[slot]) Fail("NotifySpriteUpdated(%d): no such sprite", slot);
    // RunFrame compares this counter before and after its events to see whether the plugin
    // announced a new picture.
    ++world.notifiedSprites;
}

static void HOST_METHOD SetSpriteAlphaBlended(InterfaceObject *self, int32_t slot, int32_t blended) {
    Self(self, "SetSpriteAlphaBlended");
    if (slot < 1 || slot >= MAX_SPRITES || !world.sprites[slot]) Fail("SetSpriteAlphaBlended(%d): no such sprite", slot);
    // Any value but zero counts as blended, so 1 and -1 store the same.
    world.alphaBlended[slot] = blended != 0;
}

static int HOST_METHOD RegisterManagedObject(InterfaceObject *self, void *object, ManagedCallbacks *callbacks) {
    Self(self, "RegisterManagedObject");
    return RegisterManaged(object, callbacks);
}

static void HOST_METHOD AddManagedObjectReader(InterfaceObject *self, const char *type, ObjectReader *reader) {
    Self(self, "AddManagedObjectReader");
    AddReader(type, reader);
}

static void HOST_METHOD RegisterUnserializedObject(InterfaceObject *self, int key, void *object,
                                                   ManagedCallbacks *callbacks) {
    Self(self, "RegisterUnserializedObject");
    RegisterUnserialized(key, object, callbacks);
}

// Being _Noreturn matters on 32-bit Windows: the stubs take no arguments, so their stdcall return
// would leave the caller's stack unbalanced.
static _Noreturn void UnusedSlot(int slot) {
    Fail("the plugin called engine slot %d, which Solidar has no use for", slot);
}

// One function per slot, so that the report names the slot that was called; none of them
// returns, so their missing arguments are never popped.
#define UNUSED_SLOT(n) \
    static void HOST_METHOD Unused##n(void) { UnusedSlot(n); }
// Adds one octal digit to the name: UNUSED_SLOTS8(001) defines Unused0010 to Unused0017. The
// pasted digits also form the number passed on, and the leading 0 makes it an octal constant, so
// Unused0012 reports slot 10.
#define UNUSED_SLOTS8(n) UNUSED_SLOT(n##0) UNUSED_SLOT(n##1) UNUSED_SLOT(n##2) UNUSED_SLOT(n##3) \
    UNUSED_SLOT(n##4) UNUSED_SLOT(n##5) UNUSED_SLOT(n##6) UNUSED_SLOT(n##7)
// Adds the digit before that one: 01 becomes 010 to 017 and then 0100 to 0177, which are the slots
// 64 to 127.
#define UNUSED_SLOTS64(n) UNUSED_SLOTS8(n##0) UNUSED_SLOTS8(n##1) UNUSED_SLOTS8(n##2) UNUSED_SLOTS8(n##3) \
    UNUSED_SLOTS8(n##4) UNUSED_SLOTS8(n##5) UNUSED_SLOTS8(n##6) UNUSED_SLOTS8(n##7)
// Octal digits make 128 names: 0000 to 0177.
UNUSED_SLOTS64(00)
UNUSED_SLOTS64(01)
#define UNUSED_ENTRY(n) (void *)Unused##n,
#define UNUSED_ENTRIES8(n) UNUSED_ENTRY(n##0) UNUSED_ENTRY(n##1) UNUSED_ENTRY(n##2) UNUSED_ENTRY(n##3) \
    UNUSED_ENTRY(n##4) UNUSED_ENTRY(n##5) UNUSED_ENTRY(n##6) UNUSED_ENTRY(n##7)
#define UNUSED_ENTRIES64(n) UNUSED_ENTRIES8(n##0) UNUSED_ENTRIES8(n##1) UNUSED_ENTRIES8(n##2) \
    UNUSED_ENTRIES8(n##3) UNUSED_ENTRIES8(n##4) UNUSED_ENTRIES8(n##5) UNUSED_ENTRIES8(n##6) UNUSED_ENTRIES8(n##7)
static void *const unusedSlots[ENGINE_SLOTS] = {UNUSED_ENTRIES64(00) UNUSED_ENTRIES64(01)};

// Has to run before the plugin's EngineStartup. It starts from the failing stubs each time, so a
// second call leaves nothing behind of the first.
void BuildEngineTable(int version) {
    // The stubs must be copied before the assignments below, or they would overwrite the working
    // functions. The copy starts behind the prefix and leaves those entries alone.
    memcpy(engineTable + TABLE_PREFIX, unusedSlots, sizeof unusedSlots);
    // Linux slot numbers; ENGINE_SLOT moves them to the platform's.
    engineTable[TABLE_PREFIX + ENGINE_SLOT(0)] = (void *)AbortGame;
    engineTable[TABLE_PREFIX + ENGINE_SLOT(2)] = (void *)RegisterScriptFunction;
    // The first slot number that differs between the platforms: Linux 4 is Windows 7, while 0 and
    // 2 are the same on both.
    engineTable[TABLE_PREFIX + ENGINE_SLOT(4)] = (void *)RequestEventHook;
    engineTable[TABLE_PREFIX + ENGINE_SLOT(8)] = (void *)GetScreenDimensions;
    engineTable[TABLE_PREFIX + ENGINE_SLOT(12)] = (void *)GetCurrentRoom;
    engineTable[TABLE_PREFIX + ENGINE_SLOT(17)] = (void *)FWrite;
    engineTable[TABLE_PREFIX + ENGINE_SLOT(18)] = (void *)FRead;
    engineTable[TABLE_PREFIX + ENGINE_SLOT(24)] = (void *)GetNumCharacters;
    engineTable[TABLE_PREFIX + ENGINE_SLOT(25)] = (void *)GetCharacter;
    engineTable[TABLE_PREFIX + ENGINE_SLOT(30)] = (void *)RoomToViewport;
    engineTable[TABLE_PREFIX + ENGINE_SLOT(34)] = (void *)GetSpriteGraphic;
    engineTable[TABLE_PREFIX + ENGINE_SLOT(38)] = (void *)GetViewFrame;
    engineTable[TABLE_PREFIX + ENGINE_SLOT(40)] = (void *)GetScriptFunctionAddress;
    engineTable[TABLE_PREFIX + ENGINE_SLOT(43)] = (void *)IsGamePaused;
    engineTable[TABLE_PREFIX + ENGINE_SLOT(56)] = (void *)CreateDynamicSprite;
    engineTable[TABLE_PREFIX + ENGINE_SLOT(57)] = (void *)DeleteDynamicSprite;
    // From here on the larger shift applies: Linux 65 is Windows 69, whereas 57 above it is
    // Windows 60.
    engineTable[TABLE_PREFIX + ENGINE_SLOT(65)] = (void *)NotifySpriteUpdated;
    engineTable[TABLE_PREFIX + ENGINE_SLOT(66)] = (void *)SetSpriteAlphaBlended;
    engineTable[TABLE_PREFIX + ENGINE_SLOT(68)] = (void *)RegisterManagedObject;
    engineTable[TABLE_PREFIX + ENGINE_SLOT(69)] = (void *)AddManagedObjectReader;
    engineTable[TABLE_PREFIX + ENGINE_SLOT(70)] = (void *)RegisterUnserializedObject;
    // The object points at slot 0, not at the start of the array, so the prefix lies at negative
    // indexes as seen by the plugin.
    engineObject.table = engineTable + TABLE_PREFIX;
    // The caller picks the version so that the same table can also play an engine that the plugin
    // has to refuse.
    engineObject.version = version;
    engineObject.pluginId = 0x5A5A;  // the engine's; a plugin that writes it breaks the test
}

intptr_t RaiseEvent(int event, intptr_t data) {
    // An event that was not requested gives 0 without entering the plugin, just as if it had been
    // handled with that result.
    if (!(world.requestedEvents & event)) return 0;
    intptr_t result = plugin.EngineOnEvent(event, data);
    // Checked after every delivered event, so a stray write is reported at the first event that
    // follows or causes it.
    if (engineObject.pluginId != 0x5A5A) Fail("the plugin wrote the engine's pluginId");
    return result;
}
