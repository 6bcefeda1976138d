// The regular-file checks of the Windows build, run under Wine: a game's model, animation,
// map or texture path that names a device, a folder or the device namespace is refused
// before anything reads from it, and a regular file opens under every spelling of its path.
// A plain program (the Windows build has no GoogleTest): it prints each case that fails and
// exits 1.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "formats/regular_file.h"

using solidar::OpenBytesAsFile;
using solidar::OpenRegularFile;

namespace {

int failures = 0;

void Expect(bool ok, const std::string &what) {
    if (!ok) {
        std::printf("FAILED: %s\n", what.c_str());
        ++failures;
    }
}

int TemporaryFiles(const std::string &folder) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "sld*.tmp").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return 0;
    int count = 1;
    while (FindNextFileA(search, &found)) ++count;
    FindClose(search);
    return count;
}

std::string ReadAll(std::FILE *file) {
    std::string text;
    char chunk[256];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, got);
    return text;
}

}  // namespace

int main() {
    char folder[MAX_PATH + 1];
    GetTempPathA(sizeof folder, folder);
    const std::string root = std::string(folder) + "solidar-files-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(root.c_str(), nullptr);
    CreateDirectoryA((root + "\\folder.ms3d").c_str(), nullptr);
    const std::string file = root + "\\hero.ms3d";
    std::FILE *out = std::fopen(file.c_str(), "wb");
    std::fputs("MS3D000000\r\n", out);
    std::fclose(out);
    // A name in UTF-8, as a Unicode game passes it: "héros.ms3d".
    const std::string utf8 = root + "\\h\xC3\xA9ros.ms3d";
    const std::wstring wide = std::wstring(root.begin(), root.end()) + L"\\h\u00E9ros.ms3d";
    HANDLE unicode = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    WriteFile(unicode, "MS3D", 4, &written, nullptr);
    CloseHandle(unicode);

    const std::vector<std::string> refused = {
        "CON", "con", "NUL", "nul.ms3d", "CON.esq", "aux", "PRN.shd", "COM1", "com9.png", "LPT1.bmp",
        "CONIN$", "CONOUT$", root + "\\nul", root + "\\NUL .ms3d", root + "/con.ms3d",
        "\\\\.\\NUL", "\\\\.\\CON", "//./nul", "\\\\.\\pipe\\solidar", "\\\\?\\" + file, "\\??\\" + file,
        "\\\\.\\PhysicalDrive0", root, root + "\\", root + "\\folder.ms3d", root + "\\missing.ms3d", "",
    };
    for (const std::string &path : refused) {
        std::FILE *opened = OpenRegularFile(path.c_str(), "rb");
        Expect(opened == nullptr, "refuses \"" + path + "\"");
        if (opened) std::fclose(opened);
    }

    const struct {
        std::string path;
        const char *mode;
        std::string content;
    } opened[] = {
        {file, "rb", "MS3D000000\r\n"},
        {root + "/hero.ms3d", "rb", "MS3D000000\r\n"},
        {root + "\\.\\hero.ms3d", "rb", "MS3D000000\r\n"},
        // Text mode, as the cel-shading map is read: CR LF comes back as LF.
        {file, "r", "MS3D000000\n"},
        {utf8, "rb", "MS3D"},
    };
    for (const auto &c : opened) {
        std::FILE *handle = OpenRegularFile(c.path.c_str(), c.mode);
        Expect(handle != nullptr, "opens \"" + c.path + "\" (" + c.mode + ")");
        if (!handle) continue;
        Expect(ReadAll(handle) == c.content, "reads \"" + c.path + "\" whole (" + c.mode + ")");
        std::fclose(handle);
    }

    // Bytes read as a file, as embedded textures are checked; the file goes when closed.
    const unsigned char bytes[] = {0x89, 'P', 'N', 'G', 0, 1, 2, 3};
    const int temporaryBefore = TemporaryFiles(folder);
    std::FILE *memory = OpenBytesAsFile(bytes, sizeof bytes);
    Expect(memory != nullptr, "opens bytes as a file");
    if (memory) {
        Expect(ReadAll(memory) == std::string(reinterpret_cast<const char *>(bytes), sizeof bytes),
               "reads the bytes back");
        Expect(std::fseek(memory, 4, SEEK_SET) == 0 && std::fgetc(memory) == 0, "seeks in the bytes");
        std::fclose(memory);
    }
    Expect(TemporaryFiles(folder) == temporaryBefore, "leaves no temporary file behind");
    Expect(OpenBytesAsFile(bytes, 0) == nullptr, "refuses no bytes");

    DeleteFileA(file.c_str());
    DeleteFileW(wide.c_str());
    RemoveDirectoryA((root + "\\folder.ms3d").c_str());
    RemoveDirectoryA(root.c_str());
    std::printf("%s\n", failures == 0 ? "regular files: all cases passed" : "regular files: cases failed");
    return failures == 0 ? 0 : 1;
}
