#include "script/animation_slots.h"

#include <new>

#include "state/engine.h"

namespace solidar {

std::unique_ptr<FrameSoundTable> NewSoundTable(int32_t frameCount) {
    std::unique_ptr<FrameSoundTable> table(new (std::nothrow) FrameSoundTable);
    if (!table) return nullptr;
    table->soundNumbers.reset(new (std::nothrow) int32_t[frameCount]());
    if (!table->soundNumbers) return nullptr;
    table->frameCount = frameCount;
    return table;
}

int AttachSoundTable(Solidar &s, int slot) {
    std::unique_ptr<FrameSoundTable> table = NewSoundTable(s.model.animations[slot].frameCount);
    if (!table) {
        s.model.DeleteAnimation(slot);
        if (slot == 0) s.frameSounds[0] = NewSoundTable(1);
        engine->AbortGame("Solidar - Not enough memory for the frame sounds.");
        return 0;
    }
    s.frameSounds[slot] = std::move(table);
    return 1;
}

int SetFrameSound(Solidar &s, int32_t slot, int32_t frame, int32_t sound) {
    FrameSoundTable *table = s.frameSounds[slot].get();
    if (!table || frame < 0 || frame >= table->frameCount) return 0;
    table->soundNumbers[frame] = sound;
    return 1;
}

int DeleteSlot(Solidar &s, int32_t slot) {
    s.model.DeleteAnimation(slot);
    s.frameSounds[slot].reset();
    if (slot == 0) s.frameSounds[0] = NewSoundTable(1);
    if (s.currentSlot == slot) s.currentSlot = 0;
    return 1;
}

void ClearAnimationSlots(Solidar &s) {
    for (auto &table : s.frameSounds) table.reset();
    s.frameSounds[0] = NewSoundTable(1);
    s.currentSlot = 0;
}

}  // namespace solidar
