/*
 * Ends the game through the engine, with std::abort behind it to keep [[noreturn]] true.
 */
#include "state/abort_game.h"

#include <cstdlib>

#include "state/engine.h"

namespace solidar {

const char outOfMemoryMessage[] = "Solidar - Not enough memory.";

void AbortGame(const char *message) {
    engine->AbortGame(message);
    std::abort();
}

}  // namespace solidar
