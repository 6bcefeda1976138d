#include "script/solidar_saving.h"

#include <cstring>
#include <new>

#include "formats/byte_cursor.h"
#include "formats/byte_writer.h"
#include "formats/saved_game_format.h"
#include "state/abort_game.h"
#include "state/engine.h"
#include "state/solidar_table.h"

namespace solidar {

const char damagedSaveMessage[] = "Solidar - Saved game data is damaged.";
const char newerSaveMessage[] = "Solidar - Saved game was made by a newer version of Solidar.";

namespace {

class SolidarCallbacks final : public IAGSScriptManagedObject {
public:
    // A live object stays in the table and keeps being drawn; a deleted one is freed now.
    int AGS_METHOD Dispose(const char *address, bool) override {
        if (FreeDeleted(address)) return 1;
        const int index = FindSolidar(address);
        if (index >= 0) solidarTable[index]->handleHeld = 0;
        for (auto &restored : restoredHandles) {
            if (restored.get() == static_cast<const void *>(address)) restored->handleHeld = 0;
        }
        return 1;
    }
    const char *AGS_METHOD GetType() override { return "MySolidar"; }
    int AGS_METHOD Serialize(const char *address, char *buffer, int bufsize) override;
};

class SolidarReader final : public IAGSManagedObjectReader {
public:
    void AGS_METHOD Unserialize(int key, const char *data, int size) override;
};

SolidarCallbacks solidarCallbacks;
SolidarReader solidarReader;

int AGS_METHOD SolidarCallbacks::Serialize(const char *address, char *buffer, int bufsize) {
    if (bufsize < SavedHandleSize) return -SavedHandleSize;
    // Anything else the handle may designate is a deleted object: every function refuses it.
    const int index = FindSolidar(address);
    uint8_t record[SavedHandleSize];
    std::memcpy(record, SavedHandleMagic, 4);
    StoreU32(record + 4, SavedHandleVersion);
    StoreU32(record + 8, static_cast<uint32_t>(index >= 0 ? index : DeletedObjectCharacter));
    std::memcpy(buffer, record, sizeof record);
    return SavedHandleSize;
}

Solidar *NewRestoredObject() {
    Solidar *object = new (std::nothrow) Solidar;
    if (!object) AbortGame(outOfMemoryMessage);
    object->handleHeld = 1;
    return object;
}

// A handle no object stands behind any more: kept, as a deleted object is, until the
// engine drops it.
Solidar *DeadHandle() {
    Solidar *object = NewRestoredObject();
    KeepUntilDisposed(object);
    return object;
}

// The object restored for the character's handles, made on the first of them (or already
// made by the plugin data, should an engine hand that over first).
Solidar *HandleOfCharacter(int32_t character) {
    if (restoreDataApplied && solidarTable[character]) {
        solidarTable[character]->handleHeld = 1;
        return solidarTable[character].get();
    }
    if (!restoredHandles[character]) restoredHandles[character].reset(NewRestoredObject());
    return restoredHandles[character].get();
}

void AGS_METHOD SolidarReader::Unserialize(int key, const char *data, int size) {
    if (!restoreDataApplied) restoreUnderWay = 1;
    Solidar *object = nullptr;
    if (size == OldSavedHandleSize) {
        object = DeadHandle();
    } else {
        ByteCursor in(reinterpret_cast<const uint8_t *>(data), size < 0 ? 0 : static_cast<size_t>(size));
        uint32_t version = 0;
        int32_t character = 0;
        if (!in.Expect(SavedHandleMagic) || !in.ReadU32(version) || version < 1 || !in.ReadI32(character))
            AbortGame(damagedSaveMessage);
        if (version > SavedHandleVersion) AbortGame(newerSaveMessage);
        if (character == DeletedObjectCharacter) {
            object = DeadHandle();
        } else if (character >= 0 && character < SolidarTableSize) {
            object = HandleOfCharacter(character);
        } else {
            AbortGame(damagedSaveMessage);
        }
    }
    engine->RegisterUnserializedObject(key, object, &solidarCallbacks);
}

}  // namespace

IAGSScriptManagedObject *SolidarObjectCallbacks() { return &solidarCallbacks; }

void AddSolidarReaders() {
    engine->AddManagedObjectReader("Solidar", &solidarReader);
    // Saved games name objects by GetType: without this reader they could not be restored.
    engine->AddManagedObjectReader("MySolidar", &solidarReader);
}

}  // namespace solidar
