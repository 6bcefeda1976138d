/*
 * Turns command-line text into numbers within the caller's limits and reports failures on stderr;
 * a refused text leaves the caller's value untouched.
 */
#include "solidar/tool_support.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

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
    // Judged by value, not notation: "1e3" gives 1000, "2.5" is refused.
    if (!ParseNumber(text, least, most, &value) || value != std::floor(value)) return false;
    *out = static_cast<int>(value);
    return true;
}

int Fail(const std::string &what) {
    std::fprintf(stderr, "solidar: %s\n", what.c_str());
    return 1;
}
