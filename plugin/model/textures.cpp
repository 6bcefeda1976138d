#include <allegro.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "model/model_build.h"

namespace solidar {

namespace {

// Allegro steps over a UTF-8 sequence by its lead byte alone, so a name whose last byte
// opens a sequence would be read past its terminator; the zero bytes behind every string
// handed to it keep such reads inside the buffer.
constexpr size_t GuardBytes = 8;

std::vector<char> GuardedCopy(const char *text, size_t size) {
    std::vector<char> copy(size + GuardBytes, 0);
    std::memcpy(copy.data(), text, std::min(size, std::strlen(text)));
    return copy;
}

}  // namespace

BITMAP *LoadModelTexture(const char *modelPath, const char *storedName, bool fileNameOnly,
                         std::string &resolved) {
    const size_t nameLength = std::strlen(storedName);
    std::vector<char> name = GuardedCopy(storedName, nameLength + 1);
    std::replace(name.begin(), name.end(), '\\', '/');  // names written on Windows
    const char *fileName = fileNameOnly ? get_filename(name.data()) : name.data();

    const size_t pathLength = std::strlen(modelPath);
    std::vector<char> folder = GuardedCopy(modelPath, pathLength + 1);
    const size_t size = pathLength + nameLength + 2;
    std::vector<char> full(size + GuardBytes, 0);
    replace_filename(full.data(), folder.data(), fileName, int(size));
    resolved = full.data();
    return load_bitmap(full.data(), nullptr);
}

}  // namespace solidar
