// The memory budgets of models for game scripts: SolidarPlugin.ModelBudget and
// SolidarPlugin.MemoryBudget, in megabytes.
#pragma once

namespace solidar {

// Registers their getters and setters, after every other function.
void RegisterBudgetFunctions();

}  // namespace solidar
