// Files a game names: only regular files are opened, so that a directory, a FIFO or a
// device given as a model, animation, map or texture can neither hang the game in open nor
// feed a reader without end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace solidar {

// The regular file at path opened with mode ("r" or "rb"), or null when it cannot be
// opened or is anything else. Never blocks on a FIFO.
std::FILE *OpenRegularFile(const char *path, const char *mode);

// What tells one file from another, and from itself before a change: the same identity
// means the same bytes as far as the file system can say.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t file = 0;  // 0 where the file system numbers no files
    int64_t size = 0;
    int64_t changed = 0;  // time of the last change, in the system's own units
    bool operator==(const FileIdentity &o) const {
        return device == o.device && file == o.file && size == o.size && changed == o.changed;
    }
};

// The identity of the regular file at path; false for anything OpenRegularFile refuses.
bool RegularFileIdentity(const char *path, FileIdentity &identity);

// A file to read size bytes from as from a file on disk (not a copy where the system can
// read memory as a file), or null; fclose releases it.
std::FILE *OpenBytesAsFile(const uint8_t *bytes, size_t size);

}  // namespace solidar
