// .esq animation sequences, little-endian and packed: magic "ESQ00", int16 joint count J,
// J joint records, then per joint a frame record for every one of the 256 frames.
#pragma once

#include <cstddef>

#include "math/angles.h"

namespace solidar {

constexpr char EsqMagic[] = "ESQ00";
constexpr int EsqFrames = 256;

// float pivot[3], int16 parent (negative = root).
constexpr size_t EsqJointRecord = 14;
// float translation[3], float scale[3], float rotation[3] in EsqRotationUnit.
constexpr size_t EsqFrameRecord = 36;
constexpr double EsqRotationUnit = Pi / 128;  // 1/256 of a turn

}  // namespace solidar
