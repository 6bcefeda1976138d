// .shd cel-shading maps: plain text, one decimal percentage per line, line k for light
// band k. Only the first bands' lines are read.
#pragma once

namespace solidar {

constexpr int CelShadingBands = 16;  // band k serves light values 16k to 16k + 15
constexpr char ShdExtension[] = ".shd";
// Lines are read in pieces of at most this many characters, each piece an entry.
constexpr int ShdLineLength = 254;

}  // namespace solidar
