#include "script/solidar_saving.h"

#include "state/engine.h"
#include "state/solidar_table.h"

namespace solidar {

namespace {

class SolidarCallbacks final : public IAGSScriptManagedObject {
public:
    // A live object stays in the table and keeps being drawn; a deleted one is freed now.
    int Dispose(const char *address, bool) override {
        if (FreeDeleted(address)) return 1;
        const int index = FindSolidar(address);
        if (index >= 0) solidarTable[index]->handleHeld = 0;
        return 1;
    }
    const char *GetType() override { return "MySolidar"; }
    int Serialize(const char *, char *buffer, int bufsize) override {
        if (bufsize < 1) return 0;
        buffer[0] = 0;
        return 1;
    }
};

class SolidarReader final : public IAGSManagedObjectReader {
public:
    void Unserialize(int key, const char *, int) override;
};

SolidarCallbacks solidarCallbacks;
SolidarReader solidarReader;

void SolidarReader::Unserialize(int key, const char *, int) {
    engine->RegisterUnserializedObject(key, &solidarCallbacks, &solidarCallbacks);
}

}  // namespace

IAGSScriptManagedObject *SolidarObjectCallbacks() { return &solidarCallbacks; }

void AddSolidarReaders() {
    engine->AddManagedObjectReader("Solidar", &solidarReader);
    // Saved games name objects by GetType: without this reader they could not be restored.
    engine->AddManagedObjectReader("MySolidar", &solidarReader);
}

}  // namespace solidar
