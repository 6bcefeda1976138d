#include "script/animation_slots.h"

#include <new>
#include <string>

#include "script/prop_functions.h"
#include "state/abort_game.h"
#include "state/engine.h"
#include "state/screen.h"

namespace solidar {

std::unique_ptr<FrameSoundTable> NewSoundTable(int32_t frameCount) {
    std::unique_ptr<FrameSoundTable> table(new (std::nothrow) FrameSoundTable);
    if (!table) return nullptr;
    // The trailing () zeroes every entry, which makes each frame silent.
    table->soundNumbers.reset(new (std::nothrow) int32_t[frameCount]());
    if (!table->soundNumbers) return nullptr;
    table->frameCount = frameCount;
    return table;
}

// A table of frameCount silent frames for a script's load or delete, which cannot go on
// without it: a shortage ends the game.
std::unique_ptr<FrameSoundTable> SoundTableOrAbort(int32_t frameCount) {
    std::unique_ptr<FrameSoundTable> table = NewSoundTable(frameCount);
    if (!table) AbortGame(outOfMemoryMessage);
    return table;
}

namespace {

void AttachSoundTable(Solidar &s, int slot) {
    s.frameSounds[slot] = SoundTableOrAbort(s.model.animations[slot].frameCount);
}

// Keeps a file name the script gave, for saved games; a shortage ends the game.
void RememberFile(std::string &kept, const char *file) {
    try {
        kept = file;
    } catch (const std::bad_alloc &) {
        AbortGame(outOfMemoryMessage);
    }
}

}  // namespace

void LoadObjectModel(Solidar &s, const char *file) {
    engine->GetScreenDimensions(nullptr, nullptr, &colourDepth);
    if (colourDepth == 8) {
        AbortGame("Solidar - Game colour depth must be 16-bit or 32-bit.");
    }
    SetAllegroColourDepth(colourDepth);
    const bool replacing = s.model.modelKind != NoModel;
    ModelDescription description;
    if (!s.model.LoadModel(file, &description)) {
        AbortGame(errorMessage);
    }
    s.jointNames = std::move(description.jointNames);
    RebindProps(s);
    // A new model comes without the old one's animations: its sound tables go with them.
    // It starts as a new object's does: posed, given the loop's heading at once (the load
    // reset its orientation) and drawn at the next update; a turn of the old one is over.
    if (replacing) {
        ClearAnimationSlots(s);
        s.lastLoop = -1;
        s.lastFramePosition = -1.0f;
        s.motion.turning = 0;
        s.motion.facing = 0;
        s.dirty = 1;
    }
    RememberFile(s.modelFile, file);
    if (!SizeScratch(s)) AbortGame("Solidar - Not enough memory for the model's working arrays.");
}

void LoadObjectAnimation(Solidar &s, int32_t slot, int32_t startFrame, int32_t endFrame, const char *file) {
    if (!s.model.LoadAnimation(slot, startFrame, endFrame, file)) {
        AbortGame(errorMessage);
    }
    AttachSoundTable(s, slot);
    AnimationLoad &load = s.animationLoads[slot];
    RememberFile(load.file, file);
    load.startFrame = startFrame;
    load.endFrame = endFrame;
}

int SetFrameSound(Solidar &s, int32_t slot, int32_t frame, int32_t sound) {
    FrameSoundTable *table = s.frameSounds[slot].get();
    // With 10 frames, frame 9 is accepted and frame 10 returns 0, changing nothing.
    if (!table || frame < 0 || frame >= table->frameCount) return 0;
    table->soundNumbers[frame] = sound;
    return 1;
}

int DeleteSlot(Solidar &s, int32_t slot) {
    s.model.DeleteAnimation(slot);
    s.frameSounds[slot].reset();
    s.animationLoads[slot] = AnimationLoad{};
    if (slot == 0) s.frameSounds[0] = SoundTableOrAbort(1);
    if (s.currentSlot == slot) s.currentSlot = 0;
    return 1;
}

void ClearAnimationSlots(Solidar &s) {
    for (auto &table : s.frameSounds) table.reset();
    for (AnimationLoad &load : s.animationLoads) load = AnimationLoad{};
    s.frameSounds[0] = SoundTableOrAbort(1);
    s.currentSlot = 0;
}

}  // namespace solidar
