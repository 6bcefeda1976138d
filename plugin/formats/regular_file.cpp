#include "formats/regular_file.h"

#ifdef _WIN32
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cctype>
#include <cstring>
#include <string>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace solidar {

#ifdef _WIN32

namespace {

// "\\.\COM1", "\\?\C:\x", "\??\x" and their forward-slash spellings name devices and the
// object namespace, where any name may be a device.
bool IsDeviceNamespacePath(const char *path) {
    const auto slash = [](char c) { return c == '\\' || c == '/'; };
    if (std::strlen(path) < 4) return false;
    if (slash(path[0]) && slash(path[1]) && (path[2] == '.' || path[2] == '?') && slash(path[3])) return true;
    return slash(path[0]) && path[1] == '?' && path[2] == '?' && slash(path[3]);
}

// Windows opens CON, NUL, COM1... in every folder and with every extension ("nul.ms3d",
// "C:\game\con .txt") as devices.
bool IsDeviceName(const char *path) {
    const char *name = path;
    for (const char *c = path; *c != '\0'; ++c) {
        if (*c == '\\' || *c == '/' || *c == ':') name = c + 1;
    }
    size_t length = std::strcspn(name, ".");
    while (length > 0 && name[length - 1] == ' ') --length;
    std::string stem(name, length);
    for (char &c : stem) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    static const char *const devices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"};
    for (const char *device : devices) {
        if (stem == device) return true;
    }
    // COM0 to COM9 and LPT0 to LPT9, and with the superscript digits 1, 2 and 3 of the
    // Windows code pages.
    if (stem.size() != 4 || (stem.compare(0, 3, "COM") != 0 && stem.compare(0, 3, "LPT") != 0)) return false;
    const unsigned char digit = static_cast<unsigned char>(stem[3]);
    return std::isdigit(digit) || digit == 0xB9 || digit == 0xB2 || digit == 0xB3;
}

// Paths that are valid UTF-8 (every ASCII path among them) are opened as UTF-8, the text of
// Unicode games; any other as text of the system's code page.
HANDLE OpenForReading(const char *path) {
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    const int wideLength = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, nullptr, 0);
    if (wideLength <= 0)
        return CreateFileA(path, GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    std::wstring wide(static_cast<size_t>(wideLength), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, &wide[0], wideLength);
    return CreateFileW(wide.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

std::FILE *OpenRegularFile(const char *path, const char *mode) {
    if (IsDeviceNamespacePath(path) || IsDeviceName(path)) return nullptr;
    // Without backup semantics CreateFile refuses a folder; a device or pipe that got
    // through by another name is not a disk file.
    HANDLE handle = OpenForReading(path);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    BY_HANDLE_FILE_INFORMATION information;
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &information) ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        CloseHandle(handle);
        return nullptr;
    }
    // The descriptor's mode decides: "r" reads CR LF as LF, as text files on Windows are read.
    const int text = std::strchr(mode, 'b') ? _O_BINARY : _O_TEXT;
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | text);
    if (fd < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE *file = _fdopen(fd, mode);
    if (file == nullptr) _close(fd);
    return file;
}

bool RegularFileIdentity(const char *path, FileIdentity &identity) {
    if (IsDeviceNamespacePath(path) || IsDeviceName(path)) return false;
    HANDLE handle = OpenForReading(path);
    if (handle == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION information;
    const bool regular = GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &information) &&
                         (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    CloseHandle(handle);
    if (!regular) return false;
    const auto wide = [](DWORD high, DWORD low) { return (uint64_t(high) << 32) | low; };
    identity.device = information.dwVolumeSerialNumber;
    identity.file = wide(information.nFileIndexHigh, information.nFileIndexLow);
    identity.size = int64_t(wide(information.nFileSizeHigh, information.nFileSizeLow));
    identity.changed =
        int64_t(wide(information.ftLastWriteTime.dwHighDateTime, information.ftLastWriteTime.dwLowDateTime));
    return true;
}

// Windows has no fmemopen: a temporary file, deleted when closed.
std::FILE *OpenBytesAsFile(const uint8_t *bytes, size_t size) {
    if (size == 0) return nullptr;
    wchar_t folder[MAX_PATH + 1];
    wchar_t name[MAX_PATH + 1];
    const DWORD folderLength = GetTempPathW(MAX_PATH + 1, folder);
    if (folderLength == 0 || folderLength > MAX_PATH || GetTempFileNameW(folder, L"sld", 0, name) == 0) return nullptr;
    HANDLE handle = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        DeleteFileW(name);
        return nullptr;
    }
    while (size > 0) {
        const DWORD chunk = size > 0x10000000 ? 0x10000000 : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(handle, bytes, chunk, &written, nullptr) || written != chunk) {
            CloseHandle(handle);
            return nullptr;
        }
        bytes += chunk;
        size -= chunk;
    }
    const int fd = SetFilePointer(handle, 0, nullptr, FILE_BEGIN) == 0
                       ? _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY)
                       : -1;
    if (fd < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE *file = _fdopen(fd, "rb");
    if (file == nullptr) _close(fd);
    return file;
}

#else

std::FILE *OpenRegularFile(const char *path, const char *mode) {
    // Non-blocking, so that opening a FIFO returns at once and fstat can refuse it.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return nullptr;
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        return nullptr;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        return nullptr;
    }
    std::FILE *file = fdopen(fd, mode);
    if (file == nullptr) close(fd);
    return file;
}

bool RegularFileIdentity(const char *path, FileIdentity &identity) {
    struct stat status;
    if (stat(path, &status) != 0 || !S_ISREG(status.st_mode)) return false;
    identity.device = uint64_t(status.st_dev);
    identity.file = uint64_t(status.st_ino);
    identity.size = int64_t(status.st_size);
    identity.changed = int64_t(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    return true;
}

std::FILE *OpenBytesAsFile(const uint8_t *bytes, size_t size) {
    return size > 0 ? fmemopen(const_cast<uint8_t *>(bytes), size, "rb") : nullptr;
}

#endif

}  // namespace solidar
