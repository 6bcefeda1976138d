// Ending the game from inside the plugin.
#pragma once

namespace solidar {

// Ends the game through the engine's AbortGame with message. The engine does not return
// from it; should one do so, the process ends here, so no caller ever goes on.
[[noreturn]] void AbortGame(const char *message);

// The message for an allocation made on behalf of a script that failed.
extern const char outOfMemoryMessage[];

}  // namespace solidar
