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

// A file to read size bytes from as from a file on disk (not a copy where the system can
// read memory as a file), or null; fclose releases it.
std::FILE *OpenBytesAsFile(const uint8_t *bytes, size_t size);

}  // namespace solidar
