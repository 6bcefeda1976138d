// The script table: functions a plugin registers, called by name; the engine's own script
// functions a plugin fetches; managed objects with saving and restoring.
#include <allegro.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ags/script_abi.h"
#include "pixel_format.h"
#include "stand_in_engine.h"

namespace standin {

namespace {

// An object that needs more answers with a negative size and is asked a second time.
constexpr int SerializeBufferSize = 10240;  // what the engine offers first
// The file handles of a save and a restore event.
constexpr int32_t SaveFileHandle = 0x5A7E;
// Differs from the save handle, so FRead refuses a handle the plugin kept from the save event.
constexpr int32_t RestoreFileHandle = 0x7E57;

// Arguments a registered name allows: "^N" N or N + 1 (with the instance), get_ 0 or 1,
// set_ 1 or 2; a plain global name anything up to the maximum.
void AllowedArgumentCounts(const char *name, int *least, int *most) {
    // The ^N ending takes precedence over a get_ or set_ prefix. "Character::LockView^1" allows 1
    // or 2 arguments, the same ending without "::" exactly 1, and "Game::get_ViewCount" 0 or 1.
    const char *member = std::strstr(name, "::");
    const char *caret = std::strrchr(name, '^');
    if (caret) {
        *least = std::atoi(caret + 1);
        *most = member ? *least + 1 : *least;
    } else if (member && std::strncmp(member + 2, "get_", 4) == 0) {
        *least = 0;
        *most = 1;
    } else if (member && std::strncmp(member + 2, "set_", 4) == 0) {
        *least = 1;
        *most = 2;
    } else {
        *least = 0;
        *most = MaxScriptArguments;
    }
}

}  // namespace

// --- Registered functions ---------------------------------------------------------------------

void *Engine::FindRegisteredFunction(const char *name) const {
    // Runs from the newest entry to the oldest so that a repeated name finds its latest
    // registration. Testing before the decrement keeps the unsigned index from wrapping, also when
    // the list is empty.
    for (size_t i = functions.size(); i-- > 0;) {
        if (functions[i].name == name) return functions[i].address;
    }
    return nullptr;
}

// Answers 1 when the function ran; otherwise 0 with the reason in lastError and result left
// untouched. A null result pointer discards the value.
int Engine::CallScriptFunction(const char *name, const intptr_t *args, int count, intptr_t *result) {
    void *address = FindRegisteredFunction(name);
    if (!address) {
        lastError = std::string("no script function ") + name;
        return 0;
    }
    int least, most;
    AllowedArgumentCounts(name, &least, &most);
    // A large ^N could allow more arguments than the switch below can pass, so the overall maximum
    // is tested as well.
    if (count < least || count > most || count > MaxScriptArguments) {
        lastError = std::string(name) + ": wrong number of arguments (" + std::to_string(count) + ")";
        return 0;
    }
    intptr_t value = 0;
    // The address carries no type, so the cast must name a function with exactly as many
    // parameters as are passed.
    switch (count) {
    case 0: value = reinterpret_cast<ScriptFunction0>(address)(); break;
    case 1: value = reinterpret_cast<ScriptFunction1>(address)(args[0]); break;
    case 2: value = reinterpret_cast<ScriptFunction2>(address)(args[0], args[1]); break;
    case 3: value = reinterpret_cast<ScriptFunction3>(address)(args[0], args[1], args[2]); break;
    case 4: value = reinterpret_cast<ScriptFunction4>(address)(args[0], args[1], args[2], args[3]); break;
    default:
        value = reinterpret_cast<ScriptFunction5>(address)(args[0], args[1], args[2], args[3], args[4]);
        break;
    }
    if (result) *result = value;
    return 1;
}

// --- The engine's own script functions -------------------------------------------------------

void *Engine::EngineFunctionAddress(const char *name) {
    struct Entry {
        const char *name;
        void *address;
    };
    // These are plain functions without an engine parameter, as script calls them, so each one
    // finds its engine through active. The names are compared in full: "Character::LockView"
    // without ^1 is not found.
    static const Entry entries[] = {
        {"PlaySound", reinterpret_cast<void *>(&PlaySoundFunction)},
        {"Character::LockView^1", reinterpret_cast<void *>(&LockViewFunction)},
        {"Character::UnlockView^0", reinterpret_cast<void *>(&UnlockViewFunction)},
        {"Character::FaceLocation^3", reinterpret_cast<void *>(&FaceLocationFunction)},
        {"Game::GetLoopCountForView^1", reinterpret_cast<void *>(&LoopCountFunction)},
        {"Game::GetFrameCountForLoop^2", reinterpret_cast<void *>(&FrameCountFunction)},
        {"Game::get_ViewCount", reinterpret_cast<void *>(&ViewCountFunction)},
    };
    for (const Entry &entry : entries) {
        if (std::strcmp(entry.name, name) == 0) return entry.address;
    }
    return nullptr;
}

void Engine::PlaySoundFunction(int32_t sound) {
    if (active) active->playedSounds.push_back(sound);
}

// As the engine: an invalid view ends the game; the view is fixed until UnlockView.
void Engine::LockViewFunction(AGSCharacter *record, int32_t view) {
    // With no active engine, or a record CharacterIndex does not recognise, the call is ignored.
    Engine *self = active;
    int number = self ? self->CharacterIndex(record) : -1;
    if (number < 0) return;
    if (view < 1 || view > self->ViewCount()) {
        char message[128];
        std::snprintf(message, sizeof message,
                      "SetCharacterView: invalid view number (You said %d, max is %d)",
                      static_cast<int>(view), self->ViewCount());
        self->AbortGame(message);
    }
    AGSCharacter &character = self->characters[number];
    Motion &motion = self->motions[number];
    motion.viewLocked = true;
    motion.inIdle = false;
    motion.idleFrames = 0;
    // Script counts views from 1 and the record from 0: script's view 3 is stored as 2.
    character.view = view - 1;
    character.animating = 0;
    character.frame = 0;
    character.pic_yoffs = 0;
    // The character keeps its loop, and so its direction, when the new view has frames for it;
    // otherwise it falls back to loop 0.
    if (self->LoopFrameCount(character.view, character.loop) == 0) character.loop = 0;
}

void Engine::UnlockViewFunction(AGSCharacter *record) {
    Engine *self = active;
    int number = self ? self->CharacterIndex(record) : -1;
    if (number < 0) return;
    // Counted even when the view was not locked, but not for an unknown character.
    ++self->viewUnlocks;
    AGSCharacter &character = self->characters[number];
    Motion &motion = self->motions[number];
    motion.viewLocked = false;
    motion.inIdle = false;
    motion.idleFrames = 0;
    // defview is already 0-based like view, so nothing is subtracted here.
    character.view = character.defview;
    character.frame = 0;
    character.animating = 0;
    character.pic_yoffs = 0;
    if (self->LoopFrameCount(character.view, character.loop) == 0) character.loop = 0;
}

// As the engine: the character turns toward the point through the directions between, a
// step every few frames (at once when the game does not turn before facing); a blocking
// call runs the game until the turn is done.
void Engine::FaceLocationFunction(AGSCharacter *record, int32_t x, int32_t y, int32_t blocking) {
    Engine *self = active;
    int number = self ? self->CharacterIndex(record) : -1;
    if (number < 0) return;
    AGSCharacter &character = self->characters[number];
    Motion &motion = self->motions[number];
    // Subtracted in 64 bits, since a far-off target minus the position could overflow 32.
    float dx = static_cast<float>(int64_t(x) - character.x);
    float dy = static_cast<float>(int64_t(y) - character.y);
    // The character's own position gives no direction: the loop stays, and so does a turn already
    // under way.
    if (dx == 0 && dy == 0) return;
    const int target = self->LoopToward(number, dx, dy);
    // The loop is set at once, and -1 cancels a turn still pending from an earlier call.
    if (!self->turnBeforeFacing || target == character.loop) {
        character.loop = static_cast<int16_t>(target);
        character.frame = 0;
        motion.turnTarget = -1;
        return;
    }
    // A target of 0 or more marks a turn in progress. Nothing turns in this function: the frames
    // run later take the steps, and a non-blocking call returns with the turn still pending.
    motion.turnTarget = target;
    motion.turnWait = 1;
    character.walking = self->TurningWalking(number, target);
    if (blocking != BlockingStyleBlock) return;
    // Eight steps at most; a paused game does not turn, and does not hang here either.
    const int frames = 8 * TurnStepFrames(character.animspeed);
    // RunFrame changes the same Motion record that motion refers to, which is how the loop sees
    // the turn finish. The frame limit ends the wait even if the target is not reached.
    for (int frame = 0; frame < frames && motion.turnTarget >= 0 && !self->gamePaused; ++frame) self->RunFrame();
}

// Both take the view 1-based, as script does.
int32_t Engine::LoopCountFunction(int32_t view) {
    Engine *self = active;
    if (!self) return 0;
    // Counted before the check, so a query for a view that does not exist is included.
    ++self->viewCountQueries;
    self->CheckView("Game.GetLoopCountForView", view);
    return static_cast<int32_t>(self->views[static_cast<size_t>(view - 1)].loops.size());
}

int32_t Engine::FrameCountFunction(int32_t view, int32_t loop) {
    Engine *self = active;
    if (!self) return 0;
    ++self->viewCountQueries;
    self->CheckLoop("Game.GetFrameCountForLoop", view, loop);
    // CheckLoop wants the 1-based view and LoopFrameCount the 0-based one.
    return self->LoopFrameCount(view - 1, loop);
}

// Game.ViewCount: an attribute, not a query of a view's shape.
int32_t Engine::ViewCountFunction() { return active ? active->ViewCount() : 0; }

// --- Managed objects --------------------------------------------------------------------------

const void *Engine::ManagedObjectAddress(int handle) const {
    for (const ManagedEntry &entry : managed) {
        if (entry.handle == handle) return entry.address;
    }
    return nullptr;
}

void Engine::ReleaseHandle(int handle) {
    for (size_t i = 0; i < managed.size(); ++i) {
        // Taken as a copy, because Dispose is plugin code that may register objects and so move
        // the list's storage.
        ManagedEntry entry = managed[i];
        if (entry.handle != handle) continue;
        // false lets the object decline: the entry leaves the list when the answer is 1 and stays
        // otherwise.
        if (entry.callback->Dispose(static_cast<const char *>(entry.address), false) == 1)
            managed.erase(managed.begin() + static_cast<long>(i));
        return;
    }
}

// Takes the engine's own state first, then the managed objects, and raises the save event last.
// The result holds its own copies, so playing on does not alter it.
SavedGame Engine::SaveGame() {
    SavedGame saved;
    saved.characters.assign(characters, characters + characterCount);
    saved.motions.assign(motions, motions + characterCount);
    for (const View &view : views) saved.views.push_back(view.loops);
    for (size_t slot = 1; slot < sprites.size(); ++slot) {
        const Sprite &sprite = sprites[slot];
        if (!sprite.dynamic || !sprite.bitmap) continue;
        // Copied at its own depth, so later drawing on the live sprite does not reach the saved
        // game.
        BITMAP *copy = EngineConvertedCopy(sprite.bitmap, bitmap_color_depth(sprite.bitmap));
        if (!copy) continue;  // out of memory: the saved game lacks that sprite
        saved.sprites.push_back({static_cast<int>(slot), std::shared_ptr<BITMAP>(copy, destroy_bitmap),
                                 sprite.alphaBlended});
    }
    saved.room = currentRoom;
    saved.viewportX = viewportX;
    saved.viewportY = viewportY;
    for (const ManagedEntry &entry : managed) {
        const char *type = entry.callback->GetType();
        const char *address = static_cast<const char *>(entry.address);
        // Set for each object anew, since the one before may have asked for another size.
        serializeBuffer.resize(SerializeBufferSize);
        int size = entry.callback->Serialize(address, serializeBuffer.data(), SerializeBufferSize);
        if (size < 0) {  // asks for a buffer of -size bytes
            // An answer of -20000 gives a buffer of 20000 bytes. Widening before the negation
            // matters for the lowest int, whose negative does not fit an int.
            serializeBuffer.resize(static_cast<size_t>(-static_cast<int64_t>(size)));
            size = entry.callback->Serialize(address, serializeBuffer.data(), static_cast<int>(serializeBuffer.size()));
        }
        // A second negative answer is stored as no data, and a size beyond the buffer is cut to
        // it, so the copy below stays within bounds.
        size = std::clamp(size, 0, static_cast<int>(serializeBuffer.size()));
        saved.objects.push_back({entry.handle, type ? type : "",
                                 std::vector<char>(serializeBuffer.begin(), serializeBuffer.begin() + size)});
    }
    if (requestedEventMask & AGSE_SAVEGAME) {
        // Set even if the plugin then writes nothing, so that a restore still raises its event.
        saved.hasPluginData = true;
        fileHandle = SaveFileHandle;
        writtenData = &saved.pluginData;
        RaiseEvent(AGSE_SAVEGAME, fileHandle);
        // Closes the window in which FWrite accepts bytes; the pointer leads into saved, which is
        // local to this call.
        writtenData = nullptr;
        fileHandle = 0;
    }
    return saved;
}

// Replaces the running game in a fixed order: old sprites and objects go, then characters, views
// and sprites return, then the objects, and the plugin's events come last so that it finds the
// rest in place. An object that cannot be restored does not stop the others; the result is 0 and
// lastError tells of the last failure.
int Engine::RestoreGame(const SavedGame &saved) {
    for (Sprite &sprite : sprites) {
        if (!sprite.dynamic || !sprite.bitmap) continue;
        destroy_bitmap(sprite.bitmap);
        sprite = Sprite{};
    }
    std::vector<ManagedEntry> old;
    // Swapped out first, so the callbacks below can touch managed without disturbing the loop, and
    // the readers later start from an empty list.
    old.swap(managed);
    // true forces the disposal, so the answer is not looked at.
    for (const ManagedEntry &entry : old) entry.callback->Dispose(static_cast<const char *>(entry.address), true);
    characterCount = static_cast<int>(std::min<size_t>(saved.characters.size(), MaxCharacters));
    for (int number = 0; number < characterCount; ++number) {
        characters[number] = saved.characters[static_cast<size_t>(number)];
        // A saved game with fewer motions than characters gives the rest a default one.
        motions[number] = number < static_cast<int>(saved.motions.size()) ? saved.motions[static_cast<size_t>(number)]
                                                                          : Motion{};
    }
    views.clear();
    for (const auto &loops : saved.views) views.push_back(View{loops});
    currentRoom = saved.room;
    viewportX = saved.viewportX;
    viewportY = saved.viewportY;
    for (const SavedSprite &savedSprite : saved.sprites) {
        BITMAP *source = savedSprite.bitmap.get();
        // Copied again rather than shared, so the same saved game can be restored more than once
        // however the plugin draws on the sprite afterwards.
        BITMAP *copy = EngineConvertedCopy(source, bitmap_color_depth(source));
        if (!copy) continue;  // out of memory: the sprite is not recreated
        const size_t slot = static_cast<size_t>(savedSprite.slot);
        // The sprite must return to its old number, because view frames refer to it by slot.
        if (sprites.size() <= slot) sprites.resize(slot + 1);
        if (sprites[slot].bitmap) destroy_bitmap(sprites[slot].bitmap);
        sprites[slot] = Sprite{copy, true, savedSprite.alphaBlended};
    }
    for (int number = 0; number < characterCount; ++number) {
        // Each character keeps showing the picture it was saved with, even if the plugin redraws
        // or deletes that sprite, until its frame moves to another slot and DrawCharacter lets the
        // picture go. A frame without a saved sprite leaves this empty.
        keptPictures[number] = SavedSprite{};
        const AGSCharacter &character = characters[number];
        const AGSViewFrame *frame = FindViewFrame(character.view, character.loop, character.frame);
        for (const SavedSprite &savedSprite : saved.sprites) {
            if (frame && savedSprite.slot == frame->pic) keptPictures[number] = savedSprite;
        }
    }
    int ok = 1;
    for (const SavedObject &object : saved.objects) {
        IAGSManagedObjectReader *reader = nullptr;
        for (const ReaderEntry &entry : readers) {
            if (entry.type == object.type) reader = entry.reader;
        }
        if (!reader) {
            lastError = "no managed object reader for type \"" + object.type + "\"";
            ok = 0;
            continue;
        }
        // Unserialize reports nothing back, so a longer list is the sign that the reader called
        // RegisterUnserializedObject.
        size_t before = managed.size();
        reader->Unserialize(object.handle, object.data.data(), static_cast<int>(object.data.size()));
        if (managed.size() == before) {
            lastError = "the reader for type \"" + object.type + "\" registered no object";
            ok = 0;
        }
    }
    // Needs both sides: the saved game must have been through a save event, and the plugin must
    // have requested the restore event by now.
    if (saved.hasPluginData && (requestedEventMask & AGSE_RESTOREGAME)) {
        fileHandle = RestoreFileHandle;
        readData = &saved.pluginData;
        readOffset = 0;
        RaiseEvent(AGSE_RESTOREGAME, fileHandle);
        readData = nullptr;
        fileHandle = 0;
    }
    // Raised after the handle is cleared, so FRead answers 0 during this event.
    RaiseEvent(AGSE_POSTRESTOREGAME, 0);
    // As the engine: the restored characters move once more before the next frame is drawn.
    MoveCharacters();
    return ok;
}

}  // namespace standin
