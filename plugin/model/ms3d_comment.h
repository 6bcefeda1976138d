// The model comment of an .ms3d file, read without loading the model (an animation file's
// clip table, for one).
#pragma once

#include <string>

namespace solidar {

// The comment ("" when the file has none); false with errorMessage filled when the file
// cannot be read or is damaged as far as its comments.
bool ReadMs3dComment(const char *path, std::string &comment);

}  // namespace solidar
