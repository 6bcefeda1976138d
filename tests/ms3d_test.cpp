/*
 * Writes small MilkShape models into a temporary directory, some with bytes damaged on purpose,
 * and checks what the loader makes of them. A model goes from the authoring structures through
 * WriteMs3d to a file, then into a G3DObject by LoadModel or LoadAnimation, or through
 * ReadMs3dComment for its comment alone. Refusals are judged by the return value, by the text left
 * in the shared errorMessage, and by the object still holding what it held before. Damage is
 * placed by byte offsets worked out from the record sizes of the format, so a change in what the
 * square contains moves them. A few tests load real models from the system's assimp folder
 * instead.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "model/g3d_object.h"
#include "model/ms3d_comment.h"
#include "support/model_fixtures.h"

using namespace solidar;
using namespace model_fixtures;
namespace au = solidar_authoring;

namespace {

// Absolute paths into the system's assimp models: the tests that use them fail where these are not
// installed. The jeep's picture is expected in the same folder, as its material names .\jeep1.jpg.
const char *const Jeep = "/usr/share/assimp/models/MS3D/jeep1.ms3d";
const char *const TwoSpheres = "/usr/share/assimp/models/MS3D/twospheres_withmats.ms3d";

// Three joints: root, child (parent named in other case) and one whose parent comes later.
au::Ms3dModel SkinnedQuad() {
    // The vertices cover the three kinds of binding: vertex 0 to the root, 1 and 2 to the child,
    // and 3 to no joint. The turns and offsets of root and arm are there so that moving a vertex
    // into joint space changes its numbers.
    au::Ms3dModel model = SquareMs3d();
    model.vertices[0].boneIndex = 0;
    model.vertices[1].boneIndex = 1;
    model.vertices[2].boneIndex = 1;
    model.vertices[3].boneIndex = -1;
    au::Ms3dJoint root, child, orphan;
    root.name = "ROOT";
    root.position = V(0.5f, 0, 0);
    root.rotation = V(0, 0, 0.3f);
    child.name = "arm";
    child.parentName = "root";
    child.position = V(0, 1, 0);
    child.rotation = V(0.2f, 0, 0);
    orphan.name = "late";
    orphan.parentName = "after";
    au::Ms3dJoint after;
    after.name = "after";
    // The order matters, as a parent is looked for only among the joints already read: "late" at
    // index 2 names "after" at index 3 and so becomes a root.
    model.joints = {root, child, orphan, after};
    return model;
}

TEST(Ms3dLoad, RoundTripOfMeshGroupsAndSkeleton) {
    TempDir dir;
    G3DObject object;
    ASSERT_EQ(object.LoadModel(dir.Write("quad.ms3d", au::WriteMs3d(SkinnedQuad())).c_str()), 1);
    EXPECT_EQ(object.modelKind, Ms3dModel);
    EXPECT_EQ(object.vertexCount, 4);
    EXPECT_EQ(object.triangleCount, 2);
    ASSERT_EQ(object.groupCount, 1);
    EXPECT_EQ(object.groups[0].triangleCount, 2);
    // Indices into the triangle list, from 0: the second entry of the only group is triangle 1.
    EXPECT_EQ(object.groups[0].triangleIndices[1], 1);
    EXPECT_EQ(object.groups[0].materialIndex, -1);
    EXPECT_EQ(object.materialCount, 0);
    EXPECT_EQ(object.triangles[1].vertexIndices[2], 3);
    EXPECT_FLOAT_EQ(object.triangles[1].v[1], 1.0f);  // untextured: file values kept
    // Neighbours are stored one higher than the triangle's index. The diagonal is edge 2 of
    // triangle 0 and edge 0 of triangle 1, so the first names triangle 1 as 2 and the second names
    // triangle 0 as 1.
    EXPECT_EQ(object.triangles[0].neighbours[2], 2);   // the diagonal 2-0 is shared
    EXPECT_EQ(object.triangles[1].neighbours[0], 1);
    // Compared exactly: this is pi rounded to a float, the half turn about x that a loaded model
    // starts with.
    EXPECT_EQ(object.orientation.x, 3.14159274f);
    ASSERT_EQ(object.jointCount, 4);
    EXPECT_EQ(object.joints[0].parent, -1);
    EXPECT_EQ(object.joints[1].parent, 0) << "parent names match without regard to case";
    EXPECT_EQ(object.joints[2].parent, -1) << "a parent listed later makes a root";
    EXPECT_EQ(object.joints[1].vertexCount, 2);
    EXPECT_EQ(object.joints[1].vertexIndices[0], 1);
    EXPECT_EQ(object.joints[1].vertexIndices[1], 2);
    for (const AnimationSlot &slot : object.animations) EXPECT_EQ(slot.frameCount, 0);
    // Posed copies are in model space; an unbound vertex stays as loaded everywhere.
    EXPECT_FLOAT_EQ(object.posedVertices[2].x, 1.0f);
    // Vertex 2 was written with x = 1. Its loaded copy is kept relative to the arm and has another
    // x, while the posed copy, put back through the joints, has 1 again. Vertex 3 has no joint, so
    // its loaded copy keeps the value from the file.
    EXPECT_FLOAT_EQ(object.vertices[3].y, 1.0f);
    EXPECT_NE(object.vertices[2].x, 1.0f) << "bound vertices move into joint space";
}

TEST(Ms3dLoad, VersionsThreeAndFourOnly) {
    TempDir dir;
    // The versions next to the accepted range on both sides are tried as well, so a bound that is
    // off by one shows.
    for (int version : {2, 3, 4, 5}) {
        au::Ms3dModel model = SquareMs3d();
        model.version = version;
        std::string path = dir.Write("v" + std::to_string(version) + ".ms3d", au::WriteMs3d(model));
        G3DObject object;
        EXPECT_EQ(object.LoadModel(path.c_str()), version == 3 || version == 4 ? 1 : 0) << version;
        if (version == 2 || version == 5) {
            EXPECT_EQ(std::string(errorMessage), "G3DObject::LoadMS3D - Bad version file: " + path);
            // A fresh object must stay empty after a refusal and not be left marked as an MS3D
            // model.
            EXPECT_EQ(object.modelKind, NoModel);
        }
    }
}

TEST(Ms3dLoad, MissingFileAndWrongMagic) {
    TempDir dir;
    G3DObject object;
    std::string missing = dir.File("none.ms3d");
    EXPECT_EQ(object.LoadModel(missing.c_str()), 0);
    EXPECT_EQ(std::string(errorMessage), "G3DObject::LoadMS3D - Unable to open file: " + missing);
    std::vector<uint8_t> bytes = au::WriteMs3d(SquareMs3d());
    // Byte 3 lies within the ten characters that open the file. A wrong signature gives the same
    // message as a wrong version, whereas a file that cannot be opened has its own.
    bytes[3] = 'X';
    std::string path = dir.Write("magic.ms3d", bytes);
    EXPECT_EQ(object.LoadModel(path.c_str()), 0);
    EXPECT_EQ(std::string(errorMessage), "G3DObject::LoadMS3D - Bad version file: " + path);
}

TEST(Ms3dLoad, TexturesNextToTheModelWhateverTheSeparator) {
    InitAllegroForTextures();
    TempDir dir;
    ASSERT_TRUE(WriteTexture(dir.File("skin.bmp"), 64, 32));
    std::filesystem::create_directories(dir.File("maps"));
    ASSERT_TRUE(WriteTexture(dir.File("maps/cloth.png"), 16, 8));
    au::Ms3dModel model = SquareMs3d();
    model.materials = {{"a", ".\\skin.bmp"}, {"b", "maps\\cloth.png"}, {"c", ""}, {"d", "gone.bmp"}};
    // Each triangle is in two groups, one with a picture and one without: triangle 0 in g0 and g2,
    // triangle 1 in g1 and g3. The groups without a picture must leave the texture coordinates
    // alone that the others have scaled.
    model.groups = {{"g0", {0}, 0}, {"g1", {1}, 1}, {"g2", {0}, 2}, {"g3", {1}, 3}};
    G3DObject object;
    ASSERT_EQ(object.LoadModel(dir.Write("m.ms3d", au::WriteMs3d(model)).c_str()), 1);
    ASSERT_EQ(object.materialCount, 4);
    ASSERT_NE(object.textures[0], nullptr);
    EXPECT_EQ(object.textures[0]->w, 64);
    ASSERT_NE(object.textures[1], nullptr);
    EXPECT_EQ(object.textures[1]->h, 8);
    // A null entry stands both for a material without a texture name and for one whose file is not
    // there; the load succeeds either way.
    EXPECT_EQ(object.textures[2], nullptr);
    EXPECT_EQ(object.textures[3], nullptr) << "a missing texture is no error";
    // Triangle 0 is in the 64x32 group, triangle 1 in the 16x8 one.
    EXPECT_FLOAT_EQ(object.triangles[0].u[1], 64.0f);
    // Coordinates from 0 to 1 in the file become pixels of the group's texture: u is multiplied by
    // its width and v by its height, so 1 turns into 64 and 32 here, and into 16 and 8 in the
    // other group.
    EXPECT_FLOAT_EQ(object.triangles[0].v[2], 32.0f);
    EXPECT_FLOAT_EQ(object.triangles[1].u[1], 16.0f);
    EXPECT_FLOAT_EQ(object.triangles[1].v[1], 8.0f);
}

// Allegro draws textures only with power-of-two sides; others are stretched at load.
TEST(Ms3dLoad, TexturesGetPowerOfTwoSides) {
    InitAllegroForTextures();
    TempDir dir;
    ASSERT_TRUE(WriteTexture(dir.File("odd.png"), 300, 200));
    // A side of 1 is a power of two as well, so this picture must keep its size and not be
    // stretched to 2.
    ASSERT_TRUE(WriteTexture(dir.File("even.png"), 64, 1));
    au::Ms3dModel model = SquareMs3d();
    model.materials = {{"a", "odd.png"}, {"b", "even.png"}};
    model.groups = {{"g0", {0}, 0}, {"g1", {1}, 1}};
    G3DObject object;
    ASSERT_EQ(object.LoadModel(dir.Write("m.ms3d", au::WriteMs3d(model)).c_str()), 1);
    ASSERT_NE(object.textures[0], nullptr);
    // Each side goes up to the next power of two by itself: 300 to 512 and 200 to 256.
    EXPECT_EQ(object.textures[0]->w, 512);
    EXPECT_EQ(object.textures[0]->h, 256);
    // The far corner has the picture's colour, which shows that the picture was stretched over the
    // whole bitmap and not padded at its edges.
    EXPECT_EQ(getpixel(object.textures[0], 511, 255), makecol32(200, 100, 50));
    // The coordinates are scaled by the stretched size. With the 300 and 200 of the file, the
    // texture would cover only part of the triangle.
    EXPECT_FLOAT_EQ(object.triangles[0].u[1], 512.0f);
    EXPECT_FLOAT_EQ(object.triangles[0].v[2], 256.0f);
    ASSERT_NE(object.textures[1], nullptr);
    EXPECT_EQ(object.textures[1]->w, 64);
    EXPECT_EQ(object.textures[1]->h, 1);
}

TEST(Ms3dLoad, NamesThatAreNotUtf8LoadNoTexture) {
    InitAllegroForTextures();
    TempDir dir;
    au::Ms3dModel model = SquareMs3d();
    // A six-byte lead (Allegro decodes it and never returns), a sequence cut by the
    // terminator, and a Latin-1 name.
    model.materials = {{"a", "\xFD\x80\x80\x80\x80\x80.bmp"}, {"b", "skin\xE2\x82"}, {"c", "\xE9t\xE9.bmp"}};
    G3DObject object;
    ModelDescription description;
    ASSERT_EQ(object.LoadModel(dir.Write("m.ms3d", au::WriteMs3d(model)).c_str(), &description), 1);
    for (int m = 0; m < 3; ++m) {
        EXPECT_EQ(object.textures[m], nullptr) << m;
        // An empty path shows that no file was looked for. The name is still reported byte for
        // byte, so that whoever shows the description can say which material is meant.
        EXPECT_EQ(description.textures[m].path, "") << m;
    }
    EXPECT_EQ(description.textures[2].name, "\xE9t\xE9.bmp");
}

TEST(Ms3dLoad, NamesFillingTheirWholeFieldAreTheWholeField) {
    InitAllegroForTextures();
    TempDir dir;
    // The texture field has 128 bytes and a joint name 32. A name that fills its field has no zero
    // behind it, so a reader that looked for one would run on into the next field.
    const std::string texture = std::string(124, 't') + ".bmp";  // 128 bytes, no room for a zero
    ASSERT_TRUE(WriteTexture(dir.File(texture), 8, 8));
    au::Ms3dModel model = SquareMs3d();
    model.materials = {{"m", "x.bmp"}};
    model.groups[0].materialIndex = 0;
    model.joints = {au::Ms3dJoint{}, au::Ms3dJoint{}};
    std::vector<uint8_t> bytes = au::WriteMs3d(model);
    // Header 14, vertex count 2 and four vertices of 15, triangle count 2 and two of 70, group
    // count 2, one group of 36 with two 2-byte indices, material count 2: the material begins at
    // 262.
    const size_t material = 14 + 2 + 4 * 15 + 2 + 2 * 70 + 2 + 36 + 2 * 2 + 2;
    // A material takes 361 bytes; 12 bytes of animation header and the joint count of 2 follow, so
    // the first joint is at 637. A joint without keys takes 93 bytes, which puts the second at
    // 730.
    const size_t joint = material + 361 + 12 + 2;
    // The texture name starts 105 bytes into a material. In a joint, one byte of flags comes
    // before the name, and the parent's name follows at 33.
    std::memcpy(&bytes[material + 105], texture.data(), 128);
    std::memset(&bytes[joint + 1], 'J', 32);            // first joint's name
    std::memset(&bytes[joint + 93 + 1], 'k', 32);       // second joint's name
    std::memset(&bytes[joint + 93 + 33], 'j', 32);      // its parent: the first, in other case
    G3DObject object;
    ModelDescription description;
    ASSERT_EQ(object.LoadModel(dir.Write("full.ms3d", bytes).c_str(), &description), 1) << errorMessage;
    EXPECT_EQ(description.textures[0].name, texture);
    // If the texture was refused, the description carries the reason, and a failure here prints
    // it.
    ASSERT_NE(object.textures[0], nullptr) << description.textures[0].refusal;
    EXPECT_EQ(description.jointNames[0], std::string(32, 'J'));
    EXPECT_EQ(description.jointNames[1], std::string(32, 'k'));
    EXPECT_EQ(object.joints[1].parent, 0);
}

TEST(Ms3dLoad, RealJeepWithItsTexture) {
    InitAllegroForTextures();
    G3DObject object;
    ModelDescription description;
    ASSERT_EQ(object.LoadModel(Jeep, &description), 1) << errorMessage;
    EXPECT_EQ(object.vertexCount, 1190);
    EXPECT_EQ(object.triangleCount, 2032);
    EXPECT_EQ(object.groupCount, 7);
    ASSERT_EQ(object.materialCount, 1);
    ASSERT_NE(object.textures[0], nullptr) << description.textures[0].path;
    EXPECT_EQ(object.textures[0]->w, 512);
    EXPECT_EQ(object.textures[0]->h, 512);
    EXPECT_EQ(description.textures[0].name, ".\\jeep1.jpg");
    int grouped = 0;
    for (int g = 0; g < object.groupCount; ++g) grouped += object.groups[g].triangleCount;
    // The groups together must account for exactly the triangles of the mesh; a group list read
    // from a wrong offset would hardly add up.
    EXPECT_EQ(grouped, 2032);
    for (int v = 0; v < object.vertexCount; ++v) {
        float length = std::sqrt(object.normals[v].x * object.normals[v].x +
                                 object.normals[v].y * object.normals[v].y +
                                 object.normals[v].z * object.normals[v].z);
        // Normals must come out with length 1; zero is allowed too, so code that uses them must
        // not divide by their length unchecked.
        EXPECT_TRUE(length == 0 || std::fabs(length - 1) < 1e-4f) << v;
    }
}

TEST(Ms3dLoad, RealTwoSpheres) {
    InitAllegroForTextures();
    G3DObject object;
    ASSERT_EQ(object.LoadModel(TwoSpheres), 1) << errorMessage;
    EXPECT_GT(object.triangleCount, 0);
    EXPECT_GT(object.materialCount, 0);
    for (int g = 0; g < object.groupCount; ++g)
        EXPECT_LT(object.groups[g].materialIndex, object.materialCount);
}

// Offsets of the sections of the quad written by WriteMs3d, for damaging it.
struct QuadLayout {
    // Each offset is where a section's 2-byte count stands. That makes 14 for the vertices, 76 for
    // the triangles, 218 for the groups and 260 for the materials, and it holds only for the
    // square as written, with one group of two triangles.
    size_t vertices = 14, triangles = 14 + 2 + 4 * 15, groups = triangles + 2 + 2 * 70;
    size_t materials = groups + 2 + 36 + 2 * 2;
};

// Overwrites the float at offset.
std::function<void(std::vector<uint8_t> &)> PutFloat(size_t offset, float value) {
    // Copied with memcpy because the records are packed and a float may start at an odd offset.
    // The lambda keeps its own copies of offset and value, as it runs long after PutFloat has
    // returned.
    return [offset, value](std::vector<uint8_t> &b) { std::memcpy(&b[offset], &value, sizeof value); };
}

// One way to spoil the square. The model is edited where the writer can express the fault, and the
// finished bytes are changed where it lies in counts, sizes or raw values.
struct DamageCase {
    const char *name;
    std::function<void(au::Ms3dModel &)> edit;            // applied before writing
    std::function<void(std::vector<uint8_t> &)> corrupt;  // applied to the bytes
};

TEST(Ms3dLoad, DamagedFilesAreRefusedAndChangeNothing) {
    InitAllegroForTextures();
    QuadLayout at;
    auto noEdit = [](au::Ms3dModel &) {};
    auto noCorrupt = [](std::vector<uint8_t> &) {};
    auto oneJoint = [](au::Ms3dModel &m) { m.joints = {au::Ms3dJoint{}}; };
    auto withMaterial = [](au::Ms3dModel &m) {
        m.materials = {{"m", "x.bmp"}};
        m.groups[0].materialIndex = 0;
    };
    // The offsets add up field by field. In "triangle names a missing vertex", 2 bytes of count
    // and 2 of flags lead to the first index, and 4 is one past the last vertex. In "joint count
    // past the end", the last byte is the high half of the count, so 3 there means 768 joints. In
    // "group triangle count past the end", 0xF0 in the high half makes 61442 indices.
    const DamageCase cases[] = {
        {"header only", noEdit, [](std::vector<uint8_t> &b) { b.resize(14); }},
        {"cut in the vertices", noEdit, [&](std::vector<uint8_t> &b) { b.resize(at.vertices + 20); }},
        {"vertex count past the end", noEdit, [&](std::vector<uint8_t> &b) { b[at.vertices] = 0xFF; }},
        {"cut in the triangles", noEdit, [&](std::vector<uint8_t> &b) { b.resize(at.triangles + 80); }},
        {"triangle names a missing vertex", noEdit,
         [&](std::vector<uint8_t> &b) { b[at.triangles + 2 + 2] = 4; }},
        {"group names a missing triangle", noEdit,
         [&](std::vector<uint8_t> &b) { b[at.groups + 2 + 35 + 2] = 2; }},
        {"group triangle count past the end", noEdit,
         [&](std::vector<uint8_t> &b) { b[at.groups + 2 + 34] = 0xF0; }},
        {"material index past the materials", [](au::Ms3dModel &m) { m.groups[0].materialIndex = 1; },
         noCorrupt},
        {"material index below -1", [](au::Ms3dModel &m) { m.groups[0].materialIndex = -2; }, noCorrupt},
        {"material count past the end", withMaterial,
         [&](std::vector<uint8_t> &b) { b[at.materials + 1] = 0x7F; }},
        {"no animation header", noEdit, [&](std::vector<uint8_t> &b) { b.resize(at.materials + 2 + 6); }},
        {"joint count past the end", noEdit, [](std::vector<uint8_t> &b) { b.back() = 3; }},
        {"vertex not a number", noEdit, PutFloat(at.vertices + 2 + 1, NAN)},
        {"vertex beyond a million", noEdit, PutFloat(at.vertices + 2 + 15 + 9, -1.5e6f)},
        {"texture coordinate infinite", noEdit, PutFloat(at.triangles + 2 + 70 + 56, INFINITY)},
        {"joint rotation not a number", oneJoint, PutFloat(at.materials + 2 + 12 + 2 + 65, NAN)},
        {"joint position beyond a million", oneJoint, PutFloat(at.materials + 2 + 12 + 2 + 85, 2e6f)},
        {"key count past the end",
         [](au::Ms3dModel &m) {
             // The only key of the only joint ends the file, so taking off one byte leaves the
             // count right and the key itself too short.
             m.joints = {au::Ms3dJoint{}};
             m.joints[0].rotationKeys = {au::Ms3dKey{}};
         },
         [](std::vector<uint8_t> &b) { b.resize(b.size() - 1); }},
    };
    TempDir dir;
    // Loading into an object that holds a model: a refusal must leave that model intact.
    G3DObject object;
    // The jeep is used because its numbers differ from the square's: 1190 vertices against 4. An
    // object half overwritten by a damaged square would show in the counts checked after each
    // case.
    ASSERT_EQ(object.LoadModel(Jeep), 1);
    for (const DamageCase &c : cases) {
        au::Ms3dModel model = SquareMs3d();
        c.edit(model);
        std::vector<uint8_t> bytes = au::WriteMs3d(model);
        c.corrupt(bytes);
        std::string path = dir.Write("damaged.ms3d", bytes);
        EXPECT_EQ(object.LoadModel(path.c_str()), 0) << c.name;
        EXPECT_EQ(std::string(errorMessage), "G3DObject::LoadMS3D - Damaged file: " + path) << c.name;
        EXPECT_EQ(object.vertexCount, 1190) << c.name;
        EXPECT_EQ(object.triangleCount, 2032) << c.name;
        EXPECT_NE(object.textures[0], nullptr) << c.name;
    }
}

TEST(Ms3dLoad, EveryTruncationOfAFileIsRefused) {
    TempDir dir;
    // This model has bones, a material and a rotation key, so the cuts fall inside each of those
    // records too. It has no comments after the joints: with them, a cut right behind the joints
    // would leave a complete file.
    au::Ms3dModel model = SkinnedQuad();
    model.materials = {{"m", ""}};
    model.joints[0].rotationKeys = {{0.5f, V(1, 2, 3)}};
    std::vector<uint8_t> bytes = au::WriteMs3d(model);
    // The full length is left out, as that file is valid. Size 0 is included, and an empty file
    // must be refused like the others.
    for (size_t size = 0; size < bytes.size(); ++size) {
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + size);
        std::string path = dir.Write("cut.ms3d", cut);
        G3DObject object;
        EXPECT_EQ(object.LoadModel(path.c_str()), 0) << size;
        EXPECT_EQ(object.modelKind, NoModel);
    }
}

// The quad with a material and a keyed joint, and comments on its group and joint and on
// itself; the comments section alone is 43 bytes (model comment "m" at 42).
au::Ms3dModel CommentedQuad() {
    // The section is laid out as sub-version at 0, group comment count at 4 with index at 8,
    // length at 12 and text at 16, material comment count at 17, joint comment count at 21, model
    // comment flag at 34 and length at 38. The damage tests rely on these offsets, so another
    // comment or a longer text here would shift them.
    au::Ms3dModel model = SquareMs3d();
    model.materials = {{"m", ""}};
    model.groups[0].materialIndex = 0;
    model.joints = {au::Ms3dJoint{}};
    model.joints[0].rotationKeys = {{0.5f, V(1, 2, 3)}};
    model.groupComments = {{0, "g"}};
    model.jointComments = {{0, "j"}};
    model.hasModelComment = true;
    model.modelComment = "m";
    return model;
}

// The file's bytes up to its joints, then comments as given.
std::vector<uint8_t> WithComments(au::Ms3dModel model, const std::vector<uint8_t> &comments) {
    // The writer's own comments and extras are switched off so that the given bytes follow the
    // joints directly. The model is taken by value, and the caller's keeps its setting.
    model.sections = false;
    std::vector<uint8_t> bytes = au::WriteMs3d(model);
    bytes.insert(bytes.end(), comments.begin(), comments.end());
    return bytes;
}

void PutI32(std::vector<uint8_t> &bytes, size_t offset, int32_t value) {
    // Lowest byte first, as the format stores it: 65537 becomes 01 00 01 00. The cast to unsigned
    // keeps the shifts well defined for negative values, so -1 becomes four bytes of FF.
    for (int i = 0; i < 4; ++i) bytes[offset + i] = uint8_t(uint32_t(value) >> (8 * i));
}

TEST(Ms3dComments, TheModelCommentIsReadAndTheOtherCommentsSteppedOver) {
    InitAllegroForTextures();
    const std::string clipTable = "made by hand\nsolidar clips 1\nclip 0 23 Walk\nclip 24 30 \xC3\xA9t\xC3\xA9\n";
    // Each case edits the commented quad and names the comment expected back. A file without the
    // section, one without a model comment and one with an empty comment all give an empty string,
    // so callers cannot tell them apart.
    const struct {
        const char *name;
        std::function<void(au::Ms3dModel &)> edit;
        std::string comment;
    } cases[] = {
        {"no sections", [](au::Ms3dModel &m) { m = SquareMs3d(); }, ""},
        {"all four sections", [](au::Ms3dModel &m) { m.sections = true; }, "m"},
        {"no model comment", [](au::Ms3dModel &m) {
             m.sections = true;
             m.hasModelComment = false;
         }, ""},
        {"an empty model comment", [](au::Ms3dModel &m) {
             m.sections = true;
             m.modelComment.clear();
         }, ""},
        {"lines and bytes of any value", [&](au::Ms3dModel &m) {
             m.sections = true;
             m.modelComment = clipTable;
         }, clipTable},
        {"a stored terminator", [](au::Ms3dModel &m) {
             m.sections = true;
             // The length 7 is given explicitly, since a string built from the literal alone would
             // already stop at the zero. All seven bytes are written, but the comment read ends
             // before the zero, as "abc".
             m.modelComment = std::string("abc\0def", 7);
         }, "abc"},
        {"the longest comment", [](au::Ms3dModel &m) {
             m.sections = true;
             m.modelComment = std::string(65536, 'x');
             // A material comment of the same length stands before the model's, so the reader must
             // step over exactly 65536 bytes to find the right one.
             m.materialComments = {{0, std::string(65536, 'y')}};
         }, std::string(65536, 'x')},
    };
    TempDir dir;
    for (const auto &c : cases) {
        au::Ms3dModel model = CommentedQuad();
        c.edit(model);
        std::string path = dir.Write("c.ms3d", au::WriteMs3d(model));
        G3DObject object;
        ModelDescription description;
        ASSERT_EQ(object.LoadModel(path.c_str(), &description), 1) << c.name << ": " << errorMessage;
        EXPECT_EQ(description.comment, c.comment) << c.name;
        EXPECT_EQ(object.vertexCount, 4) << c.name;
        EXPECT_EQ(object.jointCount, int(model.joints.size())) << c.name;
        // Starts with other text so that a reader which succeeds without setting the string is
        // noticed, above all in the cases that expect an empty one.
        std::string comment = "stale";
        ASSERT_TRUE(ReadMs3dComment(path.c_str(), comment)) << c.name << ": " << errorMessage;
        EXPECT_EQ(comment, c.comment) << c.name;
    }
    // The comments without the extras after them, and real MilkShape files with sections.
    std::string path = dir.Write("only.ms3d", WithComments(CommentedQuad(), au::WriteMs3dComments(CommentedQuad())));
    std::string comment;
    // The file ends with its comments, and that is complete: the extras behind them are optional.
    EXPECT_TRUE(ReadMs3dComment(path.c_str(), comment));
    EXPECT_EQ(comment, "m");
    for (const char *real : {"/usr/share/assimp/models/MS3D/Wuson.ms3d", TwoSpheres}) {
        G3DObject object;
        ModelDescription description;
        EXPECT_EQ(object.LoadModel(real, &description), 1) << real << ": " << errorMessage;
        EXPECT_EQ(description.comment, "") << real;
    }
}

TEST(Ms3dComments, DamagedCommentsAreRefusedLikeOtherDamage) {
    InitAllegroForTextures();
    // Starting from a section that loads, each case changes one thing. The size check guards the
    // fixed offsets below, which would hit other fields if the writer's output changed.
    const std::vector<uint8_t> good = au::WriteMs3dComments(CommentedQuad());
    ASSERT_EQ(good.size(), 43u);
    auto put = [](size_t offset, int32_t value) {
        return [=](std::vector<uint8_t> &b) { PutI32(b, offset, value); };
    };
    const struct {
        const char *name;
        std::function<void(std::vector<uint8_t> &)> corrupt;
    } cases[] = {
        {"sub-version 2", put(0, 2)},
        {"sub-version 0", put(0, 0)},
        {"more group comments than groups", put(4, 2)},
        {"a negative comment count", put(4, -1)},
        {"a comment on a missing group", put(8, 1)},
        {"a comment on group -1", put(8, -1)},
        {"a negative length", put(12, -1)},
        {"a length past the end", put(38, 2)},
        {"a length beyond the longest comment", [](std::vector<uint8_t> &b) {
             // One more than the longest comment allowed. The single byte of text is replaced by
             // 65537 real ones, so the length agrees with the file and only the limit can refuse
             // it.
             PutI32(b, 38, 65537);
             b.resize(42);
             b.insert(b.end(), 65537, 'x');
         }},
        {"joint comments for a skeleton twice as large", put(21, 2)},
        {"model comment flag 2", put(34, 2)},
        {"model comment flag -1", put(34, -1)},
    };
    TempDir dir;
    G3DObject object;
    ASSERT_EQ(object.LoadModel(Jeep), 1);
    // Both ways into the file must agree: the full load and the reader that wants only the comment
    // refuse the same damage with the same message, and the jeep in the object stays.
    auto refused = [&](const std::string &label, const std::vector<uint8_t> &comments) {
        std::string path = dir.Write("damaged.ms3d", WithComments(CommentedQuad(), comments));
        EXPECT_EQ(object.LoadModel(path.c_str()), 0) << label;
        EXPECT_EQ(std::string(errorMessage), "G3DObject::LoadMS3D - Damaged file: " + path) << label;
        EXPECT_EQ(object.vertexCount, 1190) << label;
        std::string comment = "stale";
        EXPECT_FALSE(ReadMs3dComment(path.c_str(), comment)) << label;
        EXPECT_EQ(std::string(errorMessage), "G3DObject::LoadMS3D - Damaged file: " + path) << label;
    };
    for (const auto &c : cases) {
        std::vector<uint8_t> comments = good;
        c.corrupt(comments);
        refused(c.name, comments);
    }
    // Starts at 1, because a cut to nothing leaves a file that simply has no comments, which is
    // valid.
    for (size_t size = 1; size < good.size(); ++size)
        refused("cut after " + std::to_string(size) + " bytes",
                std::vector<uint8_t>(good.begin(), good.begin() + size));
}

// A model file whose only joint carries the given keys, and the quad as its model.
std::string AnimationFile(const TempDir &dir, const std::vector<au::Ms3dKey> &rotations,
                          const std::vector<au::Ms3dKey> &translations, int joints = 1) {
    au::Ms3dModel model = SquareMs3d();
    // Key times are in seconds and frames are time x fps, so at 10 a key at 0.2 sits on frame 2.
    model.fps = 10;
    for (int j = 0; j < joints; ++j) {
        au::Ms3dJoint joint;
        joint.name = "j" + std::to_string(j);
        joint.rotationKeys = rotations;
        joint.translationKeys = translations;
        model.joints.push_back(joint);
    }
    // The joint count is part of the name, so files with different counts can stand side by side
    // in one directory; a second call with the same count overwrites the first.
    return dir.Write("anim" + std::to_string(joints) + ".ms3d", au::WriteMs3d(model));
}

TEST(Ms3dAnimation, ResamplesBeforeAtBetweenAndAfterKeys) {
    TempDir dir;
    // At 10 fps the keys sit on frames 2 and 6.
    std::string path = AnimationFile(dir, {{0.2f, V(1, 0, 0)}, {0.6f, V(5, 0, -4)}},
                                     {{0.2f, V(0, 10, 0)}, {0.6f, V(0, 30, 0)}});
    G3DObject object;
    ASSERT_EQ(object.LoadModel(path.c_str()), 1);
    ASSERT_EQ(object.LoadAnimation(3, 0, 8, path.c_str()), 1) << errorMessage;
    const AnimationSlot &slot = object.animations[3];
    // Both ends of the range count: 0 to 8 gives 9 frames.
    ASSERT_EQ(slot.frameCount, 9);
    // Between the keys each component runs in a straight line: frame 3 is a quarter of the way
    // from 2 to 6, so x is 1 + 4/4 = 2, z is -1 and the translation 10 + 20/4 = 15. Before the
    // first key and after the last, the nearest key's value is held.
    const struct {
        int frame;
        float rotationX, rotationZ, translationY;
    } expected[] = {
        {0, 1, 0, 10}, {1, 1, 0, 10},  {2, 1, 0, 10},  {3, 2, -1, 15}, {4, 3, -2, 20},
        {5, 4, -3, 25}, {6, 5, -4, 30}, {7, 5, -4, 30}, {8, 5, -4, 30},
    };
    for (const auto &e : expected) {
        const AnimationKey &r = slot.tracks[0].rotationKeys[e.frame];
        EXPECT_FLOAT_EQ(r.frame, float(e.frame));
        EXPECT_NEAR(r.value.x, e.rotationX, 1e-5f) << e.frame;
        EXPECT_NEAR(r.value.z, e.rotationZ, 1e-5f) << e.frame;
        EXPECT_NEAR(slot.tracks[0].translationKeys[e.frame].value.y, e.translationY, 1e-4f) << e.frame;
    }
    // The file has no scale keys, so none are made; code that poses a model must expect null here.
    EXPECT_EQ(slot.tracks[0].scaleKeys, nullptr);
}

TEST(Ms3dAnimation, SingleFrameRangeAndFramesRelativeToStart) {
    TempDir dir;
    std::string path = AnimationFile(dir, {{0.0f, V(0, 0, 0)}, {0.2f, V(0, 2, 0)}}, {});
    G3DObject object;
    ASSERT_EQ(object.LoadModel(path.c_str()), 1);
    ASSERT_EQ(object.LoadAnimation(0, 1, 1, path.c_str()), 1);
    ASSERT_EQ(object.animations[0].frameCount, 1);
    // Frame 1 of the file is stored as frame 0 of the slot. Its value is still taken at the
    // original time, halfway between the keys on frames 0 and 2, hence 1.
    EXPECT_FLOAT_EQ(object.animations[0].tracks[0].rotationKeys[0].frame, 0.0f);
    EXPECT_FLOAT_EQ(object.animations[0].tracks[0].rotationKeys[0].value.y, 1.0f);
    // No translation keys: zero offsets, the joint stays in its bind pose.
    EXPECT_FLOAT_EQ(object.animations[0].tracks[0].translationKeys[0].value.y, 0.0f);
}

TEST(Ms3dAnimation, RefusalsLeaveTheSlotAsItWas) {
    TempDir dir;
    std::string good = AnimationFile(dir, {{0.1f, V(1, 1, 1)}}, {}, 2);
    // An animation must have as many joints as the model it is loaded into, so this one is refused
    // as damaged. Its 9s would show in the slot if any of it got through.
    std::string fewer = AnimationFile(dir, {{0.1f, V(9, 9, 9)}}, {}, 1);
    G3DObject object;
    ASSERT_EQ(object.LoadModel(good.c_str()), 1);
    ASSERT_EQ(object.LoadAnimation(7, 0, 3, good.c_str()), 1);
    std::vector<uint8_t> truncated = au::WriteMs3d(SquareMs3d());
    truncated.resize(truncated.size() - 1);
    // Two joints like the model's, each with one rotation key.
    auto keyed = [&](const char *name, float time, au::Vec3 value, float fps) {
        au::Ms3dModel model = SquareMs3d();
        model.fps = fps;
        model.joints = {au::Ms3dJoint{}, au::Ms3dJoint{}};
        model.joints[1].name = "j1";
        model.joints[1].rotationKeys = {{time, value}};
        return dir.Write(name, au::WriteMs3d(model));
    };
    // In the case with end frame 2147483647, the range from 0 holds one frame more than an int can
    // count, so it must be caught before the number of frames is used for a size.
    const struct {
        std::string path;
        int endFrame;
        std::string message;
    } cases[] = {
        {fewer, 3, "G3DObject::LoadMS3D - Damaged file: " + fewer},
        {dir.Write("t.ms3d", truncated), 3, "G3DObject::LoadMS3D - Damaged file: " + dir.File("t.ms3d")},
        {dir.File("none.ms3d"), 3, "G3DObject::LoadMS3D - Unable to open file: " + dir.File("none.ms3d")},
        {good, 2147483647, "G3DObject::LoadMS3D - Too many frames: " + good},
        {keyed("nan.ms3d", 0.1f, V(NAN, 0, 0), 10), 3, "G3DObject::LoadMS3D - Damaged file: " + dir.File("nan.ms3d")},
        {keyed("time.ms3d", INFINITY, V(0, 0, 0), 10), 3, "G3DObject::LoadMS3D - Damaged file: " + dir.File("time.ms3d")},
        {keyed("fps.ms3d", 0.1f, V(0, 0, 0), 2e6f), 3, "G3DObject::LoadMS3D - Damaged file: " + dir.File("fps.ms3d")},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(object.LoadAnimation(7, 0, c.endFrame, c.path.c_str()), 0) << c.path;
        EXPECT_EQ(std::string(errorMessage), c.message);
        EXPECT_EQ(object.animations[7].frameCount, 4);
        // The last frame of the second joint is looked at, where a slot that was partly
        // overwritten or shortened would differ.
        EXPECT_FLOAT_EQ(object.animations[7].tracks[1].rotationKeys[3].value.x, 1.0f);
    }
    // A success replaces the old contents.
    ASSERT_EQ(object.LoadAnimation(7, 0, 0, good.c_str()), 1);
    EXPECT_EQ(object.animations[7].frameCount, 1);
}

}  // namespace
