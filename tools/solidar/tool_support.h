// Small helpers the commands share.
#pragma once

#include <string>

// Allegro without drivers at 32 bits, reading PNG and JPEG files, as the engine runs it.
void StartAllegroForFiles();

// The whole of text as a number within [least, most].
bool ParseNumber(const char *text, double least, double most, double *out);

// Whether text ends in suffix (given in lower case), without regard to case.
bool EndsWithNoCase(const std::string &text, const char *suffix);

// Makes the folder that path's file goes into when it is missing; false with the reason.
bool MakeParentFolder(const std::string &path, std::string *error);
