// Solidar handles in saved games: each handle is saved as the character it designates, and
// a restored one designates that character's object again (plugin data, saved_game.h,
// fills it).
#pragma once

#include "ags/agsplugin.h"

namespace solidar {

// The callbacks every Solidar handle is registered with.
IAGSScriptManagedObject *SolidarObjectCallbacks();

// Registers the reader of restored handles under the struct's name and under the type name
// that saved games carry.
void AddSolidarReaders();

// The messages a restore ends the game with: a damaged, cut or foreign record, and one of a
// format newer than this plugin reads.
extern const char damagedSaveMessage[];
extern const char newerSaveMessage[];

}  // namespace solidar
