// A Solidar object's animation slots together with their frame-sound tables: a slot plays
// only once it has a table, and the table follows the model's frame count.
#pragma once

#include <cstdint>
#include <memory>

#include "state/solidar_table.h"

namespace solidar {

// A table of frameCount silent frames, or null when memory is short.
std::unique_ptr<FrameSoundTable> NewSoundTable(int32_t frameCount);
// Gives slot its sound table after a successful load; 1, or 0 after ending the game (the
// slot then unloaded) when memory is short.
int AttachSoundTable(Solidar &s, int slot);
// Sets the sound of one frame of a slot with a table; 0 for a frame outside it.
int SetFrameSound(Solidar &s, int32_t slot, int32_t frame, int32_t sound);
// Unloads a slot and its table; slot 0 keeps a one-frame table, and a slot being played
// hands over to slot 0. Returns 1.
int DeleteSlot(Solidar &s, int32_t slot);
// Every table gone with the animations of a replaced model; slot 0 as a new object has it.
void ClearAnimationSlots(Solidar &s);

}  // namespace solidar
