// The editor's About box, as the editor opens it (AGS_EditorProperties with its window):
// a message box titled "About" over that window, with the information icon and the
// plugin's credits, which start with its name. A plain program run under Wine with a
// display (xvfb-run): about_box_test DLL. It prints each failed check and exits 1.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

using Properties = void (*)(void *parentWindow);
Properties properties = nullptr;
HWND owner = nullptr;

// The editor's thread: its window, and the call from it.
DWORD WINAPI OpenAbout(LPVOID) {
    owner = CreateWindowA("STATIC", "editor", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
    properties(owner);
    return 0;
}

int failures = 0;

// GetProcAddress gives every export one type; the entry points are plain C functions.
template <typename Function>
Function Entry(HMODULE module, const char *name) {
    return reinterpret_cast<Function>(reinterpret_cast<void *>(GetProcAddress(module, name)));
}

void Expect(bool ok, const std::string &what) {
    if (!ok) {
        std::printf("FAILED: %s\n", what.c_str());
        ++failures;
    }
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) return 2;
    HMODULE plugin = LoadLibraryA(argv[1]);
    if (!plugin) {
        std::printf("FAILED: LoadLibrary %s (error %lu)\n", argv[1], GetLastError());
        return 1;
    }
    properties = Entry<Properties>(plugin, "AGS_EditorProperties");
    const auto name = Entry<const char *(*)()>(plugin, "AGS_GetPluginName");
    if (!properties || !name) return 1;
    HANDLE thread = CreateThread(nullptr, 0, OpenAbout, nullptr, 0, nullptr);
    HWND box = nullptr;
    for (int tries = 0; tries < 400 && !box; ++tries) {
        Sleep(25);
        box = FindWindowA("#32770", "About");
    }
    Expect(box != nullptr, "a dialog titled \"About\" opens");
    if (box) {
        Expect(GetWindow(box, GW_OWNER) == owner, "the box is over the editor's window");
        std::string text;
        HICON icon = nullptr;
        for (HWND child = nullptr; (child = FindWindowExA(box, child, "Static", nullptr)) != nullptr;) {
            if ((GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
                icon = reinterpret_cast<HICON>(SendMessageA(child, STM_GETICON, 0, 0));
            } else {
                char line[1024] = "";
                GetWindowTextA(child, line, sizeof line);
                if (line[0] != '\0') text = line;
            }
        }
        Expect(icon != nullptr && icon == LoadIconA(nullptr, IDI_INFORMATION), "the box shows the information icon");
        Expect(text.rfind(std::string(name()) + "\n", 0) == 0, "the credits start with the plugin's name: " + text);
        PostMessageA(box, WM_COMMAND, IDOK, 0);
    }
    Expect(WaitForSingleObject(thread, 10000) == WAIT_OBJECT_0, "OK closes the box and the call returns");
    std::printf("%s\n", failures == 0 ? "about box: all checks passed" : "about box: checks failed");
    return failures == 0 ? 0 : 1;
}
