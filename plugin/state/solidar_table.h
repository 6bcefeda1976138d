// The Solidar script object: one engine character bound to one model, and the table of them.
#pragma once

#include <cstdint>
#include <memory>

#include "ags/agsplugin.h"
#include "model/g3d_object.h"

namespace solidar {

constexpr int SolidarTableSize = 300;  // index = engine character number
constexpr int ExtraAnimationCount = 50;

// Sounds to play when the frame update reaches a frame of one animation slot.
struct FrameSoundTable {
    int32_t frameCount = 0;  // endFrame - startFrame + 1 of the slot's load
    std::unique_ptr<int32_t[]> soundNumbers;  // frameCount entries, 0 = none
};

enum SolidarFlag : uint8_t { InterpolationFlag = 1 };

struct Solidar {
    AGSCharacter *agsChar = nullptr;
    G3DObject model;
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
    // Last rendered rectangle in room coordinates, outline included; until the first
    // render it contains no point, so picking passes the object by.
    int32_t screenLeft = 0;
    int32_t screenTop = 0;
    int32_t screenRight = -1;
    int32_t screenBottom = -1;
    int32_t blitOffsetX = 0;
    // The sprite holds a floor shadow of this pixel value, which picking passes by.
    uint8_t shadowShown = 0;
    int32_t shadowPixel = 0;
    int32_t pictureYOffset = 0;
    uint8_t dirty = 1;
    int32_t savedIdleTime = 0;
    uint8_t flags = 0;
};

extern std::unique_ptr<Solidar> solidarTable[SolidarTableSize];

// A deleted object's last sprite, still shown by the character's view frames; the next
// object made for that character takes it over, so its first render deletes it. 0 = none.
extern int32_t orphanedSprites[SolidarTableSize];

// The table entry holding obj, or -1 when obj is not a live Solidar object (a handle
// restored from a saved game designates the shared callback object instead).
int FindSolidar(const void *obj);

// Marks every 3-D character for redrawing at its next frame update.
void MarkAllDirty();

// Releases every object still in the table and every orphaned sprite (engine shutdown).
void DestroyAllSolidars();

}  // namespace solidar
