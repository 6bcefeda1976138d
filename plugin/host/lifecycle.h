// Start-up, events and shutdown behind the exported entry points.
#pragma once

#include "ags/agsplugin.h"

namespace solidar {

int EditorStartup(IAGSEditor *editorInterface);
void EditorShutdown();
void EditorProperties(void *parentWindow);
void EngineStartup(IAGSEngine *engineInterface);
int EngineOnEvent(int event, int data);
void EngineShutdown();

extern const char pluginName[];

}  // namespace solidar
