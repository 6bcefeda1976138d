/*
 * Gives game scripts two limits on model memory in megabytes, kept in the shared memoryBudget. One
 * getter and one setter template take the field as a compile-time parameter, so each registered
 * address is a plain function bound to one limit.
 */
#include "script/budget_functions.h"

#include <algorithm>

#include "ags/script_abi.h"
#include "model/memory_budget.h"
#include "state/engine.h"

namespace solidar {

namespace {

// A budget changes only what later loads may take: what is loaded stays.
template <int32_t MemoryBudget::*Budget>
intptr_t GetBudget(intptr_t) {
    return memoryBudget.*Budget;
}

template <int32_t MemoryBudget::*Budget>
intptr_t SetBudget(intptr_t, intptr_t megabytes) {
    // Clamped before it is stored and returned: a script's 0 or -5 becomes 1, and a number above
    // MaxBudgetMegabytes becomes that maximum.
    memoryBudget.*Budget = std::clamp<int32_t>(ScriptIntArgument(megabytes), 1, MaxBudgetMegabytes);
    return memoryBudget.*Budget;
}

}  // namespace

void RegisterBudgetFunctions() {
    RegisterScriptFunction("SolidarPlugin::get_ModelBudget", &GetBudget<&MemoryBudget::modelMegabytes>);
    RegisterScriptFunction("SolidarPlugin::set_ModelBudget", &SetBudget<&MemoryBudget::modelMegabytes>);
    RegisterScriptFunction("SolidarPlugin::get_MemoryBudget", &GetBudget<&MemoryBudget::memoryMegabytes>);
    RegisterScriptFunction("SolidarPlugin::set_MemoryBudget", &SetBudget<&MemoryBudget::memoryMegabytes>);
}

}  // namespace solidar
