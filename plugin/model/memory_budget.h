// How much memory models may take: one model with its textures and animations, and every
// model and texture of the game together. Loads are checked against both before their
// large arrays are made, so a file or a script cannot take a game's memory.
#pragma once

#include <cstdint>

namespace solidar {

constexpr int64_t Megabyte = int64_t(1) << 20;
// A hero with a 2048 x 2048 texture and an hour of 64-joint animation takes under 40 MB;
// the game as a whole stays well inside what the smallest machines running games give it.
constexpr int32_t DefaultModelBudgetMegabytes = 128;
constexpr int32_t DefaultMemoryBudgetMegabytes = 256;
constexpr int32_t MaxBudgetMegabytes = 1 << 20;

struct MemoryBudget {
    int32_t modelMegabytes = DefaultModelBudgetMegabytes;   // one model, textures, animations
    int32_t memoryMegabytes = DefaultMemoryBudgetMegabytes;  // every model and texture
};

extern MemoryBudget memoryBudget;
// The arrays of every model alive (mesh, skeleton, animation slots), textures apart.
extern int64_t modelBytesHeld;

// Everything the budgets count that is held now: models and the shared textures.
int64_t BytesHeld();

// Checks a load that would leave one model at modelBytes (its textures included) and the
// game at totalBytes; false with errorMessage naming the budget and the sizes otherwise.
// operation is the message's "G3DObject::..." prefix.
bool WithinBudgets(const char *operation, int64_t modelBytes, int64_t totalBytes, const char *path);

}  // namespace solidar
