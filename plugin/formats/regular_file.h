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

// What tells one regular file from another, and a file from itself once changed: its volume
// and its number there (0 where the file system numbers none), its size and the time it
// was last written (in the system's own units).
struct FileIdentity {
    uint64_t volume = 0;
    uint64_t number = 0;
    uint64_t size = 0;
    int64_t written = 0;
    bool operator==(const FileIdentity &o) const {
        return volume == o.volume && number == o.number && size == o.size && written == o.written;
    }
};

// The identity of the regular file at path; false for anything else (refused as
// OpenRegularFile refuses it) or a path that cannot be looked at.
bool IdentifyRegularFile(const char *path, FileIdentity &identity);

// A file to read size bytes from as from a file on disk (not a copy where the system can
// read memory as a file), or null; fclose releases it.
std::FILE *OpenBytesAsFile(const uint8_t *bytes, size_t size);

}  // namespace solidar
