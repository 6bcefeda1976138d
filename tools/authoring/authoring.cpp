/*
 * Turns plain descriptions of models, sequences, shading maps and pictures into the bytes of their
 * files, built up in memory; only WriteFile touches the disk. The model writers emit fields
 * strictly in file order through a ByteWriter, with counts ahead of the lists they measure, so the
 * order of the calls is the file layout. Counts are narrowed to the width of their field, so the
 * caller keeps the lists within it. WriteMs3d and WriteMs3dComments share WriteComments, and
 * WriteIlbm nests its chunks through AppendChunk.
 */
#include "authoring/authoring.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "formats/byte_writer.h"
#include "formats/emd_format.h"
#include "formats/ms3d_format.h"

namespace solidar_authoring {

namespace {

using namespace solidar;

void WriteMs3dKeys(ByteWriter &out, const std::vector<Ms3dKey> &keys) {
    for (const Ms3dKey &key : keys) {
        out.F32(key.time);
        out.V3(key.value);
    }
}

// Length first, then the bytes with no terminator, so a text is not bound to a fixed field size.
void WriteCommentText(ByteWriter &out, const std::string &text) {
    out.I32(int32_t(text.size()));
    out.Append(text.data(), text.size());
}

void WriteComments(ByteWriter &out, const Ms3dModel &model) {
    out.I32(Ms3dCommentsVersion);
    for (const auto *comments : {&model.groupComments, &model.materialComments, &model.jointComments}) {
        out.I32(int32_t(comments->size()));
        for (const Ms3dComment &comment : *comments) {
            out.I32(comment.index);
            WriteCommentText(out, comment.text);
        }
    }
    out.I32(model.hasModelComment ? 1 : 0);
    if (model.hasModelComment) WriteCommentText(out, model.modelComment);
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
        // Ambient grey 0.2 and diffuse grey 0.8, each with alpha 1, in the order the format puts
        // them.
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
        // Both counts come before either list of keys, so a reader knows where the translation
        // keys begin.
        out.U16(uint16_t(j.rotationKeys.size()));
        out.U16(uint16_t(j.translationKeys.size()));
        WriteMs3dKeys(out, j.rotationKeys);
        WriteMs3dKeys(out, j.translationKeys);
    }
    // The sections after the joints are optional: without them the file ends here, right behind
    // the joints.
    if (!model.sections) return out.Take();
    WriteComments(out, model);
    out.I32(2);  // vertex extras: no further joints, no weights, one extra value
    for (size_t v = 0; v < model.vertices.size(); ++v) {
        // 0xff is -1 in a signed byte, no joint, for the three further places; then come three
        // zero weights and the four bytes of the extra value.
        for (int k = 0; k < 3; ++k) out.U8(0xff);
        out.Zeros(3 + 4);
    }
    out.I32(1);  // joint extras: black joints
    // Three floats of colour a joint, all zero, hence 12 bytes each.
    out.Zeros(12 * model.joints.size());
    out.I32(2);  // model extras: joint size, transparency mode, alpha reference
    out.F32(1);
    out.I32(0);
    out.F32(0);
    return out.Take();
}

std::vector<uint8_t> WriteMs3dComments(const Ms3dModel &model) {
    ByteWriter out;
    WriteComments(out, model);
    return out.Take();
}

std::vector<uint8_t> WriteEmd(const EmdModel &model) {
    ByteWriter out;
    out.Text(EmdMagic);
    // Stored as the count less one so that 256 textures fit a byte: 1 gives 0, 256 gives 255. The
    // list must hold at least one entry, which may be an empty name.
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
            // A joint with 10 frames gets them as frames 0 to 9 and the default, unit scale
            // without movement or turn, for 10 to 255.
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

namespace {

// IFF chunk: four-letter id, big-endian length, data padded to an even length.
void AppendChunk(std::vector<uint8_t> &out, const char *id, const std::vector<uint8_t> &data) {
    out.insert(out.end(), id, id + 4);
    const uint32_t n = uint32_t(data.size());
    // The length counts the data alone, not the eight header bytes or the pad: five bytes of data
    // give 00 00 00 05, the data and one zero.
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(n >> shift));
    out.insert(out.end(), data.begin(), data.end());
    if (n & 1) out.push_back(0);
}

std::vector<uint8_t> IlbmHeader(int width, int height) {
    std::vector<uint8_t> h(20, 0);
    auto big16 = [&h](size_t at, int v) {
        h[at] = uint8_t(v >> 8);
        h[at + 1] = uint8_t(v);
    };
    big16(0, width);
    big16(2, height);
    h[8] = 8;             // bit planes
    h[14] = h[15] = 1;    // aspect
    big16(16, width);     // page
    big16(18, height);
    return h;
}

}  // namespace

std::vector<uint8_t> WriteIlbm(int width, int height, int secondWidth, int secondHeight) {
    std::vector<uint8_t> form = {'I', 'L', 'B', 'M'};
    AppendChunk(form, "BMHD", IlbmHeader(width, height));
    if (secondWidth > 0) AppendChunk(form, "BMHD", IlbmHeader(secondWidth, secondHeight));
    std::vector<uint8_t> palette(768);
    // A grey ramp: entry k is (k, k, k), so bytes 3 to 5 are all 1.
    for (size_t i = 0; i < palette.size(); ++i) palette[i] = uint8_t(i / 3);
    AppendChunk(form, "CMAP", palette);
    // Each row: eight planes of a bit per pixel, each padded to 16 bits.
    const size_t row = size_t(width + 15) / 16 * 2 * 8;
    // A width of 20 rounds up to two 16-bit words a plane, 4 bytes, and eight planes make a row of
    // 32 bytes.
    std::vector<uint8_t> body(row * size_t(height));
    for (size_t i = 0; i < body.size(); ++i) body[i] = uint8_t(0x55 << (i % 2));
    AppendChunk(form, "BODY", body);
    std::vector<uint8_t> file;
    // The outer chunk is wrapped last because its length covers the ILBM type and the chunks
    // appended before.
    AppendChunk(file, "FORM", form);
    return file;
}

bool WriteFile(const std::string &path, const std::vector<uint8_t> &bytes) {
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose runs even after a short write, so the handle is released, and its result counts too
    // because buffered bytes may fail only when flushed.
    return std::fclose(file) == 0 && ok;
}

}  // namespace solidar_authoring
