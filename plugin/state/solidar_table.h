// The Solidar script object: one engine character bound to one model, and the table of them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ags/agsplugin.h"
#include "model/g3d_object.h"
#include "model/pose_blend.h"
#include "render/floor_shadow.h"
#include "state/prop_models.h"

namespace solidar {

constexpr int SolidarTableSize = 300;  // index = engine character number
constexpr int ExtraAnimationCount = 50;

// Sounds to play when the frame update reaches a frame of one animation slot.
struct FrameSoundTable {
    int32_t frameCount = 0;  // endFrame - startFrame + 1 of the slot's load
    std::unique_ptr<int32_t[]> soundNumbers;  // frameCount entries, 0 = none
};

enum SolidarFlag : uint8_t { InterpolationFlag = 1 };

// The loops of one engine view and the frames of each, as the engine counts them. A game's
// views keep their shape while it runs, so each is asked for once.
struct ViewShape {
    int32_t view = -1;  // 0-based; -1 = not asked yet
    int32_t loopCount = 0;
    std::unique_ptr<int32_t[]> frameCounts;  // loopCount entries
};

// The views whose frames show the model: normal, talking, idle, thinking, extra.
constexpr int PatchedViewCount = 5;

// An extra animation started by Animate plays once, whatever view number shows it.
enum ExtraAnimationState : uint8_t { NoExtraAnimation, ExtraStarting, ExtraPlaying };

// Working arrays of the frame update, sized to the loaded model so that no frame allocates.
struct ModelScratch {
    ShadowScratch shadow;            // the full mesh's
    ShadowScratch simplifiedShadow;  // the simplified mesh's, when the model has one
    int32_t jointCount = 0;
    std::unique_ptr<JointPose[]> fadeFrom;  // the pose a cross-fade starts from
};

// Turning toward a heading over several frames, and cross-fading from one animation to the
// next (the global settings turnSpeed and animationBlend).
struct Motion {
    uint8_t turning = 0;
    float turnTarget = 0;  // heading (script angle y, radians) the model turns to
    // The last pose evaluated: its slot (-1 = none yet), frame and, mid-fade, weight.
    int32_t posedSlot = -1;
    float posedFrame = 0;
    float posedWeight = 1;
    uint8_t wasStanding = 0;
    uint8_t fading = 0;
    int32_t fadeFrame = 0;   // frames of the fade shown so far
    int32_t fadeLength = 0;  // frames the fade takes
    // A FaceLocation in force: while the engine turns the 2-D character toward the point,
    // its loop steps keep the model facing the point. Where the character stood, in room
    // coordinates; the point is the face target.
    uint8_t facing = 0;
    int32_t faceFromX = 0;
    int32_t faceFromY = 0;
};

struct Solidar;

// What the engine's script handle of an object designates: the object while it lives,
// the same handle each time the engine registers it again. A deleted object is freed at
// once and only this waits, designating nothing, until the engine drops the handle, so
// that no later handle takes an address a script still holds.
struct SolidarHandle {
    Solidar *object = nullptr;  // null once the object is gone
    uint8_t held = 0;           // the engine holds it
    SolidarHandle *nextDeleted = nullptr;
};

// A load exactly as the script asked for it, so that a restored game loads it again.
struct AnimationLoad {
    std::string file;  // empty = the slot holds no animation
    int32_t startFrame = 0;
    int32_t endFrame = 0;
};

// A model held on a joint of the object's model, placed with the joint and drawn with the
// model: at rest its origin stands at the joint's place moved by offset, in the model's
// axes, turned by rotation (as SetOrientation turns a model) and scaled by scale.
struct HeldProp {
    std::shared_ptr<PropModel> prop;  // null: the place is free
    std::string jointName;            // as the script gave it
    int32_t joint = -1;               // of the object's model
    Vector3 offset{0, 0, 0};
    Vector3 rotation{0, 0, 0};  // radians
    float scale = 1.0f;
};
constexpr int MaxProps = 8;

struct Solidar {
    AGSCharacter *agsChar = nullptr;
    G3DObject model;
    std::string modelFile;  // empty = no model loaded
    AnimationLoad animationLoads[AnimationSlotCount];
    // Screen pixel (the character's position scrolled and scaled by the engine) at which the
    // model was last placed in camera mode.
    int32_t lastX = -1;
    int32_t lastY = -1;
    int32_t faceTargetX = 0;
    int32_t faceTargetY = 0;
    uint8_t facePending = 0;
    int32_t lastView = -1;
    int32_t lastLoop = -1;
    int32_t extraView = -1;  // 0-based engine view for extra animations, -1 = none
    std::unique_ptr<FrameSoundTable> frameSounds[AnimationSlotCount];
    int32_t currentSlot = 0;
    float framePosition = 0.0f;
    float lastFramePosition = -1.0f;
    int32_t spriteSlot = 0;
    // The sprite was made by this object in this room and holds a picture: the next render
    // may redraw it in place. A restored, orphaned or earlier room's sprite is made anew.
    uint8_t spriteReusable = 0;
    // Last rendered picture, outline included, in screen pixels from the character's anchor:
    // the engine draws it there wherever the character stands. Until the first render it
    // contains no point, so picking passes the object by.
    int32_t pictureLeft = 0;
    int32_t pictureTop = 0;
    int32_t pictureRight = -1;
    int32_t pictureBottom = -1;
    int32_t blitOffsetX = 0;  // sprite column of the picture's left edge; its top is row 0
    // The height of the model's own part of the last picture (no shadow, no props), which
    // picks its level of detail; 0 before the first.
    int32_t modelHeight = 0;
    // The sprite holds a floor shadow of this pixel value, which picking passes by.
    uint8_t shadowShown = 0;
    int32_t shadowPixel = 0;
    ModelScratch scratch;
    Motion motion;
    int32_t pictureYOffset = 0;
    uint8_t dirty = 1;
    int32_t savedIdleTime = 0;
    uint8_t flags = 0;
    uint8_t extraAnimation = NoExtraAnimation;
    ViewShape viewShapes[PatchedViewCount];  // in the order above
    std::vector<std::string> jointNames;  // of the model (MS3D only), for props
    HeldProp props[MaxProps];
    SolidarHandle *handle = nullptr;  // owned while the engine does not hold it; null = none made

    Solidar() = default;
    Solidar(const Solidar &) = delete;
    Solidar &operator=(const Solidar &) = delete;
    // An object that goes frees its handle, or leaves it designating nothing while the
    // engine holds it.
    ~Solidar();
};

extern std::unique_ptr<Solidar> solidarTable[SolidarTableSize];

// A deleted object's last sprite, still shown by the character's view frames; the next
// object made for that character takes it over, so its first render deletes it. 0 = none.
extern int32_t orphanedSprites[SolidarTableSize];

// A saved game was restored since the last room entry: the real engine went on showing
// what it had drawn of a sprite redrawn in place after a restore, told of the change or
// not, so until a room entry every picture gets a sprite of its own.
extern uint8_t restoredInThisRoom;

// A restore under way: the engine restores the script's handles (each naming its
// character) before the plugin data that fills them, so the objects they designate are
// made first, empty, and wait here for that data.
extern std::unique_ptr<Solidar> restoredHandles[SolidarTableSize];
extern uint8_t restoreUnderWay;
extern uint8_t restoreDataApplied;  // the restore's plugin data has replaced the table

// Keeps a handle that designates nothing (its object gone, or a handle of an old saved
// game) until the engine drops it.
void KeepDeadHandle(SolidarHandle *handle);
// Frees the dead handle at address; false when it is none of them.
bool FreeDeleted(const void *address);

// The table entry whose object the script handle at address designates, or -1 when it
// designates no live object (a deleted one, or one of an old saved game).
int FindSolidar(const void *address);

// Sizes the object's scratch arrays to its model; 0 when memory is short (the arrays are
// then empty, and what needs them is left out).
int SizeScratch(Solidar &s);

// Marks every 3-D character for redrawing at its next frame update.
void MarkAllDirty();

// Releases every object still in the table, every handle and every orphaned sprite
// (engine shutdown).
void DestroyAllSolidars();

// A restored game replaces the table as a whole. The engine has freed every dynamic sprite
// before the restore: the numbers the old objects held are forgotten, never deleted.
void ReplaceAllSolidars(std::unique_ptr<Solidar> (&restored)[SolidarTableSize],
                        const int32_t (&restoredOrphans)[SolidarTableSize]);

}  // namespace solidar
