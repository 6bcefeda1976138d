// .emd models, little-endian and packed: magic "EMD02", uint8 material count minus one,
// a texture name per material, uint16 count of records not used here and the records,
// uint16 vertex count and the vertices, uint16 triangle count and the triangles. The
// skeleton lives in the .esq file of the same name.
#pragma once

#include <cstddef>

namespace solidar {

constexpr char EmdMagic[] = "EMD02";

// Zero-terminated; an empty or one-character name means no texture.
constexpr size_t EmdTextureEntry = 256;
constexpr size_t EmdUnusedRecord = 20;
// int16 bone, float position[3], two bytes not used.
constexpr size_t EmdVertexRecord = 16;
static_assert(EmdVertexRecord == 2 + 12 + 2, "EMD vertex");
// Five bytes not used, uint16 vertex indices[3], one byte not used, uint16 material,
// then float u and float v for each corner.
constexpr size_t EmdTriangleRecord = 38;
static_assert(EmdTriangleRecord == 5 + 3 * 2 + 1 + 2 + 3 * 8, "EMD triangle");

// The most bytes the reader can use; nothing after the triangles is read.
constexpr size_t EmdMaxBytes = sizeof EmdMagic - 1 + 1 + 256 * EmdTextureEntry + 2 + 65535 * EmdUnusedRecord +
                               2 + 65535 * EmdVertexRecord + 2 + 65535 * EmdTriangleRecord;

}  // namespace solidar
