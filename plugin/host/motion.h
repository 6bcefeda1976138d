// How a 3-D character turns to a new heading and passes from one animation to the next:
// at once, as the engine's sprites do, or over frames (the global settings turnSpeed and
// animationBlend).
#pragma once

#include "state/solidar_table.h"

namespace solidar {

// Gives the model a heading about y (the script's angle y, radians): at once with a turn
// speed of 0 or when smooth is false, else as the target that ContinueTurn turns toward.
// At once replaces any orientation a script gave the model, as the turn does when it ends.
void TurnToHeading(Solidar &obj, float heading, bool smooth);
// One frame of a turn under way: the heading moves by the turn speed along the shorter
// arc, landing exactly on the target; marks the character dirty.
void ContinueTurn(Solidar &obj);

// Poses the model at a frame of its current slot and remembers the pose for a fade.
void PoseAt(Solidar &obj, float frame);
// One frame of a cross-fade. A fade starts when the character shows a new animation
// (switched: a view entered, or it started or stopped standing, or the slot changed) with
// a blend of 1 frame or more and an earlier pose of a slot that still plays; it poses
// the model between that pose and the current slot's at frame, the last of its frames
// exactly at the latter. True when it posed the model.
bool CrossFade(Solidar &obj, bool switched, float frame);

}  // namespace solidar
