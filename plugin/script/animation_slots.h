// A Solidar object's model and animation slots together with their frame-sound tables: a
// slot plays only once it has a table, and the table follows the model's frame count. Each
// load is remembered as the script made it, for saved games.
#pragma once

#include <cstdint>
#include <memory>

#include "state/solidar_table.h"

namespace solidar {

// A table of frameCount silent frames, or null when memory is short.
std::unique_ptr<FrameSoundTable> NewSoundTable(int32_t frameCount);
// The same for a load, a delete or a restore, which cannot go on without it: a shortage
// ends the game.
std::unique_ptr<FrameSoundTable> SoundTableOrAbort(int32_t frameCount);
// The script's LoadModel: loads the file (a model held before goes with its animations),
// or ends the game with the loader's message.
void LoadObjectModel(Solidar &s, const char *file);
// Loads an animation into slot and gives it a silent sound table, or ends the game with
// the loader's message.
void LoadObjectAnimation(Solidar &s, int32_t slot, int32_t startFrame, int32_t endFrame, const char *file);
// Sets the sound of one frame of a slot with a table; 0 for a frame outside it.
int SetFrameSound(Solidar &s, int32_t slot, int32_t frame, int32_t sound);
// Unloads a slot and its table; slot 0 keeps a one-frame table, and a slot being played
// hands over to slot 0. Returns 1.
int DeleteSlot(Solidar &s, int32_t slot);
// Every table gone with the animations of a replaced model; slot 0 as a new object has it.
void ClearAnimationSlots(Solidar &s);

}  // namespace solidar
