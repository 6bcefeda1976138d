// The 71 slots of IAGSEngine. The ones Solidar calls behave as the engine's do, ending the
// game where the engine ends it; every other one answers 0 or null and is counted, so a
// test sees the plugin reach for something it has no business with.
#include <allegro.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "stand_in_engine.h"

namespace standin {

namespace {

// Indexed by slot number, so the order must agree with the numbers handed to Count and Unanswered:
// entry 17 is "FWrite", and FWrite counts slot 17. A list shorter than EngineSlotCount would still
// compile and leave null names at the end, which UnusedSlotReport would then turn into strings.
const char *const slotNames[EngineSlotCount] = {
    "AbortGame", "GetEngineVersion", "RegisterScriptFunction", "GetScreen", "RequestEventHook",
    "GetSavedData", "GetVirtualScreen", "DrawText", "GetScreenDimensions", "GetRawBitmapSurface",
    "ReleaseBitmapSurface", "GetMousePosition", "GetCurrentRoom", "GetNumBackgrounds",
    "GetCurrentBackground", "GetBackgroundScene", "GetBitmapDimensions", "FWrite", "FRead",
    "DrawTextWrapped", "SetVirtualScreen", "LookupParserWord", "BlitBitmap", "PollSystem",
    "GetNumCharacters", "GetCharacter", "GetGameOptions", "GetPalette", "SetPalette",
    "GetPlayerCharacter", "RoomToViewport", "ViewportToRoom", "GetNumObjects", "GetObject",
    "GetSpriteGraphic", "CreateBlankBitmap", "FreeBitmap", "GetRoomMask", "GetViewFrame",
    "GetWalkbehindBaseline", "GetScriptFunctionAddress", "GetBitmapTransparentColor",
    "GetAreaScaling", "IsGamePaused", "GetRawPixelColor", "GetSpriteWidth", "GetSpriteHeight",
    "GetTextExtent", "PrintDebugConsole", "PlaySoundChannel", "IsChannelPlaying", "MarkRegionDirty",
    "GetMouseCursor", "GetRawColorComponents", "MakeRawColorPixel", "GetFontType",
    "CreateDynamicSprite", "DeleteDynamicSprite", "IsSpriteAlphaBlended", "UnrequestEventHook",
    "BlitSpriteTranslucent", "BlitSpriteRotated", "DisableSound", "CanRunScriptFunctionNow",
    "CallGameScriptFunction", "NotifySpriteUpdated", "SetSpriteAlphaBlended",
    "QueueGameScriptFunction", "RegisterManagedObject", "AddManagedObjectReader",
    "RegisterUnserializedObject",
};

// Slot numbers left out of UnusedSlotReport. A slot that gains real behaviour further down needs
// its number here too, or its calls are reported as unexpected.
const int solidarSlots[] = {0, 2, 4, 8, 12, 17, 18, 24, 25, 30, 31, 34, 38, 40, 43, 56, 57, 65, 66, 68, 69, 70};

// _Exit runs no destructors and no atexit handlers, neither here nor in the loaded plugin, so the
// message is flushed by hand first. It does not return, and the checks below rely on that.
void PrintAndExit(const char *message) {
    std::fprintf(stderr, "%s\n", message);
    std::fflush(stderr);
    std::_Exit(GameEndedExitCode);
}

}  // namespace

// --- Bookkeeping ------------------------------------------------------------------------------

int Engine::SlotCalls(int slot) const {
    // A slot outside the table counts as zero calls; both bounds are tested before the array is
    // read.
    return slot >= 0 && slot < EngineSlotCount ? slotCalls[slot] : 0;
}

// Gives an empty name rather than null for a number outside the table, so the result can go
// straight into a message.
const char *Engine::SlotName(int slot) { return slot >= 0 && slot < EngineSlotCount ? slotNames[slot] : ""; }

bool Engine::IsSolidarSlot(int slot) {
    for (int used : solidarSlots) {
        if (used == slot) return true;
    }
    return false;
}

// Lists the called slots that are missing from solidarSlots, in slot order: two calls of GetScreen
// read "GetScreen (slot 3) x2". An empty string means there were none.
std::string Engine::UnusedSlotReport() const {
    std::string report;
    for (int slot = 0; slot < EngineSlotCount; ++slot) {
        if (slotCalls[slot] == 0 || IsSolidarSlot(slot)) continue;
        if (!report.empty()) report += ", ";
        report += std::string(slotNames[slot]) + " (slot " + std::to_string(slot) + ") x" +
                  std::to_string(slotCalls[slot]);
    }
    return report;
}

// The context is kept as given and handed back with each message. A handler that returns does not
// save the game, because AbortGame exits the process right after it; to go on, it has to leave
// some other way.
void Engine::SetAbortHandler(AbortHandler handler, void *context) {
    abortHandler = handler;
    abortContext = context;
}

// Takes the view 1-based, as plugins and scripts number them. It comes back just for a view that
// exists, since AbortGame ends the process, so callers may index views[view - 1] without another
// test. With no views loaded, each number fails.
void Engine::CheckView(const char *caller, int32_t view) {
    if (view >= 1 && view <= ViewCount()) return;
    char message[160];
    std::snprintf(message, sizeof message, "%s: view %d does not exist (the game has views 1 to %d)", caller,
                  static_cast<int>(view), ViewCount());
    AbortGame(message);
}

// The view is checked first because the loop count is read from views[view - 1]. Loops are
// 0-based: a view with four loops accepts 0 to 3.
void Engine::CheckLoop(const char *caller, int32_t view, int32_t loop) {
    CheckView(caller, view);
    const int loops = static_cast<int>(views[static_cast<size_t>(view - 1)].loops.size());
    if (loop >= 0 && loop < loops) return;
    char message[160];
    std::snprintf(message, sizeof message, "%s: view %d has no loop %d (it has %d)", caller,
                  static_cast<int>(view), static_cast<int>(loop), loops);
    AbortGame(message);
}

// --- The slots Solidar calls ------------------------------------------------------------------

void Engine::AbortGame(const char *reason) {
    Count(0);
    ++abortCount;
    const char *message = reason ? reason : "";
    // The handler runs before anything is printed, and gets an empty string when no reason was
    // given.
    if (abortHandler) abortHandler(message, abortContext);
    PrintAndExit(message);
}

// Appends without looking for an earlier entry of the same name. FindRegisteredFunction searches
// from the end, so the latest registration wins.
void Engine::RegisterScriptFunction(const char *name, void *address) {
    Count(2);
    functions.push_back({name ? name : "", address});
}

void Engine::RequestEventHook(int32_t event) {
    Count(4);
    if (event < 0 || event >= AgsEventLimit) {
        char message[96];
        std::snprintf(message, sizeof message, "RequestEventHook: no such event %d", static_cast<int>(event));
        AbortGame(message);
    }
    // Events are bits. The list keeps each request in order, repeats included, while the mask
    // merges them, and the mask is what RaiseEvent tests before calling the plugin.
    requestedEvents.push_back(event);
    requestedEventMask |= event;
}

// Null pointers are skipped, so a caller can ask for just the values it needs.
void Engine::GetScreenDimensions(int32_t *width, int32_t *height, int32_t *coldepth) {
    Count(8);
    if (width) *width = screenWidth;
    if (height) *height = screenHeight;
    if (coldepth) *coldepth = screenDepth;
}

int Engine::GetCurrentRoom() {
    Count(12);
    return currentRoom;
}

int Engine::GetNumCharacters() {
    Count(24);
    return characterCount;
}

// Hands out the live record in the engine's own array, not a copy: what the plugin writes there is
// what DrawCharacter reads for the next picture. Script functions such as LockView get the same
// pointer back and turn it into a number with CharacterIndex.
AGSCharacter *Engine::GetCharacter(int32_t number) {
    Count(25);
    if (number < 0 || number >= characterCount) {
        char message[96];
        std::snprintf(message, sizeof message, "GetCharacter: character %d does not exist (the game has %d)",
                      static_cast<int>(number), characterCount);
        AbortGame(message);
    }
    return &characters[number];
}

// A null pointer skips that coordinate.
void Engine::RoomToViewport(int32_t *x, int32_t *y) {
    Count(30);
    // A missing coordinate goes into the conversion as 0, and its result is dropped.
    const Point screenPoint = RoomToScreen(x ? *x : 0, y ? *y : 0);
    if (x) *x = screenPoint.x;
    if (y) *y = screenPoint.y;
}

// Rounds toward the room's top-left: both pixels of a low-resolution unit give that unit.
void Engine::ViewportToRoom(int32_t *x, int32_t *y) {
    Count(31);
    // The arithmetic is done in 64 bits so that negating the lowest 32-bit value or adding the
    // viewport origin cannot overflow; the result is clamped back to 32 bits.
    const int64_t factor = ResolutionFactor();
    auto toRoom = [factor](int64_t pixel, int64_t origin) {
        // Division in C++ truncates toward zero, which would round negative pixels the wrong way,
        // so they are negated, rounded up and negated again. With a factor of 2, pixel 5 gives 2,
        // pixel -1 gives -1, and pixel -3 gives -2.
        const int64_t units = pixel >= 0 ? pixel / factor : -((-pixel + factor - 1) / factor);
        return static_cast<int32_t>(std::clamp<int64_t>(units + origin, INT32_MIN, INT32_MAX));
    };
    // The viewport origin is in room units, hence added after the division and not before it.
    if (x) *x = toRoom(*x, viewportX);
    if (y) *y = toRoom(*y, viewportY);
}

BITMAP *Engine::GetSpriteGraphic(int32_t slot) {
    Count(34);
    return SpriteBitmap(slot);
}

// The view arrives 1-based and is looked up 0-based, while loop and frame are 0-based on both
// sides. A bad view or loop ends the game in CheckLoop; the frame number is left to FindViewFrame.
AGSViewFrame *Engine::GetViewFrame(int32_t view, int32_t loop, int32_t frame) {
    Count(38);
    CheckLoop("GetViewFrame", view, loop);
    return FindViewFrame(view - 1, loop, frame);
}

// The engine's own functions come first, so a plugin that registers "PlaySound" itself still gets
// the engine's here. Names must match exactly, with any ^N ending. CallScriptFunction differs in
// that it searches just the registered ones.
void *Engine::GetScriptFunctionAddress(const char *name) {
    Count(40);
    if (!name) return nullptr;
    if (void *address = EngineFunctionAddress(name)) return address;
    return FindRegisteredFunction(name);
}

int Engine::IsGamePaused() {
    Count(43);
    return gamePaused ? 1 : 0;
}

int Engine::CreateDynamicSprite(int32_t coldepth, int32_t width, int32_t height) {
    Count(56);
    // Both sides must be at least 1; a size such as 0 x 10 ends the game instead of answering 0.
    if (width < 1 || height < 1) {
        char message[96];
        std::snprintf(message, sizeof message, "CreateDynamicSprite: invalid size %d x %d",
                      static_cast<int>(width), static_cast<int>(height));
        AbortGame(message);
    }
    return NewDynamicSprite(coldepth, width, height);
}

void Engine::DeleteDynamicSprite(int32_t slot) {
    Count(57);
    // Deleting a slot that holds no dynamic sprite does not end the game. It is tallied in
    // freeSpriteDeletions, where a test can see it.
    if (!IsDynamicSprite(slot)) {
        ++freeSpriteDeletions;
        return;
    }
    Sprite &sprite = sprites[static_cast<size_t>(slot)];
    // The bitmap goes first, then the entry is emptied so that no pointer to it remains. The
    // vector keeps its length, because the other sprites are known by their index.
    destroy_bitmap(sprite.bitmap);
    sprite = Sprite{};
}

// Only the file of the save event under way takes bytes; the result is the count written.
int Engine::FWrite(void *buffer, int32_t length, int32_t handle) {
    Count(17);
    // writtenData is set just while SaveGame raises its event, so a write at another time, or with
    // a handle kept from earlier, stores nothing and answers 0.
    if (!writtenData || handle != fileHandle || !buffer || length <= 0) return 0;
    const char *bytes = static_cast<const char *>(buffer);
    writtenData->insert(writtenData->end(), bytes, bytes + length);
    return length;
}

// The bytes the plugin wrote, exactly: a read past them gets what is left.
int Engine::FRead(void *buffer, int32_t length, int32_t handle) {
    Count(18);
    if (!readData || handle != fileHandle || !buffer || length <= 0) return 0;
    // Because the count is capped at what is left, readOffset cannot pass the end and the unsigned
    // subtraction cannot wrap. With 10 bytes stored, three reads of 8 give 8, 2 and 0.
    const size_t count = std::min(static_cast<size_t>(length), readData->size() - readOffset);
    std::copy_n(readData->data() + readOffset, count, static_cast<char *>(buffer));
    readOffset += count;
    return static_cast<int>(count);
}

// DrawCharacter shows a private copy of each sprite, so drawing on a bitmap changes nothing on
// screen by itself. Marking the copy as changed makes the next drawing fetch it anew. Several
// characters can show one sprite, so the search does not stop at the first match.
void Engine::NotifySpriteUpdated(int32_t slot) {
    Count(65);
    notifiedSprites.push_back(slot);
    for (DrawnPicture &drawn : drawnPictures)
        if (drawn.picture.slot == slot) drawn.changed = true;
}

// Only dynamic sprites are the plugin's to change.
void Engine::SetSpriteAlphaBlended(int32_t slot, int32_t blended) {
    // The drawn copy records this flag when it is made, so for a sprite already on screen the new
    // value takes effect when the copy is next refreshed, for instance after NotifySpriteUpdated.
    // Other slots are counted and left as they are.
    Count(66);
    if (IsDynamicSprite(slot)) sprites[static_cast<size_t>(slot)].alphaBlended = blended != 0;
}

// Handles are given out in rising order. The entry stays listed until ReleaseHandle gets its
// callback's consent or RestoreGame clears the list.
int Engine::RegisterManagedObject(void *object, IAGSScriptManagedObject *callbacks) {
    Count(68);
    int handle = nextHandle++;
    managed.push_back({handle, object, callbacks});
    return handle;
}

// The type name is the key by which RestoreGame finds the reader, so an empty or repeated one ends
// the game. The reader is kept as a pointer and must live as long as a restore may happen.
void Engine::AddManagedObjectReader(const char *typeName, IAGSManagedObjectReader *reader) {
    Count(69);
    const std::string type = typeName ? typeName : "";
    bool known = false;
    for (const ReaderEntry &entry : readers) known = known || entry.type == type;
    if (type.empty() || known) {
        const std::string message = "AddManagedObjectReader: " +
                                    (type.empty() ? std::string("empty type name")
                                                  : "type \"" + type + "\" already has a reader");
        AbortGame(message.c_str());
    }
    readers.push_back({type, reader});
}

// Called by a reader while RestoreGame is running, to put an object back under the handle it had
// when saved.
void Engine::RegisterUnserializedObject(int key, void *object, IAGSScriptManagedObject *callbacks) {
    Count(70);
    managed.push_back({key, object, callbacks});
    // New handles must not collide with restored ones: after keys 3 and 7 the next is at least 8.
    // A key below the current counter leaves it alone.
    nextHandle = std::max(nextHandle, key + 1);
}

// --- The slots Solidar has no business with ---------------------------------------------------

const char *Engine::GetEngineVersion() { return Unanswered<const char *>(1); }
BITMAP *Engine::GetScreen() { return Unanswered<BITMAP *>(3); }
int Engine::GetSavedData(char *, int32_t) { return Unanswered<int>(5); }
BITMAP *Engine::GetVirtualScreen() { return Unanswered<BITMAP *>(6); }
void Engine::DrawText(int32_t, int32_t, int32_t, int32_t, char *) { Count(7); }
unsigned char **Engine::GetRawBitmapSurface(BITMAP *) { return Unanswered<unsigned char **>(9); }
void Engine::ReleaseBitmapSurface(BITMAP *) { Count(10); }
// Out parameters are left untouched here and in the similar slots below, so the caller keeps
// whatever its variables held.
void Engine::GetMousePosition(int32_t *, int32_t *) { Count(11); }
int Engine::GetNumBackgrounds() { return Unanswered<int>(13); }
int Engine::GetCurrentBackground() { return Unanswered<int>(14); }
BITMAP *Engine::GetBackgroundScene(int32_t) { return Unanswered<BITMAP *>(15); }
void Engine::GetBitmapDimensions(BITMAP *, int32_t *, int32_t *, int32_t *) { Count(16); }
void Engine::DrawTextWrapped(int32_t, int32_t, int32_t, int32_t, int32_t, const char *) { Count(19); }
void Engine::SetVirtualScreen(BITMAP *) { Count(20); }
int Engine::LookupParserWord(const char *) { return Unanswered<int>(21); }
void Engine::BlitBitmap(int32_t, int32_t, BITMAP *, int32_t) { Count(22); }
void Engine::PollSystem() { Count(23); }
AGSGameOptions *Engine::GetGameOptions() { return Unanswered<AGSGameOptions *>(26); }
AGSColor *Engine::GetPalette() { return Unanswered<AGSColor *>(27); }
void Engine::SetPalette(int32_t, int32_t, AGSColor *) { Count(28); }
int Engine::GetPlayerCharacter() { return Unanswered<int>(29); }
int Engine::GetNumObjects() { return Unanswered<int>(32); }
AGSObject *Engine::GetObject(int32_t) { return Unanswered<AGSObject *>(33); }
BITMAP *Engine::CreateBlankBitmap(int32_t, int32_t, int32_t) { return Unanswered<BITMAP *>(35); }
void Engine::FreeBitmap(BITMAP *) { Count(36); }
BITMAP *Engine::GetRoomMask(int32_t) { return Unanswered<BITMAP *>(37); }
int Engine::GetWalkbehindBaseline(int32_t) { return Unanswered<int>(39); }
int Engine::GetBitmapTransparentColor(BITMAP *) { return Unanswered<int>(41); }
int Engine::GetAreaScaling(int32_t, int32_t) { return Unanswered<int>(42); }
int Engine::GetRawPixelColor(int32_t) { return Unanswered<int>(44); }
int Engine::GetSpriteWidth(int32_t) { return Unanswered<int>(45); }
int Engine::GetSpriteHeight(int32_t) { return Unanswered<int>(46); }
void Engine::GetTextExtent(int32_t, const char *, int32_t *, int32_t *) { Count(47); }
void Engine::PrintDebugConsole(const char *) { Count(48); }
void Engine::PlaySoundChannel(int32_t, int32_t, int32_t, int32_t, const char *) { Count(49); }
int Engine::IsChannelPlaying(int32_t) { return Unanswered<int>(50); }
void Engine::MarkRegionDirty(int32_t, int32_t, int32_t, int32_t) { Count(51); }
AGSMouseCursor *Engine::GetMouseCursor(int32_t) { return Unanswered<AGSMouseCursor *>(52); }
void Engine::GetRawColorComponents(int32_t, int32_t, int32_t *, int32_t *, int32_t *, int32_t *) { Count(53); }
int Engine::MakeRawColorPixel(int32_t, int32_t, int32_t, int32_t, int32_t) { return Unanswered<int>(54); }
int Engine::GetFontType(int32_t) { return Unanswered<int>(55); }
int Engine::IsSpriteAlphaBlended(int32_t) { return Unanswered<int>(58); }
// Counted and nothing more: requestedEventMask keeps the bit, so RaiseEvent goes on delivering the
// event.
void Engine::UnrequestEventHook(int32_t) { Count(59); }
void Engine::BlitSpriteTranslucent(int32_t, int32_t, BITMAP *, int32_t) { Count(60); }
void Engine::BlitSpriteRotated(int32_t, int32_t, BITMAP *, int32_t) { Count(61); }
void Engine::DisableSound() { Count(62); }
int Engine::CanRunScriptFunctionNow() { return Unanswered<int>(63); }
int Engine::CallGameScriptFunction(const char *, int32_t, int32_t, intptr_t, intptr_t, intptr_t) {
    return Unanswered<int>(64);
}
void Engine::QueueGameScriptFunction(const char *, int32_t, int32_t, intptr_t, intptr_t) { Count(67); }

}  // namespace standin
