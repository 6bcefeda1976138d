/*
 * Lowers ASCII letters in a copy, whatever the locale, and compares path extensions through it.
 */
#include "model/names.h"

#include <cstring>

namespace solidar {

std::string LowerAscii(const char *text) {
    std::string lower(text);
    for (char &c : lower)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return lower;
}

bool HasExtension(const char *path, const char *extension) {
    const char *dot = std::strrchr(path, '.');
    // The dot is compared too: "a.PNG" matches ".png", not "png".
    return dot != nullptr && LowerAscii(dot) == extension;
}

}  // namespace solidar
