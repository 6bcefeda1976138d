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

void StartAllegroForFiles() {
    install_allegro(SYSTEM_NONE, &errno, atexit);
    set_color_depth(32);
    register_png_file_type();
    jpgalleg_init();
}

bool ParseNumber(const char *text, double least, double most, double *out) {
    char *end = nullptr;
    errno = 0;
    double value = std::strtod(text, &end);
    if (end == text || *end != 0 || errno != 0 || !std::isfinite(value) || value < least || value > most) return false;
    *out = value;
    return true;
}

bool EndsWithNoCase(const std::string &text, const char *suffix) {
    size_t n = std::strlen(suffix);
    if (text.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - n + i])) != suffix[i]) return false;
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
