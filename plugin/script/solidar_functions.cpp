#include "script/solidar_functions.h"

#include <cstdio>
#include <new>
#include <string>

#include "ags/script_abi.h"
#include "math/angles.h"
#include "model/base_orientation.h"
#include "model/clip_table.h"
#include "script/animation_slots.h"
#include "script/solidar_saving.h"
#include "state/abort_game.h"
#include "state/engine.h"
#include "state/global_settings.h"
#include "state/screen.h"
#include "state/solidar_table.h"

namespace solidar {

// The live object a script handle designates, or null (a handle restored from a saved
// game designates the shared callback object, which is no Solidar).
Solidar *ObjectArgument(intptr_t handle) {
    // Once Delete has emptied the table entry, the same handle gives null here, and the callers
    // turn that into a result of 0.
    const int index = FindSolidar(reinterpret_cast<const void *>(handle));
    return index < 0 ? nullptr : solidarTable[index].get();
}

// A null string from the script becomes an empty one, so the loaders receive a real pointer.
const char *StringArgument(intptr_t slot) {
    const char *text = reinterpret_cast<const char *>(slot);
    return text ? text : "";
}

namespace {

constexpr int32_t BlockingStyleBlock = 919;  // the script enumeration's eBlock

// int32 a + b with wrap-around instead of overflow.
int32_t WrappingAdd(int32_t a, int32_t b) {
    // Unsigned arithmetic wraps where signed overflow would be undefined. ExtraView(-2147483648)
    // thus stores 2147483647, and the + 1 in Animate leads back to -2147483648.
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// The script's angles (radians) that SetOrientation turned into the model's orientation.
Vector3 UserAngles(const G3DObject &model) {
    // The angles are worked back from the orientation and the model kind rather than kept
    // separately.
    return AnglesFromOrientation(model.modelKind, model.orientation);
}

// Expects radians; the script functions convert from degrees before they call it.
void SetUserAngles(Solidar &s, const Vector3 &angles) {
    s.model.SetOrientation(angles.x, angles.y, angles.z);
    s.dirty = 1;
}

bool ValidExtraAnimation(int32_t n) { return n >= 0 && n < ExtraAnimationCount; }

// Whether a view's slot holds an animation already (a view outside the table is left to the
// loader to refuse).
bool DefaultSlotTaken(const Solidar &s, int32_t view) {
    return view >= 1 && view <= MaxAnimationSlot && s.frameSounds[view];
}

// The slot of extra animation n; the game ends, naming function, when there is none.
int32_t ExtraSlotOrAbort(const char *function, int32_t n) {
    if (!ValidExtraAnimation(n)) {
        char message[128];
        std::snprintf(message, sizeof message, "%s - Animation number must be between 0 and 49", function);
        AbortGame(message);
    }
    return 4 + n;
}

bool ValidSlot(int32_t slot) { return slot >= 0 && slot <= MaxAnimationSlot; }

intptr_t Create(intptr_t charidSlot) {
    const int32_t charid = ScriptIntArgument(charidSlot);
    // The engine ends the game when asked for a character it does not have.
    if (charid < 0 || charid >= SolidarTableSize || charid >= engine->GetNumCharacters()) return 0;
    Solidar *object = solidarTable[charid].get();
    if (!object) {
        std::unique_ptr<Solidar> s(new (std::nothrow) Solidar);
        if (!s) return 0;
        // Every engine call that takes the character relies on it being there.
        s->agsChar = engine->GetCharacter(charid);
        if (!s->agsChar) return 0;
        s->frameSounds[0] = NewSoundTable(1);
        if (!s->frameSounds[0]) return 0;
        s->spriteSlot = orphanedSprites[charid];
        orphanedSprites[charid] = 0;
        object = s.get();
        solidarTable[charid] = std::move(s);
    }
    return ScriptHandle(object);
}

intptr_t GetAgsChar(intptr_t self) {
    Solidar *s = ObjectArgument(self);
    return s ? reinterpret_cast<intptr_t>(s->agsChar) : 0;
}

intptr_t SetOrientation(intptr_t self, intptr_t x, intptr_t y, intptr_t z) {
    Solidar *s = ObjectArgument(self);
    if (!s) return 0;
    // All three angles are replaced together, converted from the script's degrees.
    SetUserAngles(*s, Vector3{ToRadians(ScriptFloatArgument(x)), ToRadians(ScriptFloatArgument(y)),
                              ToRadians(ScriptFloatArgument(z))});
    return 1;
}

// One user angle in degrees, Axis being x, y or z.
template <float Vector3::*Axis>
intptr_t GetOrientation(intptr_t self) {
    // Each axis gets its own function through the member pointer: GetOrientation<&Vector3::y>
    // reads the y angle.
    Solidar *s = ObjectArgument(self);
    return s ? ScriptFloatResult(ToDegrees(UserAngles(s->model).*Axis)) : 0;
}

// Sets one user angle, keeping the other two.
template <float Vector3::*Axis>
intptr_t SetOrientationAxis(intptr_t self, intptr_t value) {
    Solidar *s = ObjectArgument(self);
    if (!s) return 0;
    // The model takes its orientation from all three angles at once, so the other two are read
    // back first and passed on again.
    Vector3 angles = UserAngles(s->model);
    angles.*Axis = ToRadians(ScriptFloatArgument(value));
    SetUserAngles(*s, angles);
    return 1;
}

intptr_t GetScale(intptr_t self) {
    Solidar *s = ObjectArgument(self);
    return s ? ScriptFloatResult(s->model.scale) : 0;
}

intptr_t SetScale(intptr_t self, intptr_t valueSlot) {
    Solidar *s = ObjectArgument(self);
    const float value = ScriptFloatArgument(valueSlot);
    // Written as "not above 0" so that a NaN is refused like 0 and negative values; the old scale
    // then stays.
    if (!s || !(value > 0)) return 0;
    s->model.scale = value;
    s->dirty = 1;
    return 1;
}

intptr_t FaceLocation3(intptr_t self, intptr_t x, intptr_t y, intptr_t blocking) {
    Solidar *s = ObjectArgument(self);
    if (!s || !GlobalSettings.cameraMode) return 0;
    if (faceLocationFunction) {
        faceLocationFunction(s->agsChar, ScriptIntArgument(x), ScriptIntArgument(y),
                             ScriptIntArgument(blocking));
        // A blocking turn runs the game loop, whose scripts may have deleted the object.
        if (ObjectArgument(self) != s) return 0;
    }
    s->faceTargetX = ScriptIntArgument(x);
    s->faceTargetY = ScriptIntArgument(y);
    s->facePending = 1;
    // After the engine's call: the loop steps of a blocking turn are over by now, and the
    // model followed them.
    s->motion.facing = 1;
    s->motion.faceFromX = s->agsChar->x;
    s->motion.faceFromY = s->agsChar->y;
    s->dirty = 1;
    return 1;
}

// The form without a blocking argument blocks.
intptr_t FaceLocation2(intptr_t self, intptr_t x, intptr_t y) {
    return FaceLocation3(self, x, y, BlockingStyleBlock);
}

intptr_t GetInterpolation(intptr_t self) {
    Solidar *s = ObjectArgument(self);
    // Returns the masked bit itself: nonzero means on, and 0 means off or no object.
    return s ? (s->flags & InterpolationFlag) : 0;
}

intptr_t SetInterpolation(intptr_t self, intptr_t value) {
    Solidar *s = ObjectArgument(self);
    if (!s) return 0;
    // Only the low byte decides, so 256 switches interpolation off.
    if (static_cast<uint8_t>(value) != 0) {
        s->flags |= InterpolationFlag;
    } else {
        // The complement is computed as an int and cut back to a byte; the other flags keep their
        // values.
        s->flags &= static_cast<uint8_t>(~InterpolationFlag);
    }
    return 1;
}

intptr_t ExtraView(intptr_t self, intptr_t viewNumber) {
    Solidar *s = ObjectArgument(self);
    if (!s) return 0;
    // Kept counting from 0, while the engine's view functions count from 1: ExtraView(5) stores 4,
    // and Animate locks view 5.
    s->extraView = WrappingAdd(ScriptIntArgument(viewNumber), -1);
    return 1;
}

intptr_t Animate(intptr_t self, intptr_t nSlot) {
    Solidar *s = ObjectArgument(self);
    if (!s) return 0;
    const int32_t slot = ExtraSlotOrAbort("Animate", ScriptIntArgument(nSlot));
    if (!s->frameSounds[slot]) return 0;
    // Without ExtraView, or with a view the game lacks, the engine would end the game.
    if (!GameHasView(s->extraView)) return 0;
    s->currentSlot = slot;
    // The next frame update starts it at frame 0, even when the previous animation had run
    // past its end.
    s->extraAnimation = ExtraStarting;
    if (lockViewFunction) lockViewFunction(s->agsChar, WrappingAdd(s->extraView, 1));
    return 1;
}

intptr_t LoadModel(intptr_t self, intptr_t filename) {
    Solidar *s = ObjectArgument(self);
    if (!s) return 0;
    LoadObjectModel(*s, StringArgument(filename));
    return 1;
}

intptr_t LoadDefaultAnimation(intptr_t self, intptr_t viewSlot, intptr_t startFrame,
                              intptr_t endFrame, intptr_t filename) {
    Solidar *s = ObjectArgument(self);
    if (!s) return 0;
    const int32_t view = ScriptIntArgument(viewSlot);
    if (DefaultSlotTaken(*s, view)) return 0;
    LoadObjectAnimation(*s, view, ScriptIntArgument(startFrame), ScriptIntArgument(endFrame), StringArgument(filename));
    return 1;
}

intptr_t LoadExtraAnimation(intptr_t self, intptr_t nSlot, intptr_t startFrame, intptr_t endFrame,
                            intptr_t filename) {
    Solidar *s = ObjectArgument(self);
    if (!s) return 0;
    const int32_t slot = ExtraSlotOrAbort("LoadExtraAnimation", ScriptIntArgument(nSlot));
    if (s->frameSounds[slot]) return 0;
    LoadObjectAnimation(*s, slot, ScriptIntArgument(startFrame), ScriptIntArgument(endFrame), StringArgument(filename));
    return 1;
}

// The frames of the named clip of file, or the game ends saying why: the file cannot be
// read, or it has no such clip (the message lists the ones it has).
Clip ClipOrAbort(const char *function, const char *name, const char *file) {
    char message[256];
    try {
        std::vector<Clip> clips;
        if (!ReadFileClips(file, clips)) AbortGame(errorMessage);
        if (const Clip *clip = FindClip(clips, name)) return *clip;
        std::snprintf(message, sizeof message, "%s - No clip named \"%s\" in %s; its clips: %s", function, name, file,
                      ClipNames(clips).c_str());
    } catch (const std::bad_alloc &) {
        AbortGame(outOfMemoryMessage);
    }
    AbortGame(message);
}

intptr_t LoadDefaultClip(intptr_t self, intptr_t viewSlot, intptr_t clipName, intptr_t filename) {
    Solidar *s = ObjectArgument(self);
    if (!s) return 0;
    const int32_t view = ScriptIntArgument(viewSlot);
    if (DefaultSlotTaken(*s, view)) return 0;
    const char *file = StringArgument(filename);
    const Clip clip = ClipOrAbort("LoadDefaultClip", StringArgument(clipName), file);
    LoadObjectAnimation(*s, view, clip.first, clip.last, file);
    return 1;
}

intptr_t LoadExtraClip(intptr_t self, intptr_t nSlot, intptr_t clipName, intptr_t filename) {
    Solidar *s = ObjectArgument(self);
    if (!s) return 0;
    const int32_t slot = ExtraSlotOrAbort("LoadExtraClip", ScriptIntArgument(nSlot));
    if (s->frameSounds[slot]) return 0;
    const char *file = StringArgument(filename);
    const Clip clip = ClipOrAbort("LoadExtraClip", StringArgument(clipName), file);
    LoadObjectAnimation(*s, slot, clip.first, clip.last, file);
    return 1;
}

intptr_t DeleteDefaultAnimation(intptr_t self, intptr_t viewSlot) {
    Solidar *s = ObjectArgument(self);
    const int32_t view = ScriptIntArgument(viewSlot);
    // The order matters: the object and the range are tested before frameSounds is indexed. The
    // view is a slot number as it stands, without the offset of 4.
    if (!s || !ValidSlot(view) || !s->frameSounds[view]) return 0;
    return DeleteSlot(*s, view);
}

intptr_t DeleteExtraAnimation(intptr_t self, intptr_t nSlot) {
    Solidar *s = ObjectArgument(self);
    const int32_t n = ScriptIntArgument(nSlot);
    if (!s || !ValidExtraAnimation(n) || !s->frameSounds[4 + n]) return 0;
    // Extra animation 2, for example, unloads slot 6.
    return DeleteSlot(*s, 4 + n);
}

intptr_t DefaultSound(intptr_t self, intptr_t viewSlot, intptr_t frame, intptr_t sound) {
    Solidar *s = ObjectArgument(self);
    const int32_t view = ScriptIntArgument(viewSlot);
    if (!s || !ValidSlot(view)) return 0;
    // Only the slot is tested here; SetFrameSound judges the frame and returns 0 for one outside
    // the table.
    return SetFrameSound(*s, view, ScriptIntArgument(frame), ScriptIntArgument(sound));
}

intptr_t ExtraSound(intptr_t self, intptr_t nSlot, intptr_t frame, intptr_t sound) {
    Solidar *s = ObjectArgument(self);
    const int32_t n = ScriptIntArgument(nSlot);
    if (!s || !ValidExtraAnimation(n)) return 0;
    return SetFrameSound(*s, 4 + n, ScriptIntArgument(frame), ScriptIntArgument(sound));
}

intptr_t Delete(intptr_t self) {
    const int index = FindSolidar(reinterpret_cast<const void *>(self));
    if (index < 0) return 0;
    // The view frames keep showing this sprite until a new object replaces it.
    orphanedSprites[index] = solidarTable[index]->spriteSlot;
    solidarTable[index].reset();  // the model and its props go now; the handle waits for the engine
    return 1;
}

}  // namespace

intptr_t ScriptHandle(Solidar *object) {
    if (!object) return 0;
    if (!object->handle) {
        object->handle = new (std::nothrow) SolidarHandle{object};
        if (!object->handle) return 0;
    }
    // The script gets a handle the engine knows, also after it dropped the last one.
    if (!object->handle->held) {
        engine->RegisterManagedObject(object->handle, SolidarObjectCallbacks());
        object->handle->held = 1;
    }
    return reinterpret_cast<intptr_t>(object->handle);
}

// FaceLocation is registered twice, and the number after ^ tells the two forms apart. That number
// leaves out the object handle; Create has none, so its single parameter is the character number.
void RegisterSolidarFunctions() {
    AddSolidarReaders();
    RegisterScriptFunction("Solidar::Create^1", &Create);
    RegisterScriptFunction("Solidar::get_agsChar", &GetAgsChar);
    RegisterScriptFunction("Solidar::SetOrientation^3", &SetOrientation);
    RegisterScriptFunction("Solidar::get_OrientationX", &GetOrientation<&Vector3::x>);
    RegisterScriptFunction("Solidar::set_OrientationX", &SetOrientationAxis<&Vector3::x>);
    RegisterScriptFunction("Solidar::get_OrientationY", &GetOrientation<&Vector3::y>);
    RegisterScriptFunction("Solidar::set_OrientationY", &SetOrientationAxis<&Vector3::y>);
    RegisterScriptFunction("Solidar::get_OrientationZ", &GetOrientation<&Vector3::z>);
    RegisterScriptFunction("Solidar::set_OrientationZ", &SetOrientationAxis<&Vector3::z>);
    RegisterScriptFunction("Solidar::get_Scale", &GetScale);
    RegisterScriptFunction("Solidar::set_Scale", &SetScale);
    RegisterScriptFunction("Solidar::FaceLocation^2", &FaceLocation2);
    RegisterScriptFunction("Solidar::FaceLocation^3", &FaceLocation3);
    RegisterScriptFunction("Solidar::get_Interpolation", &GetInterpolation);
    RegisterScriptFunction("Solidar::set_Interpolation", &SetInterpolation);
    RegisterScriptFunction("Solidar::ExtraView^1", &ExtraView);
    RegisterScriptFunction("Solidar::Animate^1", &Animate);
    RegisterScriptFunction("Solidar::LoadModel^1", &LoadModel);
    RegisterScriptFunction("Solidar::LoadDefaultAnimation^4", &LoadDefaultAnimation);
    RegisterScriptFunction("Solidar::LoadExtraAnimation^4", &LoadExtraAnimation);
    RegisterScriptFunction("Solidar::DeleteDefaultAnimation^1", &DeleteDefaultAnimation);
    RegisterScriptFunction("Solidar::DeleteExtraAnimation^1", &DeleteExtraAnimation);
    RegisterScriptFunction("Solidar::DefaultSound^3", &DefaultSound);
    RegisterScriptFunction("Solidar::ExtraSound^3", &ExtraSound);
    RegisterScriptFunction("Solidar::Delete", &Delete);
}

void RegisterClipFunctions() {
    RegisterScriptFunction("Solidar::LoadDefaultClip^3", &LoadDefaultClip);
    RegisterScriptFunction("Solidar::LoadExtraClip^3", &LoadExtraClip);
}

}  // namespace solidar
