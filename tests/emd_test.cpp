/*
 * Checks how G3DObject reads EMD meshes, the ESQ skeleton beside them and their textures. Model
 * and Skeleton build small valid inputs, the authoring writers turn them into bytes, and a test
 * loads these from a temporary folder, sometimes after changing single bytes. The skeleton and
 * textures must be on disk before LoadModel runs, since it looks for them itself. A damaged mesh
 * makes the load fail, while a missing or damaged skeleton leaves a usable mesh without joints.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "model/g3d_object.h"
#include "support/model_fixtures.h"

using namespace solidar;
using namespace model_fixtures;
namespace au = solidar_authoring;

namespace {

au::EmdTriangle Tri(uint16_t a, uint16_t b, uint16_t c, uint16_t material) {
    au::EmdTriangle t;
    t.vertexIndices[0] = a, t.vertexIndices[1] = b, t.vertexIndices[2] = c;
    t.materialIndex = material;
    // The first corner gets two different fractions, so that swapped u and v, or a scaling by the
    // wrong texture side, would show.
    t.u[0] = 0.25f, t.v[0] = 0.5f, t.u[1] = 1, t.v[2] = 1;
    return t;
}

// Four vertices, three triangles with materials 2, 0, 2 (and a fourth past the materials).
au::EmdModel Model() {
    au::EmdModel model;
    model.textures = {"", "", ""};
    // These records take 20 bytes each in the file; the offsets in DamagedFilesAreRefused count on
    // there being two.
    model.unusedRecords = 2;
    // Bones 0 and 1 exist in Skeleton, while -1 and 7 do not, which covers both ways for a vertex
    // to be unbound.
    model.vertices = {{V(0, 0, 0), 0}, {V(1, 0, 0), 1}, {V(1, 1, 0), -1}, {V(0, 1, 0), 7}};
    model.triangles = {Tri(0, 1, 2, 2), Tri(0, 2, 3, 0), Tri(1, 2, 3, 2), Tri(0, 1, 3, 3)};
    return model;
}

au::EsqSequence Skeleton() {
    au::EsqSequence sequence;
    au::EsqJoint root, child;
    root.pivot = V(0.5f, 0, 0);
    child.pivot = V(1, 0.5f, 0);
    // A parent must come before its joint in the list, so joint 1 may name joint 0 but not the
    // reverse.
    child.parent = 0;
    sequence.joints = {root, child};
    return sequence;
}

TEST(EmdLoad, RoundTripGroupsByMaterialAndSkeleton) {
    TempDir dir;
    dir.Write("hero.esq", au::WriteEsq(Skeleton()));
    G3DObject object;
    // The message is a global that outlasts a load, so it is cleared for the check below to mean
    // that this load reported nothing.
    errorMessage[0] = 0;
    ASSERT_EQ(object.LoadModel(dir.Write("hero.emd", au::WriteEmd(Model())).c_str()), 1);
    EXPECT_EQ(errorMessage[0], 0);
    EXPECT_EQ(object.modelKind, EmdModel);
    EXPECT_EQ(object.materialCount, 3);
    EXPECT_EQ(object.vertexCount, 4);
    EXPECT_EQ(object.triangleCount, 4);
    ASSERT_EQ(object.groupCount, 3);
    // There is one group per material, even an empty one. Materials 2, 0, 2 put triangle 1 in
    // group 0 and triangles 0 and 2 in group 2. Triangle 3 names material 3, past the last, so it
    // counts in triangleCount but belongs to no group.
    const int expected[3][2] = {{1, 1}, {0, -1}, {2, 0}};  // count, first triangle
    for (int g = 0; g < 3; ++g) {
        EXPECT_EQ(object.groups[g].materialIndex, g);
        ASSERT_EQ(object.groups[g].triangleCount, expected[g][0]) << g;
    }
    EXPECT_EQ(object.groups[0].triangleIndices[0], 1);
    EXPECT_EQ(object.groups[1].triangleIndices, nullptr);
    EXPECT_EQ(object.groups[2].triangleIndices[0], 0);
    EXPECT_EQ(object.groups[2].triangleIndices[1], 2);
    // No texture was loaded, so the coordinates are still the file's fractions instead of texels.
    EXPECT_EQ(object.triangles[0].u[0], 0.25f);
    EXPECT_EQ(object.triangles[0].v[0], 0.5f);
    EXPECT_EQ(object.orientation.x, 1.57079637f);
    ASSERT_EQ(object.jointCount, 2);
    EXPECT_EQ(object.joints[1].parent, 0);
    EXPECT_EQ(object.joints[1].position.y, 0.5f);
    EXPECT_EQ(object.joints[0].vertexCount, 1);
    EXPECT_EQ(object.joints[1].vertexCount, 1) << "bone -1 and bone 7 bind to nothing";
    // The local matrix moves the joint's pivot (1, 0.5, 0) to the origin, so its translation is
    // the pivot negated. The pivot is taken as a model-space position, not as an offset from the
    // parent's (0.5, 0, 0).
    EXPECT_EQ(object.joints[1].localMatrix.m[3], -1.0f);
    EXPECT_EQ(object.joints[1].localMatrix.m[7], -0.5f);
    EXPECT_EQ(object.vertices[1].x, 1.0f) << "EMD vertices stay in model space";
}

TEST(EmdLoad, MaterialByteZeroAndMax) {
    TempDir dir;
    // A single byte holds the count less one, so byte 0 stands for 1 material and byte 255 for
    // 256. A reader that took the byte as the count would find 0 and 255.
    for (int count : {1, 256}) {
        au::EmdModel model;
        model.textures.assign(count, "");
        G3DObject object;
        std::string path = dir.Write("m" + std::to_string(count) + ".emd", au::WriteEmd(model));
        ASSERT_EQ(object.LoadModel(path.c_str()), 1);
        EXPECT_EQ(object.materialCount, count);
        EXPECT_EQ(object.groupCount, count);
    }
}

TEST(EmdLoad, TexturesComeFromTheModelFolder) {
    InitAllegroForTextures();
    TempDir dir;
    ASSERT_TRUE(WriteTexture(dir.File("skin.bmp"), 32, 16));
    au::EmdModel model = Model();
    // Both kinds of slash end a folder, and what precedes the last one is dropped, so the first
    // and third entries lead to the same file in the model's folder.
    model.textures = {"C:\\art\\maps\\skin.bmp", "a", "/elsewhere/skin.bmp"};
    G3DObject object;
    ModelDescription description;
    std::string path = dir.Write("hero.emd", au::WriteEmd(model));
    ASSERT_EQ(object.LoadModel(path.c_str(), &description), 1);
    ASSERT_NE(object.textures[0], nullptr) << description.textures[0].path;
    EXPECT_EQ(object.textures[0]->w, 32);
    EXPECT_EQ(description.textures[0].path, dir.File("skin.bmp"));
    EXPECT_EQ(object.textures[1], nullptr) << "a one-character name means no texture";
    EXPECT_EQ(description.textures[1].path, "");
    ASSERT_NE(object.textures[2], nullptr);
    // Triangle 1 has material 0 (32x16); triangles 0 and 2 material 2 (32x16 too).
    EXPECT_EQ(object.triangles[1].u[0], 8.0f);
    // On a 32x16 texture, 0.25 of the width and 0.5 of the height both come to 8 texels.
    EXPECT_EQ(object.triangles[1].v[0], 8.0f);
    EXPECT_EQ(object.triangles[3].u[0], 0.25f) << "a triangle in no group keeps its values";
}

TEST(EmdLoad, ATextureEntryFillingItsWholeFieldIsTheWholeField) {
    InitAllegroForTextures();
    TempDir dir;
    ASSERT_TRUE(WriteTexture(dir.File("skin.bmp"), 16, 16));
    au::EmdModel model = Model();
    model.textures = {"x"};
    std::vector<uint8_t> bytes = au::WriteEmd(model);
    // 248 letters and the nine characters of the file name make 257; dropping the first leaves
    // exactly 256, so the field has no room for a terminating zero and the reader must stop at its
    // end.
    std::string entry = std::string(248, 'd') + "/skin.bmp";  // a folder is dropped anyway
    entry.erase(0, entry.size() - 256);
    // The first entry starts at byte 6, after the five-byte magic and the material byte.
    std::memcpy(&bytes[6], entry.data(), 256);
    G3DObject object;
    ModelDescription description;
    ASSERT_EQ(object.LoadModel(dir.Write("full.emd", bytes).c_str(), &description), 1) << errorMessage;
    EXPECT_EQ(description.textures[0].name, entry);
    EXPECT_NE(object.textures[0], nullptr) << description.textures[0].refusal;
}

TEST(EmdLoad, NegativeParentsAreKeptAndMakeRoots) {
    TempDir dir;
    std::string path = dir.Write("hero.emd", au::WriteEmd(Model()));
    // The values run down to the lowest 16-bit number, because any negative parent marks a root,
    // not just -1.
    for (int16_t parent : {-1, -2, -32768}) {
        au::EsqSequence sequence = Skeleton();
        sequence.joints[0].parent = parent;
        // The single key scales by 2 about the pivot: vertex 0 lies 0.5 to its left, so it moves
        // to 0.5 - 2 * 0.5 = -0.5.
        sequence.joints[0].frames.assign(1, au::EsqFrame{V(0, 0, 0), V(2, 2, 2), V(0, 0, 0)});
        dir.Write("hero.esq", au::WriteEsq(sequence));
        G3DObject object;
        ASSERT_EQ(object.LoadModel(path.c_str()), 1) << parent;
        ASSERT_EQ(object.jointCount, 2) << errorMessage;
        EXPECT_EQ(object.joints[0].parent, parent);
        // Still a root: vertex 0 (bone 0) doubles its distance from the pivot (0.5, 0, 0).
        ASSERT_EQ(object.LoadAnimation(0, 0, 0, dir.File("hero.esq").c_str()), 1);
        ASSERT_EQ(object.UpdatePose(0, 0), 1);
        EXPECT_EQ(object.posedVertices[0].x, -0.5f) << parent;
    }
}

TEST(EmdLoad, SkeletonPathReplacesTheLastExtension) {
    TempDir dir;
    // The folder name has a dot of its own, so cutting at the first dot would look for the
    // skeleton in the wrong place. The upper-case extension must be replaced as well.
    std::filesystem::create_directories(dir.File("v1.2"));
    dir.Write("v1.2/hero.esq", au::WriteEsq(Skeleton()));
    G3DObject object;
    ASSERT_EQ(object.LoadModel(dir.Write("v1.2/hero.EMD", au::WriteEmd(Model())).c_str()), 1);
    EXPECT_EQ(object.jointCount, 2);
}

TEST(EmdLoad, AMissingOrWrongSkeletonKeepsTheMesh) {
    TempDir dir;
    std::vector<uint8_t> wrongMagic = au::WriteEsq(Skeleton());
    wrongMagic[0] = 'X';
    au::EsqSequence forward = Skeleton();
    forward.joints[0].parent = 1;
    au::EsqSequence self = Skeleton();
    self.joints[1].parent = 1;
    std::vector<uint8_t> cut = au::WriteEsq(Skeleton());
    // Keeps the 7 header bytes, the first 14-byte joint and 5 bytes of the second, so the joint
    // count promises more than the file holds.
    cut.resize(7 + 14 + 5);
    au::EsqSequence notANumber = Skeleton();
    notANumber.joints[1].pivot.y = NAN;
    const std::string model = dir.File("hero.emd"), skeleton = dir.File("hero.esq");
    const struct {
        const char *name;
        bool write;
        std::vector<uint8_t> bytes;
        std::string message;
    } cases[] = {
        {"missing", false, {}, "G3DObject::LoadModel - Unable to open file: " + skeleton},
        {"wrong magic", true, wrongMagic, "G3DObject::LoadModel - Bad version file: " + model},
        {"parent after its joint", true, au::WriteEsq(forward), "G3DObject::LoadModel - Damaged file: " + skeleton},
        {"parent is itself", true, au::WriteEsq(self), "G3DObject::LoadModel - Damaged file: " + skeleton},
        {"cut in the joint table", true, cut, "G3DObject::LoadModel - Damaged file: " + skeleton},
        {"pivot not a number", true, au::WriteEsq(notANumber), "G3DObject::LoadModel - Damaged file: " + skeleton},
    };
    dir.Write("hero.emd", au::WriteEmd(Model()));
    for (const auto &c : cases) {
        // Removes the previous case's skeleton, so that the case that writes none really finds
        // none.
        std::filesystem::remove(skeleton);
        if (c.write) dir.Write("hero.esq", c.bytes);
        G3DObject object;
        // The load succeeds although the skeleton was refused, so a caller learns of it from
        // errorMessage and the joint count, not from the result. No joint read before the damage
        // is kept.
        EXPECT_EQ(object.LoadModel(model.c_str()), 1) << c.name;
        EXPECT_EQ(std::string(errorMessage), c.message) << c.name;
        EXPECT_EQ(object.jointCount, 0) << c.name;
        EXPECT_EQ(object.triangleCount, 4) << c.name;
    }
}

TEST(EmdLoad, DamagedFilesAreRefused) {
    TempDir dir;
    // With three 256-byte names and two unused records this is 816, and the triangle count follows
    // the four 16-byte vertices at 882. Changing Model's textures, unused records or vertices
    // moves both.
    const size_t vertices = 6 + 3 * 256 + 2 + 2 * 20;  // offset of the vertex count
    const size_t triangles = vertices + 2 + 4 * 16;
    // The size is captured by value because the returned function runs later, in the loop, when
    // the outer call has ended.
    auto cutAt = [](size_t size) { return [size](std::vector<uint8_t> &b) { b.resize(size); }; };
    auto PutFloat = [](size_t at, float value) {
        return [at, value](std::vector<uint8_t> &b) { std::memcpy(&b[at], &value, sizeof value); };
    };
    // The counts are little-endian, so 0xFF in a high byte asks for over 65,000 records. The
    // smaller changes sit just past the limit: 5 triangles where 4 are stored, or vertex 4 where
    // the last is 3. The float cases hit values that are readable but not finite or too large.
    const struct {
        const char *name;
        std::function<void(std::vector<uint8_t> &)> corrupt;
    } cases[] = {
        {"magic only", cutAt(5)},
        {"cut in the texture names", cutAt(6 + 300)},
        {"unused records past the end", [&](std::vector<uint8_t> &b) { b[vertices - 41] = 0xFF; }},
        {"vertex count past the end", [&](std::vector<uint8_t> &b) { b[vertices + 1] = 0xFF; }},
        {"cut in the vertices", cutAt(vertices + 2 + 20)},
        {"triangle count past the end", [&](std::vector<uint8_t> &b) { b[triangles] = 5; }},
        {"triangle names a missing vertex", [&](std::vector<uint8_t> &b) { b[triangles + 2 + 5] = 4; }},
        {"cut in the last triangle", [](std::vector<uint8_t> &b) { b.pop_back(); }},
        {"vertex not a number", PutFloat(vertices + 2 + 2, NAN)},
        {"vertex beyond a million", PutFloat(vertices + 2 + 16 + 10, 1.01e6f)},
        {"texture coordinate infinite", PutFloat(triangles + 2 + 38 + 26, -INFINITY)},
    };
    for (const auto &c : cases) {
        // Each case damages a fresh copy, so its refusal comes from that one change.
        std::vector<uint8_t> bytes = au::WriteEmd(Model());
        c.corrupt(bytes);
        std::string path = dir.Write("bad.emd", bytes);
        G3DObject object;
        EXPECT_EQ(object.LoadModel(path.c_str()), 0) << c.name;
        EXPECT_EQ(std::string(errorMessage), "G3DObject::LoadModel - Damaged file: " + path) << c.name;
        EXPECT_EQ(object.modelKind, NoModel);
    }
    std::vector<uint8_t> bytes = au::WriteEmd(Model());
    // The fifth byte belongs to the magic, so changing it gives the version message rather than
    // the damage one, though the rest of the file is intact.
    bytes[4] = '1';
    std::string path = dir.Write("old.emd", bytes);
    G3DObject object;
    EXPECT_EQ(object.LoadModel(path.c_str()), 0);
    EXPECT_EQ(std::string(errorMessage), "G3DObject::LoadModel - Bad version file: " + path);
    EXPECT_EQ(object.LoadModel(dir.File("none.emd").c_str()), 0);
    EXPECT_EQ(std::string(errorMessage), "G3DObject::LoadModel - Unable to open file: " + dir.File("none.emd"));
}

}  // namespace
