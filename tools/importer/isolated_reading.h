// The import's first stage: assimp reads the source file in a child process held to a time
// and a memory limit, so that an assertion, a crash or an endless loop inside the library
// ends that process, not the import. The child hands the scene back through a pipe in
// assimp's own binary form, with what that form leaves out (the scene's metadata, the names
// of embedded textures), framed so that the parent takes only a whole answer, and rebuilds
// the scene from it.
#pragma once

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <string>

namespace solidar_importer {

struct ReadLimits {
    int seconds = 60;     // wall-clock time the reading may take
    int megabytes = 4096;  // memory it may use, the scene handed back included
};

// The start of every message for a reading the child did not finish.
extern const char *const ReaderFailed;  // "the model reader failed on this file: "

// false with the reason when path is not a regular file that can be opened for reading.
// Opens without blocking, so that a FIFO is refused at once.
bool CheckSourceFile(const std::string &path, std::string *error);

// false with the reason when output names the same file as input (by device and inode,
// so also through symbolic and hard links). A missing output is never the input.
bool CheckOutputIsNotInput(const std::string &input, const std::string &output, std::string *error);

// The scene ReadScene (scene_reading.h) makes of path, read in a child process within
// limits and owned by importer; null with the reason in error: the file is not a regular
// file, assimp's own reason, or ReaderFailed followed by what ended the child ("crashed
// with signal 11 (Segmentation fault)", "took more than 60 s", "needed more than 4096 MB").
const aiScene *ReadSceneIsolated(Assimp::Importer &importer, const std::string &path, const ReadLimits &limits,
                                 std::string *error);

}  // namespace solidar_importer
