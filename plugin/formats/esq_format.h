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

// The most bytes of an .esq file that its skeleton can use: magic, int16 joint count and
// a joint table of at most 32767 entries.
constexpr size_t EsqSkeletonMaxBytes = sizeof EsqMagic - 1 + 2 + 32767 * EsqJointRecord;
// The most bytes an animation load can use: the joint count is an int16.
constexpr size_t EsqMaxBytes = EsqSkeletonMaxBytes + size_t(32767) * EsqFrames * EsqFrameRecord;

}  // namespace solidar
