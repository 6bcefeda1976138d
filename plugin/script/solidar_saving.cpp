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
    // A live object stays in the table and keeps being drawn; the handle goes.
    int AGS_METHOD Dispose(const char *address, bool) override {
        if (FreeDeleted(address)) return 1;
        const int index = FindSolidar(address);
        if (index >= 0) solidarTable[index]->handle->held = 0;
        for (auto &restored : restoredHandles) {
            if (restored && restored->handle == static_cast<const void *>(address)) restored->handle->held = 0;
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

SolidarHandle *NewHandle(Solidar *object) {
    SolidarHandle *handle = new (std::nothrow) SolidarHandle{object, 1, nullptr};
    if (!handle) AbortGame(outOfMemoryMessage);
    return handle;
}

// A handle no object stands behind any more: kept, as a deleted object's is, until the
// engine drops it.
SolidarHandle *DeadHandle() {
    SolidarHandle *handle = NewHandle(nullptr);
    KeepDeadHandle(handle);
    return handle;
}

// The handle of the object restored for the character, made on the first of its handles
// (or already made by the plugin data, should an engine hand that over first).
SolidarHandle *HandleOfCharacter(int32_t character) {
    Solidar *object = restoreDataApplied ? solidarTable[character].get() : nullptr;
    if (!object) {
        if (!restoredHandles[character]) {
            restoredHandles[character].reset(new (std::nothrow) Solidar);
            if (!restoredHandles[character]) AbortGame(outOfMemoryMessage);
        }
        object = restoredHandles[character].get();
    }
    if (!object->handle) object->handle = NewHandle(object);
    object->handle->held = 1;
    return object->handle;
}

void AGS_METHOD SolidarReader::Unserialize(int key, const char *data, int size) {
    if (!restoreDataApplied) restoreUnderWay = 1;
    SolidarHandle *object = nullptr;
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
