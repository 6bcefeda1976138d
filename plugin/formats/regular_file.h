// Files a game names: only regular files are opened, so that a directory, a FIFO or a
// device given as a model, animation, map or texture can neither hang the game in open nor
// feed a reader without end.
#pragma once

#include <cstdio>

namespace solidar {

// The regular file at path opened with mode ("r" or "rb"), or null when it cannot be
// opened or is anything else. Never blocks on a FIFO.
std::FILE *OpenRegularFile(const char *path, const char *mode);

}  // namespace solidar
