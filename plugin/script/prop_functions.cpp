/*
 * Lets scripts hang models on the joints of a Solidar object and then move, turn, scale or drop
 * them by place number. Places count from 1 for scripts and from 0 in the props array, and a place
 * is taken exactly while its prop pointer is set. A prop keeps its joint's name beside the index,
 * so that RebindProps can find the index again in another model.
 */
#include "script/prop_functions.h"

#include <cmath>
#include <cstring>
#include <new>

#include "ags/script_abi.h"
#include "math/angles.h"
#include "model/names.h"
#include "script/solidar_functions.h"
#include "state/abort_game.h"
#include "state/engine.h"

namespace solidar {

namespace {

// The prop at a script's place number, or null for a free place or one out of range.
HeldProp *PropArgument(intptr_t self, intptr_t placeSlot) {
    Solidar *s = ObjectArgument(self);
    const int32_t place = ScriptIntArgument(placeSlot);
    // The range is tested before the array is read, since the number comes straight from a script.
    if (!s || place < 1 || place > MaxProps || !s->props[place - 1].prop) return nullptr;
    // Marked here because each caller goes on to change the prop; the setters therefore test their
    // values before they ask for it.
    s->dirty = 1;
    return &s->props[place - 1];
}

bool Sane(float value) { return std::fabs(value) <= MaxPropValue; }  // false for NaN too

// A script's x, y and z; false when one is not Sane.
bool SaneVector(intptr_t x, intptr_t y, intptr_t z, Vector3 &out) {
    out = Vector3{ScriptFloatArgument(x), ScriptFloatArgument(y), ScriptFloatArgument(z)};
    return Sane(out.x) && Sane(out.y) && Sane(out.z);
}

intptr_t AttachPropFunction(intptr_t self, intptr_t file, intptr_t joint) {
    Solidar *s = ObjectArgument(self);
    return s ? AttachProp(*s, StringArgument(file), StringArgument(joint)) : 0;
}

// Empties the place without moving the others, so their numbers stay valid; AttachProp later fills
// the lowest free place.
intptr_t DetachProp(intptr_t self, intptr_t place) {
    HeldProp *prop = PropArgument(self, place);
    if (!prop) return 0;
    *prop = HeldProp{};
    return 1;
}

intptr_t SetPropOffset(intptr_t self, intptr_t place, intptr_t x, intptr_t y, intptr_t z) {
    Vector3 offset;
    // A refused vector never reaches PropArgument, so the object is neither changed nor marked
    // dirty.
    HeldProp *prop = SaneVector(x, y, z, offset) ? PropArgument(self, place) : nullptr;
    if (!prop) return 0;
    prop->offset = offset;
    return 1;
}

intptr_t SetPropRotation(intptr_t self, intptr_t place, intptr_t x, intptr_t y, intptr_t z) {
    Vector3 degrees;
    HeldProp *prop = SaneVector(x, y, z, degrees) ? PropArgument(self, place) : nullptr;
    if (!prop) return 0;
    // Scripts give degrees, the prop keeps radians: 90 is stored as about 1.571. MaxPropValue
    // limits the degrees.
    prop->rotation = Vector3{ToRadians(degrees.x), ToRadians(degrees.y), ToRadians(degrees.z)};
    return 1;
}

intptr_t SetPropScale(intptr_t self, intptr_t place, intptr_t scaleSlot) {
    const float scale = ScriptFloatArgument(scaleSlot);
    // Written as "not greater than 0" so that a NaN is refused together with 0 and negative
    // scales.
    if (!(scale > 0) || !Sane(scale)) return 0;
    HeldProp *prop = PropArgument(self, place);
    if (!prop) return 0;
    prop->scale = scale;
    return 1;
}

}  // namespace

int32_t FindJoint(const Solidar &s, const char *name) {
    const int32_t joints = static_cast<int32_t>(s.jointNames.size());
    // An index into the names is a joint number only while both lists have the same length;
    // otherwise no joint is found.
    if (joints != s.model.jointCount) return -1;
    for (int32_t j = 0; j < joints; ++j)
        if (s.jointNames[j] == name) return j;
    // Reached only when no name matches exactly. With joints "hand" and "Hand", asking for "Hand"
    // gives the second, and "HAND" the first in joint order.
    const std::string lower = LowerAscii(name);
    for (int32_t j = 0; j < joints; ++j)
        if (LowerAscii(s.jointNames[j].c_str()) == lower) return j;
    return -1;
}

void RebindProps(Solidar &s) {
    for (HeldProp &prop : s.props) {
        if (!prop.prop) continue;
        prop.joint = FindJoint(s, prop.jointName.c_str());
        // The place is emptied, not closed up: the remaining props keep the numbers scripts hold.
        if (prop.joint < 0) prop = HeldProp{};
        s.dirty = 1;
    }
}

int32_t AttachProp(Solidar &s, const char *file, const char *jointName) {
    const int32_t joint = FindJoint(s, jointName);
    if (joint < 0) return 0;
    int32_t place = 0;
    while (place < MaxProps && s.props[place].prop) ++place;
    // Joint and place are settled before the file is loaded, so a refusal returns 0 without
    // touching the file.
    if (place == MaxProps) return 0;
    HeldProp held;
    held.prop = LoadPropModel(file);
    if (!held.prop) AbortGame(errorMessage);
    // Copying the name allocates; a shortage ends the game here instead of throwing out through
    // the script call.
    try {
        held.jointName = jointName;
    } catch (const std::bad_alloc &) {
        AbortGame(outOfMemoryMessage);
    }
    held.joint = joint;
    s.props[place] = std::move(held);
    s.dirty = 1;
    return place + 1;
}

void RegisterPropFunctions() {
    RegisterScriptFunction("Solidar::AttachProp^2", &AttachPropFunction);
    RegisterScriptFunction("Solidar::DetachProp^1", &DetachProp);
    RegisterScriptFunction("Solidar::SetPropOffset^4", &SetPropOffset);
    RegisterScriptFunction("Solidar::SetPropRotation^4", &SetPropRotation);
    RegisterScriptFunction("Solidar::SetPropScale^2", &SetPropScale);
}

}  // namespace solidar
