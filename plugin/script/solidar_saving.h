// Solidar handles in saved games: each object is saved as one byte, and a restored handle
// designates the shared callback object, not a Solidar (the table is not saved).
#pragma once

#include "ags/agsplugin.h"

namespace solidar {

// The callbacks every Solidar handle is registered with.
IAGSScriptManagedObject *SolidarObjectCallbacks();

// Registers the reader of restored handles under the struct's name and under the type name
// that saved games carry.
void AddSolidarReaders();

}  // namespace solidar
