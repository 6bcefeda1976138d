/*
 * Parses numeric command-line text, leaving the output untouched on failure, and turns errors into
 * stderr messages plus an exit code the caller can return.
 */
#include "solidar/tool_support.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "model/names.h"

bool ParseNumber(const char *text, double least, double most, double *out) {
    char *end = nullptr;
    // strtod sets errno on a range error but never clears it, so a stale value would reject good
    // input.
    errno = 0;
    double value = std::strtod(text, &end);
    // Refuses empty text and trailing characters such as "12x"; NaN needs isfinite because it
    // passes both range comparisons.
    if (end == text || *end != 0 || errno != 0 || !std::isfinite(value) || value < least || value > most) return false;
    *out = value;
    return true;
}

bool ParseWholeNumber(const char *text, int least, int most, int *out) {
    double value = 0;
    // "1e2" gives 100 and "2.5" fails; the int bounds keep the cast in range.
    if (!ParseNumber(text, least, most, &value) || value != std::floor(value)) return false;
    *out = static_cast<int>(value);
    return true;
}

int Fail(const std::string &what) {
    std::fprintf(stderr, "solidar: %s\n", what.c_str());
    return 1;
}

int UsageError(const std::string &what, const char *usage) {
    std::fprintf(stderr, "solidar: %s\n", what.c_str());
    std::fputs(usage, stderr);
    return 2;
}

int UnknownArgument(const std::string &arg, const char *usage) {
    // A negative number such as "-5" is also reported as an option.
    return UsageError((!arg.empty() && arg[0] == '-' ? "unknown option " : "unexpected argument ") + arg, usage);
}

bool IsModelFile(const std::string &path) {
    return solidar::HasExtension(path.c_str(), ".ms3d") || solidar::HasExtension(path.c_str(), ".emd");
}

std::string NotAModel(const std::string &path) {
    return path + ": not a model Solidar reads: convert it with solidar import";
}
