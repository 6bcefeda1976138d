/*
 * Ends the game with a message through the engine; std::abort guarantees that control never
 * returns to the caller.
 */
#include "host/abort_game.h"

#include <cstdlib>

#include "host/plugin.h"

namespace solidar {

const char outOfMemoryMessage[] = "Solidar - Not enough memory.";

void AbortGame(const char *message) {
    engine->AbortGame(message);
    std::abort();
}

}  // namespace solidar
