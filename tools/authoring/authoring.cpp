#include "authoring/authoring.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "formats/emd_format.h"
#include "formats/ms3d_format.h"

namespace solidar_authoring {

namespace {

using namespace solidar;

// Little-endian, packed output.
class ByteWriter {
public:
    void U8(uint8_t v) { bytes_.push_back(v); }
    void U16(uint16_t v) {
        U8(uint8_t(v));
        U8(uint8_t(v >> 8));
    }
    void U32(uint32_t v) {
        U16(uint16_t(v));
        U16(uint16_t(v >> 16));
    }
    void F32(float v) {
        uint32_t u;
        std::memcpy(&u, &v, sizeof u);
        U32(u);
    }
    void V3(const Vec3 &v) {
        F32(v.x);
        F32(v.y);
        F32(v.z);
    }
    void Zeros(size_t n) { bytes_.insert(bytes_.end(), n, 0); }
    void Text(const char *text) { bytes_.insert(bytes_.end(), text, text + std::strlen(text)); }
    // text in a zero-filled field, cut so that a terminator remains
    void Field(const std::string &text, size_t size) {
        size_t n = text.size() < size ? text.size() : size - 1;
        bytes_.insert(bytes_.end(), text.begin(), text.begin() + n);
        Zeros(size - n);
    }
    std::vector<uint8_t> Take() { return std::move(bytes_); }

private:
    std::vector<uint8_t> bytes_;
};

void WriteMs3dKeys(ByteWriter &out, const std::vector<Ms3dKey> &keys) {
    for (const Ms3dKey &key : keys) {
        out.F32(key.time);
        out.V3(key.value);
    }
}

}  // namespace

std::vector<uint8_t> WriteMs3d(const Ms3dModel &model) {
    ByteWriter out;
    out.Text(Ms3dMagic);
    out.U32(uint32_t(model.version));
    out.U16(uint16_t(model.vertices.size()));
    for (const Ms3dVertex &v : model.vertices) {
        out.U8(0);
        out.V3(v.position);
        out.U8(uint8_t(v.boneIndex));
        out.U8(0);
    }
    out.U16(uint16_t(model.triangles.size()));
    for (const Ms3dTriangle &t : model.triangles) {
        out.U16(0);
        for (uint16_t index : t.vertexIndices) out.U16(index);
        out.Zeros(Ms3dTriangleNormals);
        for (float s : t.s) out.F32(s);
        for (float v : t.t) out.F32(v);
        out.U8(1);
        out.U8(t.groupIndex);
    }
    out.U16(uint16_t(model.groups.size()));
    for (const Ms3dGroup &g : model.groups) {
        out.U8(0);
        out.Field(g.name, Ms3dNameField);
        out.U16(uint16_t(g.triangleIndices.size()));
        for (uint16_t index : g.triangleIndices) out.U16(index);
        out.U8(uint8_t(g.materialIndex));
    }
    out.U16(uint16_t(model.materials.size()));
    for (const Ms3dMaterial &m : model.materials) {
        out.Field(m.name, Ms3dNameField);
        for (float c : {0.2f, 0.2f, 0.2f, 1.0f, 0.8f, 0.8f, 0.8f, 1.0f}) out.F32(c);
        out.Zeros(2 * Ms3dColour);  // specular, emissive
        out.F32(0);                 // shininess
        out.F32(1);                 // transparency
        out.U8(0);
        out.Field(m.texture, Ms3dTextureField);
        out.Field("", Ms3dTextureField);
    }
    out.F32(model.fps);
    out.F32(model.currentTime);
    out.U32(uint32_t(model.totalFrames));
    out.U16(uint16_t(model.joints.size()));
    for (const Ms3dJoint &j : model.joints) {
        out.U8(0);
        out.Field(j.name, Ms3dNameField);
        out.Field(j.parentName, Ms3dNameField);
        out.V3(j.rotation);
        out.V3(j.position);
        out.U16(uint16_t(j.rotationKeys.size()));
        out.U16(uint16_t(j.translationKeys.size()));
        WriteMs3dKeys(out, j.rotationKeys);
        WriteMs3dKeys(out, j.translationKeys);
    }
    return out.Take();
}

std::vector<uint8_t> WriteEmd(const EmdModel &model) {
    ByteWriter out;
    out.Text(EmdMagic);
    out.U8(uint8_t(model.textures.size() - 1));
    for (const std::string &name : model.textures) out.Field(name, EmdTextureEntry);
    out.U16(model.unusedRecords);
    out.Zeros(EmdUnusedRecord * model.unusedRecords);
    out.U16(uint16_t(model.vertices.size()));
    for (const EmdVertex &v : model.vertices) {
        out.U16(uint16_t(v.boneIndex));
        out.V3(v.position);
        out.U16(0);
    }
    out.U16(uint16_t(model.triangles.size()));
    for (const EmdTriangle &t : model.triangles) {
        out.Zeros(5);
        for (uint16_t index : t.vertexIndices) out.U16(index);
        out.U8(0);
        out.U16(t.materialIndex);
        for (int k = 0; k < 3; ++k) {
            out.F32(t.u[k]);
            out.F32(t.v[k]);
        }
    }
    return out.Take();
}

std::vector<uint8_t> WriteEsq(const EsqSequence &sequence) {
    ByteWriter out;
    out.Text(EsqMagic);
    out.U16(uint16_t(sequence.joints.size()));
    for (const EsqJoint &j : sequence.joints) {
        out.V3(j.pivot);
        out.U16(uint16_t(j.parent));
    }
    const EsqFrame rest;
    for (const EsqJoint &j : sequence.joints)
        for (int f = 0; f < EsqFrameCount; ++f) {
            const EsqFrame &frame = size_t(f) < j.frames.size() ? j.frames[f] : rest;
            out.V3(frame.translation);
            out.V3(frame.scale);
            out.V3(frame.rotation);
        }
    return out.Take();
}

std::vector<uint8_t> WriteShd(const std::vector<int> &values) {
    std::string text;
    for (int v : values) text += std::to_string(v) + "\n";
    return std::vector<uint8_t>(text.begin(), text.end());
}

bool WriteFile(const std::string &path, const std::vector<uint8_t> &bytes) {
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

}  // namespace solidar_authoring
