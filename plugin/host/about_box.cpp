/*
 * Shows the text in a modal box on Windows; elsewhere prints it and returns at once.
 */
#include "host/about_box.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cstdio>
#endif

namespace solidar {

#ifdef _WIN32
void ShowAboutBox(void *parentWindow, const char *text) {
    // Blocks until dismissed; a null parent gives a box without an owner.
    MessageBoxA(static_cast<HWND>(parentWindow), text, "About", MB_OK | MB_ICONINFORMATION);
}
#else
void ShowAboutBox(void *, const char *text) { std::fprintf(stderr, "About\n%s\n", text); }
#endif

}  // namespace solidar
