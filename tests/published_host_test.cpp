// The built libagssolidar.so in a host that knows nothing of include/ags/: it declares the
// engine's published layout itself, as a real engine hands it over on 64-bit Linux: an
// object whose first word points at a table of 71 functions, version at 8 and plugin id at
// 12, and the character and view-frame records as bytes at their offsets. If the plugin's
// own declaration of the interface were off by a slot or a field, the calls below would
// land on the wrong function or the wrong bytes.
#include <gtest/gtest.h>

#include <allegro.h>
#include <cxxabi.h>
#include <dlfcn.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/model_fixtures.h"
#include "support/temp_dir.h"

namespace {

// The table runs from slot 0 to slot 70. The same number sizes the call counters in Host, so each
// slot has a counter of its own.
constexpr int SlotCount = 71;

// The slots a host must serve for Solidar, by number.
enum Slot {
    // Served but left out of the set of slots the test expects to see called, since a call to it
    // ends the process.
    AbortGameSlot = 0,
    RegisterScriptFunctionSlot = 2,
    RequestEventHookSlot = 4,
    GetScreenDimensionsSlot = 8,
    GetCurrentRoomSlot = 12,
    GetNumCharactersSlot = 24,
    GetCharacterSlot = 25,
    RoomToViewportSlot = 30,
    GetSpriteGraphicSlot = 34,
    GetViewFrameSlot = 38,
    GetScriptFunctionAddressSlot = 40,
    IsGamePausedSlot = 43,
    CreateDynamicSpriteSlot = 56,
    DeleteDynamicSpriteSlot = 57,
    NotifySpriteUpdatedSlot = 65,
    SetSpriteAlphaBlendedSlot = 66,
    RegisterManagedObjectSlot = 68,
    AddManagedObjectReaderSlot = 69,
};

// Byte offsets in the 780-byte character record.
constexpr size_t CharacterSize = 780;
// Counted from the start of the record. The gaps between these offsets are bytes the test fills
// with a pattern and later checks for changes, so a wrong offset here would also shift what counts
// as untouched.
constexpr size_t DefviewAt = 0, TalkviewAt = 4, ViewAt = 8, RoomAt = 12, XAt = 20, YAt = 24, FlagsAt = 32,
                 IdleviewAt = 40, IdletimeAt = 44, ThinkviewAt = 60, PicYoffsAt = 74, LoopAt = 100,
                 FrameAt = 102, WalkingAt = 104, AnimatingAt = 106, AnimspeedAt = 110, OnAt = 778;
// Byte offsets in the 28-byte view frame.
constexpr size_t FrameSize = 28;
constexpr size_t PicAt = 0;

// One view of 8 loops with 2 frames each, so 16 frame records in all. The frame table in Host, the
// loop and frame count functions and the checks in the test all follow these two numbers.
constexpr int Loops = 8, FramesPerLoop = 2;
constexpr int32_t ScreenWidth = 320, ScreenHeight = 200, Depth = 32;
// Event numbers are single bits, so a host can gather the requested ones in one mask; the six here
// add up to 0x4013C.
constexpr int32_t PreScreenDraw = 8, PostScreenDraw = 4, EnterRoom = 0x100;
constexpr int32_t SaveGame = 0x10, RestoreGame = 0x20, PostRestoreGame = 0x40000;

// The engine object as the plugin receives it.
struct EngineObject {
    // Points at slot 0, not at the start of the block that holds the table; two header words lie
    // just before it.
    void *const *vtable;
    int32_t version;
    int32_t pluginId;
};
// 8 bytes of pointer and two 4-byte integers leave no padding, which puts version at 8 and the
// plugin id at 12.
static_assert(sizeof(EngineObject) == 16, "vtable pointer, version, plugin id");

// Everything the slot functions serve and record during one test. The test owns it on its stack,
// the slot functions reach it through the global pointer below, and the checks read it after the
// plugin's calls. A misuse is noted in faults and the call still returns, so one run can gather
// several of them before the test reports.
struct Host {
    EngineObject object;
    int calls[SlotCount] = {};
    std::vector<std::string> faults;  // where a real engine would have ended the game
    std::map<std::string, void *> functions;
    std::set<std::string> readerTypes;
    int32_t eventMask = 0;
    int managedObjects = 0;
    // The plugin gets this address as a character record and the ones below as view frames, so
    // both arrays are aligned for 32-bit fields. A frame of 28 bytes is a multiple of 4, which
    // keeps every frame in the array aligned too.
    alignas(4) unsigned char character[CharacterSize] = {};
    alignas(4) unsigned char frames[Loops][FramesPerLoop][FrameSize] = {};
    std::vector<BITMAP *> sprites{nullptr};  // index = slot; 0 is never a sprite
    std::vector<int32_t> notified;
    std::vector<std::pair<int32_t, int32_t>> alphaBlended;  // slot, blended
    std::vector<std::pair<int32_t, int32_t>> viewportQueries;  // room points given to RoomToViewport
};

// Set before the plugin is started and cleared after it is unloaded. The slot functions receive
// only the engine object, so this is their one way to the state, and calling one while it is null
// would crash.
Host *host = nullptr;

// Copying the bytes avoids reading a char array through an int pointer, which the aliasing rules
// forbid.
int32_t Read32(const unsigned char *at) {
    int32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}
void Write32(unsigned char *at, int32_t value) { std::memcpy(at, &value, sizeof value); }
void Write16(unsigned char *at, int16_t value) { std::memcpy(at, &value, sizeof value); }

void Fault(const std::string &what) { host->faults.push_back(what); }

// The slots, as plain functions taking the object first, the way a virtual call passes it.
void AbortGame(EngineObject *, const char *reason) {
    // _Exit skips the atexit handlers and the destructors, and its status 1 makes the whole test
    // program fail, not just this test.
    std::fprintf(stderr, "the plugin ended the game: %s\n", reason ? reason : "");
    std::_Exit(1);
}
void RegisterScriptFunction(EngineObject *, const char *name, void *address) {
    ++host->calls[RegisterScriptFunctionSlot];
    host->functions[name] = address;
}
void RequestEventHook(EngineObject *, int32_t event) {
    ++host->calls[RequestEventHookSlot];
    // The highest event accepted is 0x40000, the PostRestoreGame bit; anything from 0x80000 up is
    // a fault, though it still goes into the mask.
    if (event >= 0x80000) Fault("RequestEventHook " + std::to_string(event));
    host->eventMask |= event;
}
void GetScreenDimensions(EngineObject *, int32_t *width, int32_t *height, int32_t *depth) {
    ++host->calls[GetScreenDimensionsSlot];
    // Each output is optional: a null pointer is skipped and the others are still filled.
    if (width) *width = ScreenWidth;
    if (height) *height = ScreenHeight;
    if (depth) *depth = Depth;
}
int GetCurrentRoom(EngineObject *) {
    ++host->calls[GetCurrentRoomSlot];
    return 1;
}
int GetNumCharacters(EngineObject *) {
    ++host->calls[GetNumCharactersSlot];
    return 1;
}
void *GetCharacter(EngineObject *, int32_t number) {
    ++host->calls[GetCharacterSlot];
    // With one character in the game only number 0 exists. Another number is a fault but still
    // yields the one record, so the plugin can go on and the test fails at its end.
    if (number != 0) Fault("GetCharacter " + std::to_string(number));
    return host->character;
}
// The room scrolled 100 pixels to the right: room x 160 is screen x 60.
constexpr int32_t ViewportX = 100;
void RoomToViewport(EngineObject *, int32_t *x, int32_t *y) {
    ++host->calls[RoomToViewportSlot];
    // The point is stored before x is changed, so the list holds room coordinates: (160, 150) is
    // recorded and the caller gets back (60, 150).
    if (x) host->viewportQueries.push_back({*x, y ? *y : 0});
    if (x) *x -= ViewportX;
}
BITMAP *GetSpriteGraphic(EngineObject *, int32_t slot) {
    ++host->calls[GetSpriteGraphicSlot];
    // A slot outside the list gives null without a fault, and so do slot 0 and deleted sprites,
    // whose entries are null.
    if (slot < 0 || slot >= static_cast<int32_t>(host->sprites.size())) return nullptr;
    return host->sprites[static_cast<size_t>(slot)];
}
void *GetViewFrame(EngineObject *, int32_t view, int32_t loop, int32_t frame) {
    ++host->calls[GetViewFrameSlot];
    // Views are numbered from 1 here while the character record counts from 0, so the record's
    // view 0 is asked for as 1. A wrong view or loop is a fault; a frame past the end only gives
    // null.
    if (view != 1 || loop < 0 || loop >= Loops) {
        Fault("GetViewFrame " + std::to_string(view) + " " + std::to_string(loop));
        return nullptr;
    }
    return frame >= 0 && frame < FramesPerLoop ? host->frames[loop][frame] : nullptr;
}
// Reached by name through GetScriptFunctionAddress and not through the table, so it takes no
// engine object first, unlike the slots.
int32_t LoopCountForView(int32_t view) {
    if (view != 1) Fault("Game::GetLoopCountForView " + std::to_string(view));
    return Loops;
}
int32_t FrameCountForLoop(int32_t view, int32_t loop) {
    if (view != 1 || loop < 0 || loop >= Loops) Fault("Game::GetFrameCountForLoop");
    return FramesPerLoop;
}
void *GetScriptFunctionAddress(EngineObject *, const char *name) {
    ++host->calls[GetScriptFunctionAddressSlot];
    // The other engine functions the plugin may fetch are missing here: it must cope.
    if (std::strcmp(name, "Game::GetLoopCountForView^1") == 0) return reinterpret_cast<void *>(&LoopCountForView);
    if (std::strcmp(name, "Game::GetFrameCountForLoop^2") == 0) return reinterpret_cast<void *>(&FrameCountForLoop);
    // Names the plugin registered itself can be looked up again here; any other name gives null.
    auto found = host->functions.find(name);
    return found == host->functions.end() ? nullptr : found->second;
}
int IsGamePaused(EngineObject *) {
    ++host->calls[IsGamePausedSlot];
    return 0;
}
int CreateDynamicSprite(EngineObject *, int32_t depth, int32_t width, int32_t height) {
    ++host->calls[CreateDynamicSpriteSlot];
    // Refused before Allegro is asked for a bitmap; 0 is the answer for any failure, as slot 0
    // never holds a sprite.
    if (width < 1 || height < 1) {
        Fault("CreateDynamicSprite " + std::to_string(width) + "x" + std::to_string(height));
        return 0;
    }
    BITMAP *bitmap = create_bitmap_ex(depth, width, height);
    if (!bitmap) return 0;
    // The new sprite starts fully transparent, so a pixel of another colour found later must have
    // been drawn by the plugin.
    clear_to_color(bitmap, bitmap_mask_color(bitmap));
    host->sprites.push_back(bitmap);
    // The list starts with one null entry, so the first sprite gets slot 1. Deleted entries stay
    // in place and no number is given out twice.
    return static_cast<int>(host->sprites.size()) - 1;
}
void DeleteDynamicSprite(EngineObject *, int32_t slot) {
    ++host->calls[DeleteDynamicSpriteSlot];
    // Slot 0, a slot never created and a second delete of the same sprite are all faults.
    if (slot <= 0 || slot >= static_cast<int32_t>(host->sprites.size()) || !host->sprites[slot]) {
        Fault("DeleteDynamicSprite " + std::to_string(slot));
        return;
    }
    destroy_bitmap(host->sprites[slot]);
    // The null marks the slot as dead for later calls and lets the test count the sprites still
    // alive after shutdown.
    host->sprites[slot] = nullptr;
}
void NotifySpriteUpdated(EngineObject *, int32_t slot) {
    ++host->calls[NotifySpriteUpdatedSlot];
    host->notified.push_back(slot);
}
void SetSpriteAlphaBlended(EngineObject *, int32_t slot, int32_t blended) {
    ++host->calls[SetSpriteAlphaBlendedSlot];
    if (slot <= 0 || slot >= static_cast<int32_t>(host->sprites.size()) || !host->sprites[slot])
        Fault("SetSpriteAlphaBlended " + std::to_string(slot));
    // Recorded even after a fault, so the test sees each request in order with the value passed.
    host->alphaBlended.emplace_back(slot, blended);
}
int RegisterManagedObject(EngineObject *, void *, void *) {
    ++host->calls[RegisterManagedObjectSlot];
    // The running count doubles as the handle: the first object gets 1, the next 2, and 0 is never
    // returned.
    return ++host->managedObjects;
}
void AddManagedObjectReader(EngineObject *, const char *type, void *) {
    ++host->calls[AddManagedObjectReaderSlot];
    // insert reports false for a type already in the set, so registering the same type twice is a
    // fault, as is a null or empty name.
    if (!type || !*type || !host->readerTypes.insert(type).second) Fault("AddManagedObjectReader");
}

// Every other slot only counts its calls.
template <int N>
intptr_t OtherSlot() {
    // The slot number is part of the function's type, since a call through the table does not tell
    // the function which slot was used.
    ++host->calls[N];
    return 0;
}

// The fold writes table[0] to table[70] one after the other, each with its own instantiation of
// OtherSlot.
template <int... N>
void FillOtherSlots(void **table, std::integer_sequence<int, N...>) {
    ((table[N] = reinterpret_cast<void *>(&OtherSlot<N>)), ...);
}

// What precedes a vtable: the offset to the whole object and the type, which run-time
// type checks (the sanitizers' among them) read; the type is named as the engine's is.
const abi::__class_type_info engineType("10IAGSEngine");
// Two header words and 71 slots, 73 pointers in all. The engine object is given the address of
// element 2, so the type sits at index -1 as seen from the plugin, where the C++ ABI on Linux
// expects it.
void *vtableBlock[2 + SlotCount];

void BuildVtable() {
    vtableBlock[0] = nullptr;
    vtableBlock[1] = const_cast<abi::__class_type_info *>(&engineType);
    void **table = vtableBlock + 2;
    // Fills all 71 slots first; the assignments below then replace the served ones. In the other
    // order the counting stubs would overwrite the real functions.
    FillOtherSlots(table, std::make_integer_sequence<int, SlotCount>{});
    table[AbortGameSlot] = reinterpret_cast<void *>(&AbortGame);
    table[RegisterScriptFunctionSlot] = reinterpret_cast<void *>(&RegisterScriptFunction);
    table[RequestEventHookSlot] = reinterpret_cast<void *>(&RequestEventHook);
    table[GetScreenDimensionsSlot] = reinterpret_cast<void *>(&GetScreenDimensions);
    table[GetCurrentRoomSlot] = reinterpret_cast<void *>(&GetCurrentRoom);
    table[GetNumCharactersSlot] = reinterpret_cast<void *>(&GetNumCharacters);
    table[GetCharacterSlot] = reinterpret_cast<void *>(&GetCharacter);
    table[RoomToViewportSlot] = reinterpret_cast<void *>(&RoomToViewport);
    table[GetSpriteGraphicSlot] = reinterpret_cast<void *>(&GetSpriteGraphic);
    table[GetViewFrameSlot] = reinterpret_cast<void *>(&GetViewFrame);
    table[GetScriptFunctionAddressSlot] = reinterpret_cast<void *>(&GetScriptFunctionAddress);
    table[IsGamePausedSlot] = reinterpret_cast<void *>(&IsGamePaused);
    table[CreateDynamicSpriteSlot] = reinterpret_cast<void *>(&CreateDynamicSprite);
    table[DeleteDynamicSpriteSlot] = reinterpret_cast<void *>(&DeleteDynamicSprite);
    table[NotifySpriteUpdatedSlot] = reinterpret_cast<void *>(&NotifySpriteUpdated);
    table[SetSpriteAlphaBlendedSlot] = reinterpret_cast<void *>(&SetSpriteAlphaBlended);
    table[RegisterManagedObjectSlot] = reinterpret_cast<void *>(&RegisterManagedObject);
    table[AddManagedObjectReaderSlot] = reinterpret_cast<void *>(&AddManagedObjectReader);
}

// A character in room 1 at (160, 150), normal view 1 (0 in the record) and no other view;
// every byte the plugin has no business with holds a pattern.
void SetUpCharacter(unsigned char *record) {
    // Neighbouring bytes differ by 7 and the pattern repeats only after 256 bytes: byte 0 holds 3,
    // byte 1 holds 10, byte 100 holds 191. This must run before the field writes below, which it
    // would otherwise wipe out.
    for (size_t i = 0; i < CharacterSize; ++i) record[i] = static_cast<unsigned char>(i * 7 + 3);
    Write32(record + DefviewAt, 0);
    Write32(record + ViewAt, 0);
    Write32(record + TalkviewAt, -1);
    Write32(record + IdleviewAt, -1);
    Write32(record + ThinkviewAt, -1);
    Write32(record + RoomAt, 1);
    Write32(record + XAt, 160);
    Write32(record + YAt, 150);
    Write32(record + FlagsAt, 0);
    Write16(record + IdletimeAt, 20);
    Write16(record + LoopAt, 0);
    Write16(record + FrameAt, 0);
    Write16(record + WalkingAt, 0);
    Write16(record + AnimatingAt, 0);
    Write16(record + AnimspeedAt, 4);
    record[OnAt] = 1;
}

// Calls a function the plugin registered, by its exact script name including any ^ suffix. Every
// argument is passed as a pointer-sized integer, so floats go through FloatBits first. An unknown
// name or an argument count other than 1 or 2 fails the test and gives 0.
intptr_t CallScript(const char *name, std::initializer_list<intptr_t> args) {
    void *address = host->functions.count(name) ? host->functions[name] : nullptr;
    if (!address) {
        ADD_FAILURE() << "the plugin registered no " << name;
        return 0;
    }
    const intptr_t *a = args.begin();
    switch (args.size()) {
    case 1: return reinterpret_cast<intptr_t (*)(intptr_t)>(address)(a[0]);
    case 2: return reinterpret_cast<intptr_t (*)(intptr_t, intptr_t)>(address)(a[0], a[1]);
    default: ADD_FAILURE() << name << ": no call of " << args.size() << " arguments"; return 0;
    }
}

// The bit pattern of the float and not its rounded value: 60 becomes 0x42700000.
intptr_t FloatBits(float value) {
    int32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

}  // namespace

// Plays the engine's part in order: start-up, entering a room, script calls, three drawn frames,
// camera mode, a floor shadow and shutdown. The steps build on each other, as the later ones reuse
// the object, its model and the counters of the earlier ones.
TEST(PublishedHost, StartRoomAndThreeFramesThroughThePublishedLayout) {
    // SYSTEM_NONE gives memory bitmaps without a display, which is all the sprites here need.
    install_allegro(SYSTEM_NONE, &errno, atexit);
    set_color_depth(Depth);
    Host state;
    host = &state;
    BuildVtable();
    state.object = EngineObject{vtableBlock + 2, 26, 7};
    SetUpCharacter(state.character);
    for (auto &loop : state.frames)
        for (auto &frame : loop) Write32(frame + PicAt, 0);
    TempDir dir;
    const std::string model = dir.Write("quad.ms3d", solidar_authoring::WriteMs3d(model_fixtures::SquareMs3d()));

    // RTLD_NOW resolves every function the library needs at once, so a missing one fails here and
    // not in the middle of a frame.
    void *library = dlopen(SOLIDAR_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto startup = reinterpret_cast<void (*)(EngineObject *)>(dlsym(library, "AGS_EngineStartup"));
    auto onEvent = reinterpret_cast<intptr_t (*)(int, intptr_t)>(dlsym(library, "AGS_EngineOnEvent"));
    auto shutdown = reinterpret_cast<void (*)()>(dlsym(library, "AGS_EngineShutdown"));
    ASSERT_TRUE(startup && onEvent && shutdown);

    startup(&state.object);
    // Compared as a whole, so an event too many fails as well as one too few.
    EXPECT_EQ(state.eventMask, PreScreenDraw | PostScreenDraw | EnterRoom | SaveGame | RestoreGame | PostRestoreGame);
    EXPECT_EQ(state.readerTypes, (std::set<std::string>{"Solidar", "MySolidar"}));
    EXPECT_EQ(state.object.pluginId, 7);
    EXPECT_EQ(onEvent(EnterRoom, 1), 0);

    const intptr_t object = CallScript("Solidar::Create^1", {0});
    ASSERT_NE(object, 0);
    EXPECT_EQ(CallScript("Solidar::get_agsChar", {object}), reinterpret_cast<intptr_t>(state.character));
    EXPECT_EQ(CallScript("Solidar::LoadModel^1", {object, reinterpret_cast<intptr_t>(model.c_str())}), 1);
    EXPECT_EQ(CallScript("Solidar::set_Scale", {object, FloatBits(60)}), 1);
    // A static property has no object, so 0 is passed in its place and the value comes second.
    CallScript("SolidarPlugin::set_DrawBackFaces", {0, 1});

    unsigned char before[CharacterSize];
    // Taken after the setup calls, so the comparison below covers the three frames alone.
    std::memcpy(before, state.character, CharacterSize);
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_EQ(onEvent(PreScreenDraw, 0), 0);
        EXPECT_EQ(onEvent(PostScreenDraw, 0), 0);
    }

    // Only view, idletime and pic_yoffs may change; every other byte is as the host left it.
    const std::pair<size_t, size_t> writable[] = {{ViewAt, 4}, {IdletimeAt, 2}, {PicYoffsAt, 2}};
    for (size_t i = 0; i < CharacterSize; ++i) {
        bool allowed = false;
        for (const auto &field : writable) allowed = allowed || (i >= field.first && i < field.first + field.second);
        if (!allowed) {
            EXPECT_EQ(state.character[i], before[i]) << "character byte " << i;
        }
    }
    EXPECT_EQ(Read32(state.character + ViewAt), 0);

    // Every frame of the normal view shows one live dynamic sprite with the model in it.
    const int32_t sprite = Read32(state.frames[0][0] + PicAt);
    ASSERT_GT(sprite, 0);
    // Asserted and not just expected, because the number is used as an index right after.
    ASSERT_LT(sprite, static_cast<int32_t>(state.sprites.size()));
    BITMAP *bitmap = state.sprites[static_cast<size_t>(sprite)];
    ASSERT_NE(bitmap, nullptr);
    for (int loop = 0; loop < Loops; ++loop)
        for (int frame = 0; frame < FramesPerLoop; ++frame)
            EXPECT_EQ(Read32(state.frames[loop][frame] + PicAt), sprite) << loop << " " << frame;
    int drawn = 0;
    for (int y = 0; y < bitmap->h; ++y)
        for (int x = 0; x < bitmap->w; ++x) drawn += getpixel(bitmap, x, y) != bitmap_mask_color(bitmap);
    EXPECT_GT(drawn, 100);
    EXPECT_EQ(state.notified.back(), sprite);
    EXPECT_TRUE(state.viewportQueries.empty());  // the fixed view needs no screen position

    // Camera mode places the model at the character's screen position, asked of slot 30.
    CallScript("SolidarPlugin::set_Camera", {0, 1});
    // The smaller scale is set along with the camera, and the next PreScreenDraw has to use both.
    EXPECT_EQ(CallScript("Solidar::set_Scale", {object, FloatBits(5)}), 1);
    EXPECT_EQ(onEvent(PreScreenDraw, 0), 0);
    ASSERT_FALSE(state.viewportQueries.empty());
    EXPECT_EQ(state.viewportQueries.front(), (std::pair<int32_t, int32_t>{160, 150}));
    // Read again, since the plugin may have put another sprite into the frames.
    const int32_t placed = Read32(state.frames[0][0] + PicAt);
    ASSERT_GT(placed, 0);
    ASSERT_LT(placed, static_cast<int32_t>(state.sprites.size()));
    ASSERT_NE(state.sprites[static_cast<size_t>(placed)], nullptr);
    EXPECT_GT(state.sprites[static_cast<size_t>(placed)]->w, 1);
    EXPECT_TRUE(state.alphaBlended.empty()) << "no floor shadow, no alpha";

    // A floor shadow under the tilted square: at 32 bits the new sprite is alpha-blended (66).
    EXPECT_EQ(CallScript("Solidar::set_OrientationX", {object, FloatBits(50)}), 1);
    CallScript("SolidarPlugin::set_Shadow", {0, 1});
    EXPECT_EQ(onEvent(PreScreenDraw, 0), 0);
    const int32_t shadowed = Read32(state.frames[0][0] + PicAt);
    // Exactly one request, for the sprite now shown: the frames before the shadow must not have
    // made any.
    EXPECT_EQ(state.alphaBlended, (std::vector<std::pair<int32_t, int32_t>>{{shadowed, 1}}));

    shutdown();
    // Each delete left a null entry, so whatever is not null now was never given back.
    int live = 0;
    for (BITMAP *left : state.sprites) live += left != nullptr;
    EXPECT_EQ(live, 0) << "the plugin's sprites outlive its shutdown";

    // The set has to match exactly. A declaration off by one slot would, for example, count a call
    // under 41 instead of 40, and a served slot that was never reached fails too.
    std::set<int> called;
    for (int slot = 0; slot < SlotCount; ++slot)
        if (state.calls[slot] != 0) called.insert(slot);
    EXPECT_EQ(called, (std::set<int>{RegisterScriptFunctionSlot, RequestEventHookSlot, GetScreenDimensionsSlot,
                                     GetCurrentRoomSlot, GetNumCharactersSlot, GetCharacterSlot,
                                     RoomToViewportSlot, GetSpriteGraphicSlot, GetViewFrameSlot, GetScriptFunctionAddressSlot,
                                     IsGamePausedSlot, CreateDynamicSpriteSlot, DeleteDynamicSpriteSlot,
                                     NotifySpriteUpdatedSlot, SetSpriteAlphaBlendedSlot,
                                     RegisterManagedObjectSlot, AddManagedObjectReaderSlot}));
    // Counts calls and not names, since the map would hide a name registered twice.
    EXPECT_EQ(state.calls[RegisterScriptFunctionSlot], 72);
    // The message is evaluated only when the check fails, so front() is never taken from an empty
    // list.
    EXPECT_TRUE(state.faults.empty()) << state.faults.front();
    // The host stays set until the library is gone, so code it runs while unloading can still call
    // the slots.
    dlclose(library);
    host = nullptr;
}
