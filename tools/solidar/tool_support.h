// Small helpers the commands share.
#pragma once

#include <string>

// The whole of text as a number within [least, most].
bool ParseNumber(const char *text, double least, double most, double *out);
// The whole of text as a whole number within [least, most].
bool ParseWholeNumber(const char *text, int least, int most, int *out);
// Prints "solidar: what" on stderr; returns 1, the exit code of a failed command.
int Fail(const std::string &what);
// Prints "solidar: what" and the usage on stderr; returns 2, the exit code of a command
// given wrong arguments.
int UsageError(const std::string &what, const char *usage);
// UsageError naming arg: "unknown option --x", or "unexpected argument x".
int UnknownArgument(const std::string &arg, const char *usage);
// True for the model files the plugin reads (.ms3d, .emd).
bool IsModelFile(const std::string &path);
// "PATH: not a model Solidar reads: convert it with solidar import"
std::string NotAModel(const std::string &path);
