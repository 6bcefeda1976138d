// Named clips of an animation file. An .ms3d file keeps them in its model comment, which
// other MilkShape readers show as a comment and MilkShape keeps when it saves the file:
//
//   solidar clips 1
//   clip <first> <last> <name>
//
// one line each, ending in "\n" (or "\r\n"); <first> and <last> are the keyframe numbers to load
// (inclusive) and <name> the rest of the line after one space. Text before the first line
// is the user's own comment; other lines after it are for other readers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace solidar {

struct Clip {
    int32_t first = 0;
    int32_t last = 0;
    std::string name;
};

// The lines of a comment after the table's first line ("clip ..." and the lines for other
// readers), without their line ends; none when it holds no table.
std::vector<std::string> ClipTableLines(const std::string &comment);

// The clips of a comment, in their order; none when it holds no table. Lines that are not
// a clip (bad numbers, first after last, an empty name) are left out.
std::vector<Clip> ParseClipTable(const std::string &comment);

// The clip of that name, case first compared exactly, then without regard to ASCII case;
// null when none has it.
const Clip *FindClip(const std::vector<Clip> &clips, const std::string &name);

// The clips of an animation file (none for a kind of file that holds none); false with
// errorMessage filled when an .ms3d file cannot be read.
bool ReadFileClips(const char *path, std::vector<Clip> &clips);

// "Walk, Idle" or "none", for messages.
std::string ClipNames(const std::vector<Clip> &clips);

}  // namespace solidar
