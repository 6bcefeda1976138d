// Placeholder until the Solidar object lands.
#include "script/solidar_object.h"

namespace solidar {

std::unique_ptr<Solidar> solidarTable[SolidarTableSize];

int FindSolidar(const void *) { return -1; }
void MarkAllDirty() {}
void RegisterSolidarFunctions() {}
void DestroyAllSolidars() {}

}  // namespace solidar
