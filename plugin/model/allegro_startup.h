// Allegro as the plugin runs it inside an engine: no system driver (the engine owns the
// screen, the keyboard and the timers), the engine's pixel formats, and the PNG and JPEG
// readers that textures need.
#pragma once

namespace solidar {

// Safe to call again: a later call changes nothing that the first one set up.
void StartAllegro();

}  // namespace solidar
