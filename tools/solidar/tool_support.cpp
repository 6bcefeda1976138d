#include "solidar/tool_support.h"

#include <allegro.h>
#include <jpgalleg.h>
#include <loadpng.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

bool ParseNumber(const char *text, double least, double most, double *out) {
    char *end = nullptr;
    errno = 0;
    double value = std::strtod(text, &end);
    if (end == text || *end != 0 || errno != 0 || !std::isfinite(value) || value < least || value > most) return false;
    *out = value;
    return true;
}

bool ParseWholeNumber(const char *text, int least, int most, int *out) {
    double value = 0;
    if (!ParseNumber(text, least, most, &value) || value != std::floor(value)) return false;
    *out = static_cast<int>(value);
    return true;
}

bool MakeParentFolder(const std::string &path, std::string *error) {
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::error_code code;
    if (folder.empty() || std::filesystem::is_directory(folder, code) || std::filesystem::create_directories(folder, code))
        return true;
    *error = folder.string() + ": " + code.message();
    return false;
}
