// Writers of the files the plugin reads (.ms3d, .emd, .esq, .shd) from plain in-memory
// descriptions, for test fixtures and the bundled samples. Each Write* returns the file's
// bytes; strings longer than their field are cut so that the terminator fits.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/esq_format.h"

namespace solidar_authoring {

struct Vec3 {
    float x = 0, y = 0, z = 0;
};

// MilkShape 3D.
struct Ms3dVertex {
    Vec3 position;
    int8_t boneIndex = -1;  // joint number, -1 = none
};
struct Ms3dTriangle {
    uint16_t vertexIndices[3] = {0, 0, 0};
    float s[3] = {0, 0, 0};  // texture u per corner, 0-1
    float t[3] = {0, 0, 0};  // texture v per corner, 0-1
    uint8_t groupIndex = 0;
};
struct Ms3dGroup {
    std::string name;
    std::vector<uint16_t> triangleIndices;
    int8_t materialIndex = -1;  // -1 = none
};
struct Ms3dMaterial {
    std::string name;
    std::string texture;  // file name as stored, e.g. ".\\skin.png"; empty = none
};
struct Ms3dKey {
    float time = 0;  // seconds
    Vec3 value;      // radians for rotation keys
};
struct Ms3dJoint {
    std::string name;
    std::string parentName;  // empty = root
    Vec3 rotation;           // bind rotation, radians
    Vec3 position;           // offset from the parent
    std::vector<Ms3dKey> rotationKeys;
    std::vector<Ms3dKey> translationKeys;
};
struct Ms3dComment {
    int32_t index = 0;  // of the group, material or joint
    std::string text;
};
struct Ms3dModel {
    int32_t version = 4;
    std::vector<Ms3dVertex> vertices;
    std::vector<Ms3dTriangle> triangles;
    std::vector<Ms3dGroup> groups;
    std::vector<Ms3dMaterial> materials;
    float fps = 24;
    float currentTime = 0;
    int32_t totalFrames = 0;
    std::vector<Ms3dJoint> joints;
    // With sections, the comments follow the joints, then vertex, joint and model extras
    // as MilkShape writes them for vertices bound to one joint each.
    bool sections = false;
    std::vector<Ms3dComment> groupComments, materialComments, jointComments;
    bool hasModelComment = false;
    std::string modelComment;
};
std::vector<uint8_t> WriteMs3d(const Ms3dModel &model);
// The comments section alone, as WriteMs3d writes it.
std::vector<uint8_t> WriteMs3dComments(const Ms3dModel &model);

// EMD model; its skeleton goes into the .esq file of the same name.
struct EmdVertex {
    Vec3 position;
    int16_t boneIndex = -1;
};
struct EmdTriangle {
    uint16_t vertexIndices[3] = {0, 0, 0};
    uint16_t materialIndex = 0;
    float u[3] = {0, 0, 0};
    float v[3] = {0, 0, 0};
};
struct EmdModel {
    std::vector<std::string> textures;  // one per material (1 to 256); "" = none
    uint16_t unusedRecords = 0;         // 20-byte records the reader steps over
    std::vector<EmdVertex> vertices;
    std::vector<EmdTriangle> triangles;
};
std::vector<uint8_t> WriteEmd(const EmdModel &model);

// ESQ sequence: a skeleton and 256 frames per joint.
constexpr int EsqFrameCount = solidar::EsqFrames;
struct EsqFrame {
    Vec3 translation;
    Vec3 scale{1, 1, 1};
    Vec3 rotation;  // in 1/256 of a full turn
};
struct EsqJoint {
    Vec3 pivot;
    int16_t parent = -1;
    std::vector<EsqFrame> frames;  // frames 0-255; missing ones are written as the default
};
struct EsqSequence {
    std::vector<EsqJoint> joints;
};
std::vector<uint8_t> WriteEsq(const EsqSequence &sequence);

// Cel-shading map: one decimal value per line.
std::vector<uint8_t> WriteShd(const std::vector<int> &values);

// An uncompressed ILBM picture (.lbm) of 256 colours; when secondWidth > 0 a second bitmap
// header declares secondWidth x secondHeight, as a damaged file might.
std::vector<uint8_t> WriteIlbm(int width, int height, int secondWidth = 0, int secondHeight = 0);

// Writes bytes to path; false when the file cannot be written.
bool WriteFile(const std::string &path, const std::vector<uint8_t> &bytes);

}  // namespace solidar_authoring
