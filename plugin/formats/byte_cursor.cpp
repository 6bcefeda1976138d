/*
 * Loads a file into memory in chunks up to a byte limit; a longer file is cut there and still
 * counts as success.
 */
#include "formats/byte_cursor.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "formats/regular_file.h"

namespace solidar {

bool ReadFileBytes(const char *path, size_t maxBytes, std::vector<uint8_t> &bytes) {
    std::FILE *file = OpenRegularFile(path, "rb");
    if (file == nullptr) return false;
    bytes.clear();
    struct stat status;
    if (fstat(fileno(file), &status) == 0 && status.st_size > 0)
        bytes.reserve(std::min(static_cast<size_t>(status.st_size), maxBytes));
    // Reading decides the size, not the file system: some regular files report none.
    uint8_t chunk[65536];
    size_t got;
    // A limit of 100000 gives requests of at most 65536 and then 34464 bytes.
    while (bytes.size() < maxBytes &&
           (got = std::fread(chunk, 1, std::min(sizeof chunk, maxBytes - bytes.size()), file)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    // After a read error bytes keeps what had arrived, so only the result tells it is incomplete.
    const bool ok = std::ferror(file) == 0;
    std::fclose(file);
    return ok;
}

}  // namespace solidar
