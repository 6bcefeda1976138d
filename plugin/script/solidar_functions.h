// The Solidar script struct: game scripts bind engine characters to models through it.
#pragma once

#include <cstdint>

namespace solidar {

struct Solidar;

// Registers the object readers and the 25 Solidar script functions, in order.
void RegisterSolidarFunctions();
// Registers LoadDefaultClip and LoadExtraClip, which load a slot from a named clip of a
// file; after every function games already know.
void RegisterClipFunctions();

// What a script function returns for the object: its handle, registered with the engine
// when the engine holds none; 0 for no object, or when memory is short.
intptr_t ScriptHandle(Solidar *object);

// The live object a script handle designates, or null (a deleted object, or a handle of an
// old saved game).
Solidar *ObjectArgument(intptr_t handle);
// A script's string, "" for null.
const char *StringArgument(intptr_t slot);

}  // namespace solidar
