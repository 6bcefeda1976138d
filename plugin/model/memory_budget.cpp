/*
 * Compares the sizes a caller proposes with the two configured limits and puts the first one
 * exceeded into the error message; it reserves nothing and leaves the held count alone.
 */
#include "model/memory_budget.h"

#include <cmath>

#include "model/model_build.h"
#include "model/texture_cache.h"

namespace solidar {

MemoryBudget memoryBudget;
int64_t modelBytesHeld = 0;

int64_t BytesHeld() { return modelBytesHeld + CachedTextureBytes(); }

namespace {

// Rounded up to a tenth, so that a size just over a budget never reads as the budget.
double InMegabytes(int64_t bytes) { return std::ceil(double(bytes) * 10 / double(Megabyte)) / 10; }

}  // namespace

bool WithinBudgets(const char *operation, int64_t modelBytes, int64_t totalBytes, const char *path) {
    // Megabyte is 64-bit, so the product cannot overflow even at MaxBudgetMegabytes; a model of
    // exactly the budget passes.
    if (modelBytes > memoryBudget.modelMegabytes * Megabyte) {
        // One byte over 128 MB reads as 128.1 MB.
        SetErrorMessage("%s - Over the model budget of %d MB (SolidarPlugin.ModelBudget): the model would take %.1f MB: %s",
                        operation, memoryBudget.modelMegabytes, InMegabytes(modelBytes), path);
        return false;
    }
    // Reached only when the model itself fits, so a load over both budgets reports the model's.
    if (totalBytes > memoryBudget.memoryMegabytes * Megabyte) {
        SetErrorMessage("%s - Over the memory budget of %d MB (SolidarPlugin.MemoryBudget): the game's models would take %.1f MB: %s",
                        operation, memoryBudget.memoryMegabytes, InMegabytes(totalBytes), path);
        return false;
    }
    return true;
}

}  // namespace solidar
