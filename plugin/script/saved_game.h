// Solidar's plugin data in saved games (formats/saved_game_format.h): the global settings
// and every 3-D character, written at the engine's save event and read back at its restore
// event, after the script's handles (solidar_saving.h).
#pragma once

#include <cstdint>

namespace solidar {

// Writes the plugin data through the engine's FWrite to the event's file handle.
void SaveGameData(int32_t handle);
// Reads it through FRead and replaces the settings and every object as a whole; a damaged
// record ends the game, and so does a model file that no longer loads.
void RestoreGameData(int32_t handle);
// After a restore (its last event, or the first frame after it): a saved game without
// Solidar's data leaves the objects as they were, but with the sprites the engine freed
// forgotten and every object drawn again.
void FinishRestore();

}  // namespace solidar
