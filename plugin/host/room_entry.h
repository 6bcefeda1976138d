// What the plugin does when the engine enters a room.
#pragma once

namespace solidar {

// The first entry asks the engine for the screen, fixes the screen facts and makes the
// render targets; in camera mode every entry marks all 3-D characters dirty.
void EnterRoom();

}  // namespace solidar
