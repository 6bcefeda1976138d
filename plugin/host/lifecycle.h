// Start-up, events and shutdown behind the exported entry points.
#pragma once

#include <cstdint>

#include "ags/agsplugin.h"

namespace solidar {

int EditorStartup(IAGSEditor *editorInterface);
void EditorShutdown();
void EditorProperties(void *parentWindow);
void EngineStartup(IAGSEngine *engineInterface);
intptr_t EngineOnEvent(int event, intptr_t data);
void EngineShutdown();

extern const char pluginName[];

}  // namespace solidar
