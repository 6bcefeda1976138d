// The Solidar script struct: game scripts bind engine characters to models through it.
#pragma once

#include <cstdint>

#include "state/solidar_table.h"

namespace solidar {

// Registers the object readers and the 25 Solidar script functions, in order.
void RegisterSolidarFunctions();

// The live object a script handle designates, or null (a deleted object, or a handle of an
// old saved game).
Solidar *ObjectArgument(intptr_t handle);
// A script's string, "" for null.
const char *StringArgument(intptr_t slot);

}  // namespace solidar
