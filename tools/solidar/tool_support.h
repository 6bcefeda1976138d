// Small helpers the commands share.
#pragma once

// The whole of text as a number within [least, most].
bool ParseNumber(const char *text, double least, double most, double *out);
// The whole of text as a whole number within [least, most].
bool ParseWholeNumber(const char *text, int least, int most, int *out);
