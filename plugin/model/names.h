// Names in model files and the files' own names compare without regard to ASCII case.
#pragma once

#include <string>

namespace solidar {

// text with A-Z lowered; every other byte as it is.
std::string LowerAscii(const char *text);
// True when the text from the last '.' of path is extension (given in lower case), in any
// letter case. A path without '.' has no extension.
bool HasExtension(const char *path, const char *extension);

}  // namespace solidar
