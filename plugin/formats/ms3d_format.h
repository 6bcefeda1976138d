// MilkShape 3D binary files, little-endian and packed: the header "MS3D000000" + int32
// version (3 or 4), then vertices (15 bytes each), triangles (70), groups (36 + 2 per
// triangle), materials (361), the animation header (12) and joints (93 + 16 per key).
// Each count is a uint16 before its records. Optional sections may follow, each present
// unless the file ends before it: comments, then vertex, joint and model extras.
#pragma once

#include <cstddef>
#include <cstdint>

namespace solidar {

constexpr char Ms3dMagic[] = "MS3D000000";
constexpr int32_t Ms3dFirstVersion = 3;
constexpr int32_t Ms3dLastVersion = 4;
constexpr size_t Ms3dHeaderSize = sizeof Ms3dMagic - 1 + 4;

constexpr size_t Ms3dNameField = 32;     // group, material and joint names, zero-terminated
constexpr size_t Ms3dTextureField = 128;  // a material's texture, then its alpha map
constexpr size_t Ms3dColour = 16;         // RGBA floats

// uint8 flags, float position[3], int8 bone (-1 = none), uint8 reference count.
constexpr size_t Ms3dVertexRecord = 15;
// uint16 flags, uint16 vertex indices[3], the corner normals (not read: normals are
// computed at load), float s[3], float t[3], uint8 smoothing group, uint8 group.
constexpr size_t Ms3dTriangleNormals = 36;
constexpr size_t Ms3dTriangleRecord = 70;
static_assert(Ms3dTriangleRecord == 2 + 3 * 2 + Ms3dTriangleNormals + 6 * 4 + 2, "MS3D triangle");
// A group: uint8 flags, name, uint16 triangle count, the triangle indices, int8 material.
constexpr size_t Ms3dGroupHead = 1 + Ms3dNameField;
// name, ambient, diffuse, specular and emissive colours, float shininess, float
// transparency, uint8 mode, then the two file names.
constexpr size_t Ms3dMaterialBeforeTexture = Ms3dNameField + 4 * Ms3dColour + 4 + 4 + 1;
constexpr size_t Ms3dMaterialRecord = 361;
static_assert(Ms3dMaterialRecord == Ms3dMaterialBeforeTexture + 2 * Ms3dTextureField, "MS3D material");
// A group names its material in a signed byte: materials past these are never drawn.
constexpr int Ms3dUsableMaterials = 128;
// float frames per second, float current time, int32 total frames.
constexpr size_t Ms3dAnimationHeader = 12;
// uint8 flags, name, parent name (empty = root), float rotation[3], float position[3],
// uint16 rotation key count, uint16 translation key count; the keys follow.
constexpr size_t Ms3dJointHeader = 93;
static_assert(Ms3dJointHeader == 1 + 2 * Ms3dNameField + 2 * 12 + 2 * 2, "MS3D joint");
// float time in seconds, float value[3].
constexpr size_t Ms3dKeyRecord = 16;

// Comments: int32 sub-version (1); for groups, materials and joints in turn an int32
// count, then per comment {int32 item index, int32 length, the text}; then int32 1 with
// {int32 length, the text} for the model's own comment, or int32 0. Texts carry no
// terminator; lengths above Ms3dMaxComment are taken as damage.
constexpr int32_t Ms3dCommentsVersion = 1;
constexpr size_t Ms3dMaxComment = 65536;
constexpr size_t Ms3dCommentHead = 8;

// The most bytes the readers can use from a file within MilkShape's own maxima (255
// groups, 128 materials, 128 joints) and the widths of the other counts, up to the end of
// the comments.
constexpr size_t Ms3dMaxCount = 65535;
constexpr size_t Ms3dMaxBytes =
    Ms3dHeaderSize + 2 + Ms3dMaxCount * Ms3dVertexRecord + 2 + Ms3dMaxCount * Ms3dTriangleRecord + 2 +
    255 * (1 + Ms3dNameField + 2 + 2 * Ms3dMaxCount + 1) + 2 + 128 * Ms3dMaterialRecord + 12 + 2 +
    128 * (Ms3dJointHeader + 2 * Ms3dMaxCount * Ms3dKeyRecord) + 4 + 3 * 4 +
    (255 + 128 + 128) * (Ms3dCommentHead + Ms3dMaxComment) + 4 + 4 + Ms3dMaxComment;

}  // namespace solidar
