// Small helpers the commands share.
#pragma once

#include <string>

// The whole of text as a number within [least, most].
bool ParseNumber(const char *text, double least, double most, double *out);
// The whole of text as a whole number within [least, most].
bool ParseWholeNumber(const char *text, int least, int most, int *out);
// Prints "solidar: what" on stderr; returns 1, the exit code of a failed command.
int Fail(const std::string &what);
