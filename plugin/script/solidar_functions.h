// The Solidar script struct: game scripts bind engine characters to models through it.
#pragma once

namespace solidar {

// Registers the object readers and the 25 Solidar script functions, in order.
void RegisterSolidarFunctions();
// Registers LoadDefaultClip and LoadExtraClip, which load a slot from a named clip of a
// file; after every function games already know.
void RegisterClipFunctions();

}  // namespace solidar
