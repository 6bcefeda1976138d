// How the import reads a file with assimp: the post-processing of `assimp info`
// (triangulated, identical vertices joined, at most four weights a vertex, ...), with
// texture coordinates turned to start at the top as MilkShape's do.
#pragma once

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <string>

namespace solidar_importer {

// The scene, owned by importer; null with importer.GetErrorString() when it cannot be read.
const aiScene *ReadScene(Assimp::Importer &importer, const std::string &path);

}  // namespace solidar_importer
