// The editor's About box: the one window the plugin opens.
#pragma once

namespace solidar {

// A message box titled "About" over parentWindow (the editor's) with text; where there is
// no window system, text goes to standard error under the title.
void ShowAboutBox(void *parentWindow, const char *text);

}  // namespace solidar
