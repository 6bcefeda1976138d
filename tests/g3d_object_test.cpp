/*
 * Checks how a G3DObject is loaded, described, animated, oriented and replaced, and how the mesh
 * finishing steps compute normals and texture coordinates. Most tests build a small MS3D or EMD
 * model in memory, write it to a temporary folder and load it back through the public calls, which
 * return 1 on success and 0 on refusal. The reason for a refusal lands in the shared errorMessage
 * buffer, so a test that cares about its content seeds or clears it before the call. The mesh
 * finishing tests skip files and fill the object's arrays by hand, which keeps the expected
 * numbers small enough to work out on paper.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "model/g3d_object.h"
#include "model/model_build.h"
#include "support/model_fixtures.h"

using namespace solidar;
using namespace model_fixtures;
namespace au = solidar_authoring;

namespace {

// An absolute path to a model installed on the machine; the replacement test stops at its first
// assertion if it is absent.
const char *const Jeep = "/usr/share/assimp/models/MS3D/jeep1.ms3d";

TEST(G3DObject, StartsEmpty) {
    // Seeded with a character so that the check below proves the constructor itself empties the
    // buffer.
    errorMessage[0] = 'x';
    G3DObject object;
    EXPECT_EQ(errorMessage[0], 0);
    EXPECT_EQ(object.modelKind, NoModel);
    EXPECT_EQ(object.vertexCount + object.triangleCount + object.groupCount + object.materialCount +
                  object.jointCount,
              0);
    EXPECT_EQ(object.vertices, nullptr);
    EXPECT_EQ(object.scale, 1.0f);
    // With four elements to a row, i % 5 == 0 picks 0, 5 and 10, the diagonal of an identity
    // matrix.
    for (int i = 0; i < 12; ++i) EXPECT_EQ(object.modelViewMatrix.m[i], i % 5 == 0 ? 1.0f : 0.0f);
    for (const AnimationSlot &slot : object.animations) EXPECT_EQ(slot.frameCount, 0);
}

// The loaders name themselves in their messages, which tells the dispatch apart.
TEST(G3DObject, LoadModelDispatchesByLastExtension) {
    // None of these paths exists, so the message shows which branch was chosen before any file was
    // read. Case is ignored and only the text after the last dot counts: a.ms3d.emd is taken as
    // EMD, a.emd.ms3d as MS3D. EMD files are opened by LoadModel itself, so there the wording, not
    // the function name, separates a missing file from an unknown format.
    const struct {
        const char *path;
        const char *message;
    } cases[] = {
        {"/nonexistent/a.MS3D", "G3DObject::LoadMS3D - Unable to open file: /nonexistent/a.MS3D"},
        {"/nonexistent/a.Ms3d", "G3DObject::LoadMS3D - Unable to open file: /nonexistent/a.Ms3d"},
        {"/nonexistent/a.ms3d.emd", "G3DObject::LoadModel - Unable to open file: /nonexistent/a.ms3d.emd"},
        {"/nonexistent/a.EMD", "G3DObject::LoadModel - Unable to open file: /nonexistent/a.EMD"},
        {"/nonexistent/a.emd.ms3d", "G3DObject::LoadMS3D - Unable to open file: /nonexistent/a.emd.ms3d"},
        {"/nonexistent/model", "G3DObject::LoadModel - Unknown file format: /nonexistent/model"},
        {"/nonexistent/a.ms3dx", "G3DObject::LoadModel - Unknown file format: /nonexistent/a.ms3dx"},
        {"/nonexistent/a.esq", "G3DObject::LoadModel - Unknown file format: /nonexistent/a.esq"},
        {"", "G3DObject::LoadModel - Unknown file format: "},
    };
    for (const auto &c : cases) {
        G3DObject object;
        EXPECT_EQ(object.LoadModel(c.path), 0) << c.path;
        EXPECT_STREQ(errorMessage, c.message);
    }
}

// Flattens a description into one string, so a single comparison covers frames, textures with
// their refusals, and joints, order included, and a failure prints both sides in full.
std::string Described(const ModelDescription &d) {
    std::string text = std::to_string(d.animationFrames) + " frames;";
    for (const TextureDescription &t : d.textures) text += " [" + t.name + "|" + t.path + "|" + t.refusal + "]";
    for (const std::string &joint : d.jointNames) text += " " + joint;
    return text;
}

// What the tools report on a file the game loads: the same answer, reason of a refusal and
// description as LoadModel, with no mesh built.
TEST(G3DObject, DescribeModelSaysWhatLoadModelSays) {
    InitAllegroForTextures();
    TempDir dir;
    ASSERT_TRUE(WriteTexture(dir.File("skin.png"), 16, 8));
    au::Ms3dModel textured = AnimatedSquareMs3d(5, 10);
    // The second material names a file that is never written, so both a texture that exists and
    // one that does not are described.
    textured.materials = {{"skin", "skin.png"}, {"lost", "missing.png"}};
    textured.groups[0].materialIndex = 0;
    std::vector<uint8_t> damaged = au::WriteMs3d(textured);
    // Half the bytes remain: the file still opens but ends early.
    damaged.resize(damaged.size() / 2);
    au::EmdModel emd;
    emd.textures = {"skin.png", "none.bmp"};
    emd.vertices = {{V(0, 0, 0), -1}, {V(1, 0, 0), -1}, {V(0, 1, 0), -1}};
    emd.triangles.resize(1);
    emd.triangles[0].vertexIndices[1] = 1, emd.triangles[0].vertexIndices[2] = 2;
    for (const std::string &path :
         {dir.Write("animated.ms3d", au::WriteMs3d(textured)), dir.Write("square.ms3d", au::WriteMs3d(SquareMs3d())),
          dir.Write("cut.ms3d", damaged), dir.Write("hero.emd", au::WriteEmd(emd)), dir.File("absent.ms3d"),
          dir.File("model.obj")}) {
        G3DObject loaded;
        ModelDescription expected, description;
        const int result = loaded.LoadModel(path.c_str(), &expected);
        const std::string message = errorMessage;
        // Cleared so that LoadModel's message cannot pass for one written by DescribeModel.
        errorMessage[0] = 0;
        EXPECT_EQ(G3DObject::DescribeModel(path.c_str(), &description), result) << path;
        EXPECT_EQ(result == 1 ? "" : std::string(errorMessage), result == 1 ? "" : message);  // a refusal's reason
        // After a refusal the description must equal a fresh one, with nothing left half filled.
        EXPECT_EQ(Described(description), result == 1 ? Described(expected) : Described(ModelDescription()));
    }
}

TEST(G3DObject, MessagesAreCutTo255Characters) {
    // The prefix takes 44 characters and the path 401, so the 445 are cut to 255: the prefix, the
    // slash and 210 of the p's.
    std::string path = "/" + std::string(400, 'p');
    G3DObject object;
    EXPECT_EQ(object.LoadModel(path.c_str()), 0);
    std::string expected = "G3DObject::LoadModel - Unknown file format: " + path;
    EXPECT_EQ(std::string(errorMessage), expected.substr(0, 255));
}

TEST(G3DObject, LoadAnimationChecksInOrder) {
    TempDir dir;
    std::string model = dir.Write("m.ms3d", au::WriteMs3d(SquareMs3d()));
    const std::string noModel = "G3DObject::LoadAnimation - No model loaded";
    const std::string badSlot = "G3DObject::LoadAnimation - Animation number must be between 0 and 53";
    const std::string badFrames =
        "G3DObject::LoadAnimation - Frame numbers must be: 0 <= startFrame <= endFrame";
    // Each early row also breaks later rules, which pins the order: model loaded, slot, frame
    // range, extension, then opening the file. The first row has a bad slot, bad frames and an
    // unknown extension, yet reports only the missing model. Equal start and end frames pass the
    // range check.
    const struct {
        bool loaded;
        int slot, start, end;
        const char *path;
        std::string message;
    } cases[] = {
        {false, 54, -1, -2, "x.txt", noModel},
        {true, 54, -1, -2, "x.txt", badSlot},
        {true, -1, 0, 0, "x.esq", badSlot},
        {true, 53, -1, 0, "x.txt", badFrames},
        {true, 0, 6, 5, "x.txt", badFrames},
        {true, 0, 5, 5, "x.txt", "G3DObject::LoadAnimation - Unknown file format: x.txt"},
        {true, 0, 5, 5, "noextension", "G3DObject::LoadAnimation - Unknown file format: noextension"},
        {true, 0, 5, 5, "/nonexistent/a.ESQ", "G3DObject::LoadAnimation - Unable to open file: /nonexistent/a.ESQ"},
        {true, 0, 5, 5, "/nonexistent/a.MS3D", "G3DObject::LoadMS3D - Unable to open file: /nonexistent/a.MS3D"},
    };
    for (const auto &c : cases) {
        G3DObject object;
        if (c.loaded) {
            ASSERT_EQ(object.LoadModel(model.c_str()), 1);
        }
        EXPECT_EQ(object.LoadAnimation(c.slot, c.start, c.end, c.path), 0);
        EXPECT_EQ(std::string(errorMessage), c.message);
    }
    G3DObject object;
    ASSERT_EQ(object.LoadModel(model.c_str()), 1);
    // Slot 53 is the last valid one, and the range includes both ends, so 5 to 5 gives one frame.
    EXPECT_EQ(object.LoadAnimation(53, 5, 5, model.c_str()), 1);
    EXPECT_EQ(object.animations[53].frameCount, 1);
}

TEST(G3DObject, DeleteAnimation) {
    TempDir dir;
    std::string model = dir.Write("m.ms3d", au::WriteMs3d(SquareMs3d()));
    G3DObject object;
    for (int slot : {-1, 54}) {
        EXPECT_EQ(object.DeleteAnimation(slot), 0);
        EXPECT_STREQ(errorMessage, "G3DObject::DeleteAnimation - Animation number must be between 0 and 53");
    }
    // Drops the message left by the refused slots, so the check after the next call sees only what
    // that call wrote.
    errorMessage[0] = 0;
    EXPECT_EQ(object.DeleteAnimation(0), 1) << "an empty slot";
    EXPECT_EQ(errorMessage[0], 0);
    ASSERT_EQ(object.LoadModel(model.c_str()), 1);
    ASSERT_EQ(object.LoadAnimation(4, 0, 9, model.c_str()), 1);
    EXPECT_EQ(object.DeleteAnimation(4), 1);
    EXPECT_EQ(object.animations[4].frameCount, 0);
    EXPECT_EQ(object.animations[4].tracks, nullptr);
    // Deleting a slot that was already emptied still succeeds.
    EXPECT_EQ(object.DeleteAnimation(4), 1);
}

TEST(G3DObject, SetOrientationByModelKind) {
    TempDir dir;
    au::EmdModel emd;
    emd.textures = {""};
    G3DObject none, ms3d, emdObject;
    ASSERT_EQ(ms3d.LoadModel(dir.Write("m.ms3d", au::WriteMs3d(SquareMs3d())).c_str()), 1);
    ASSERT_EQ(emdObject.LoadModel(dir.Write("m.emd", au::WriteEmd(emd)).c_str()), 1);
    // Loading alone already sets the tilt about x that belongs to the format, before any
    // SetOrientation call.
    EXPECT_EQ(ms3d.orientation.x, 3.14159274f);
    EXPECT_EQ(emdObject.orientation.x, 1.57079637f);
    const struct {
        G3DObject *object;
        Vector3 expected;
    } cases[] = {
        {&none, {float(3.141592653589793), 1, 2}},
        {&ms3d, {float(3.141592653589793), 1, 2}},
        {&emdObject, {float(1.5707963267948966), -2, 1}},
    };
    for (const auto &c : cases) {
        // The angles replace the old ones: x was already pi after loading and stays pi, not two
        // pi.
        c.object->SetOrientation(0, 1, 2);
        EXPECT_EQ(c.object->orientation.x, c.expected.x);
        EXPECT_EQ(c.object->orientation.y, c.expected.y);
        EXPECT_EQ(c.object->orientation.z, c.expected.z);
    }
    ms3d.SetOrientation(0.5f, 0, 0);
    // The expected sum is formed in double and rounded once to float, and the comparison is exact.
    EXPECT_EQ(ms3d.orientation.x, float(0.5f + 3.141592653589793));
}

TEST(G3DObject, LoadingASecondModelReplacesTheFirst) {
    InitAllegroForTextures();
    TempDir dir;
    au::Ms3dModel quad = SquareMs3d();
    // One joint gives the small model a skeleton, so its animation belongs to a joint count the
    // jeep, with none, does not share.
    quad.joints = {au::Ms3dJoint{}};
    std::string small = dir.Write("m.ms3d", au::WriteMs3d(quad));
    G3DObject object;
    ASSERT_EQ(object.LoadModel(Jeep), 1);
    object.position = Vector3{1, 2, 3};
    ASSERT_EQ(object.LoadModel(small.c_str()), 1);
    ASSERT_EQ(object.LoadAnimation(2, 0, 3, small.c_str()), 1);
    // Back to the jeep: the slot of the old skeleton goes with it.
    ASSERT_EQ(object.LoadModel(Jeep), 1);
    EXPECT_EQ(object.vertexCount, 1190);
    EXPECT_EQ(object.jointCount, 0);
    EXPECT_EQ(object.animations[2].frameCount, 0);
    EXPECT_EQ(object.position.y, 2.0f) << "placement is not part of the model";
    ASSERT_NE(object.textures[0], nullptr);
    // Leaks of the replaced model show under LeakSanitizer.
}

TEST(MeshFinishing, NormalsSumEveryCornerAndSkipUnusedVertices) {
    G3DObject model;
    model.vertexCount = 5;
    // The fifth vertex belongs to no triangle.
    model.vertices.reset(new Vector3[5]{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {7, 7, 7}});
    model.normals.reset(new Vector3[5]);
    model.triangleCount = 3;
    model.triangles.reset(new Triangle[3]{});
    const int corners[3][3] = {{0, 1, 2}, {0, 3, 1}, {1, 1, 2}};  // the last one is degenerate
    for (int t = 0; t < 3; ++t)
        for (int k = 0; k < 3; ++k) model.triangles[t].vertexIndices[k] = corners[t][k];
    ComputeNormals(model);
    // (p1 - p0) x (p0 - p2) is -z for the first triangle and -y for the second.
    const float r = 1 / std::sqrt(2.0f);
    // Vertex 0 lies in both real triangles: (0, 0, -1) plus (0, -1, 0) is (0, -1, -1), which has
    // length sqrt(2), so each part becomes -r after normalising. Vertices 2 and 3 each lie in one
    // of them and keep its direction whole.
    EXPECT_NEAR(model.normals[0].z, -r, 1e-6f);
    EXPECT_NEAR(model.normals[0].y, -r, 1e-6f);
    EXPECT_NEAR(model.normals[1].y, -r, 1e-6f) << "a degenerate triangle adds nothing";
    EXPECT_NEAR(model.normals[2].z, -1, 1e-6f);
    EXPECT_NEAR(model.normals[3].y, -1, 1e-6f);
    // The sum here is zero and has no direction; dividing by its length would give NaN, which
    // fails these comparisons.
    EXPECT_EQ(model.normals[4].x, 0.0f);
    EXPECT_EQ(model.normals[4].y, 0.0f);
    EXPECT_EQ(model.normals[4].z, 0.0f);
}

TEST(MeshFinishing, TexCoordsScaleOncePerTexturedGroup) {
    InitAllegroForTextures();
    G3DObject model;
    model.triangleCount = 3;
    model.triangles.reset(new Triangle[3]{});
    for (int t = 0; t < 3; ++t)
        for (int k = 0; k < 3; ++k) model.triangles[t].u[k] = model.triangles[t].v[k] = 0.5f;
    model.materialCount = 2;
    // Material 0 has a texture 8 wide and 4 high, material 1 has none.
    model.textures.reset(new BITMAP *[2]{create_bitmap(8, 4), nullptr});
    model.groupCount = 3;
    model.groups.reset(new Group[3]);
    // Each row lists a group's triangles, and each triangle sits in two groups. Groups 0 and 1 use
    // the textured material, group 2 the one without.
    const int members[3][2] = {{0, 1}, {1, 2}, {2, 0}};
    const int materials[3] = {0, 0, 1};
    for (int g = 0; g < 3; ++g) {
        model.groups[g].triangleCount = 2;
        model.groups[g].triangleIndices.reset(new int32_t[2]{members[g][0], members[g][1]});
        model.groups[g].materialIndex = materials[g];
    }
    ScaleTexCoords(model);
    // Coordinates are multiplied in place by the texture's size, once for each textured group that
    // lists the triangle. Triangle 0 is scaled once, 0.5 * 8 = 4 and 0.5 * 4 = 2; triangle 1
    // twice, 0.5 * 8 * 8 = 32 and 0.5 * 4 * 4 = 8.
    EXPECT_EQ(model.triangles[0].u[0], 4.0f);
    EXPECT_EQ(model.triangles[0].v[0], 2.0f);
    EXPECT_EQ(model.triangles[1].u[2], 32.0f) << "listed in two textured groups";
    EXPECT_EQ(model.triangles[1].v[2], 8.0f);
    EXPECT_EQ(model.triangles[2].u[1], 4.0f) << "its other group has no texture";
}

}  // namespace
