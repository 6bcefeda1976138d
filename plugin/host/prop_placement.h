// Props follow their joints: before a Solidar object is drawn, each prop it holds is given
// the place, turn and scale at which its joint holds it in the model's pose.
#pragma once

#include "math/matrix3x4.h"
#include "state/solidar_table.h"

namespace solidar {

// Sets the object's model matrices for viewMatrix and places every prop it holds.
void PlaceProps(Solidar &obj, const Matrix3x4 &viewMatrix);

// Whether a prop PlaceProps placed can be drawn: a joint that mirrors or flattens it (a
// damaged or degenerate pose) leaves it out.
bool PropShown(const HeldProp &held);

}  // namespace solidar
