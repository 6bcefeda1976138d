// Props: models a Solidar object holds on the joints of its model, several at once, each by
// the place number AttachProp gives (1 to MaxProps).
#pragma once

#include <cstdint>

#include "state/solidar_table.h"

namespace solidar {

// Offsets, angles and scales of props stay within this: beyond it they could only break
// the drawing.
constexpr float MaxPropValue = 1e6f;

// The joint of the object's model by name, case-sensitively first, then without regard
// to case; -1 when it has none of that name.
int32_t FindJoint(const Solidar &s, const char *name);

// After a new model: each prop takes its joint of the same name, and one whose joint the
// model lacks is let go.
void RebindProps(Solidar &s);

// Holds the prop model of file at a free place with its joint found by name: the place
// number, or 0 when the object's model has no such joint or every place is taken. A file
// that cannot be loaded ends the game with the loader's message.
int32_t AttachProp(Solidar &s, const char *file, const char *jointName);

// Registers the Solidar functions of props, after every other function.
void RegisterPropFunctions();

}  // namespace solidar
