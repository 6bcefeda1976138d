// solidar import: assimp's own test models go in, MilkShape files that the plugin loads
// and poses as assimp's bone transforms do come out.
#include <gtest/gtest.h>

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "importer/import_model.h"
#include "importer/scene_reading.h"
#include "support/model_fixtures.h"
#include "support/tool_runs.h"

using namespace model_fixtures;
namespace si = solidar_importer;
namespace au = solidar_authoring;

namespace {

// The trailing slash matters: file names are appended to this path directly, as in Models +
// c.file. The tests that read these models need assimp's model folder installed here.
const std::string Models = "/usr/share/assimp/models/";
const std::string Wuson = Models + "X/Testwuson.X";
const std::string SimpleSkin = Models + "glTF2/simple_skin/simple_skin.gltf";
const std::string FbxSkeleton = Models + "FBX/animation_with_skeleton.fbx";
const std::string Duck = Models + "Collada/duck.dae";

using Matrix = aiMatrix4x4t<double>;
using Point = aiVector3t<double>;

ToolRun RunTool(const std::string &arguments) { return RunSolidar(arguments); }

// Names are sorted because a directory is listed in no particular order, while callers compare the
// result with a fixed list. The order is by byte value, so "box-sheet.png" comes before "box.ms3d"
// ('-' is below '.'). Subfolders are listed too, which AFailedWriteLeavesNoFile relies on.
std::vector<std::string> FilesIn(const std::string &folder) {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// --- assimp's own pose, computed from its scene without the importer ------------------------

Matrix Double(const aiMatrix4x4 &m) {
    // assimp stores its matrices in floats. Widening them before the node chain is multiplied
    // keeps the expected pose from adding float rounding of its own to the measured difference.
    Matrix out;
    for (unsigned r = 0; r < 4; ++r)
        for (unsigned c = 0; c < 4; ++c) out[r][c] = m[r][c];
    return out;
}

// Index of the last key at or before ticks, or 0 when ticks lies before the first key. With keys
// at 0, 10 and 20, ticks 10 gives 1 and ticks 99 gives 2. Of several keys with the same time the
// last one wins. Callers check that there is at least one key before they read at the index.
template <typename Key>
size_t Before(const Key *keys, unsigned count, double ticks) {
    size_t i = 0;
    while (i + 1 < count && keys[i + 1].mTime <= ticks) ++i;
    return i;
}

// How far ticks has come from key i to key i + 1, from 0 to 1. It is 0 at the last key and where
// two keys share a time, which would divide by zero. The clamp covers a time before the first key:
// ticks 2 with keys at 5 and 10 gives -0.6, so 0. A result above 0 therefore also tells the caller
// that key i + 1 exists.
template <typename Key>
float Between(const Key *keys, unsigned count, size_t i, double ticks) {
    if (i + 1 >= count || keys[i + 1].mTime <= keys[i].mTime) return 0;
    return float(std::clamp((ticks - keys[i].mTime) / (keys[i + 1].mTime - keys[i].mTime), 0.0, 1.0));
}

// The node's transform relative to its parent at the given time. The first channel with the node's
// name is sampled and its result rebuilt into a matrix; a node without a channel keeps its own
// matrix untouched.
Matrix NodeLocal(const aiNode *node, const aiAnimation &animation, double ticks) {
    for (unsigned c = 0; c < animation.mNumChannels; ++c) {
        const aiNodeAnim &ch = *animation.mChannels[c];
        if (ch.mNodeName != node->mName) continue;
        aiVector3D scale, position;
        aiQuaternion rotation;
        // Fills all three parts from the node's own matrix first, so a channel that lacks, say,
        // scaling keys keeps the node's scale instead of an unset value.
        node->mTransformation.Decompose(scale, rotation, position);
        if (ch.mNumPositionKeys > 0) {
            size_t i = Before(ch.mPositionKeys, ch.mNumPositionKeys, ticks);
            float t = Between(ch.mPositionKeys, ch.mNumPositionKeys, i, ticks);
            position = ch.mPositionKeys[i].mValue;
            // On the right-hand side position is still the value of key i, so this is the linear
            // blend a + (b - a) * t.
            if (t > 0) position += (ch.mPositionKeys[i + 1].mValue - position) * t;
        }
        if (ch.mNumRotationKeys > 0) {
            size_t i = Before(ch.mRotationKeys, ch.mNumRotationKeys, ticks);
            float t = Between(ch.mRotationKeys, ch.mNumRotationKeys, i, ticks);
            rotation = ch.mRotationKeys[i].mValue;
            // Rotations are blended along the arc between them, not component by component. Both
            // ends are read from the keys because rotation is the output here.
            if (t > 0) aiQuaternion::Interpolate(rotation, ch.mRotationKeys[i].mValue, ch.mRotationKeys[i + 1].mValue, t);
        }
        if (ch.mNumScalingKeys > 0) {
            size_t i = Before(ch.mScalingKeys, ch.mNumScalingKeys, ticks);
            float t = Between(ch.mScalingKeys, ch.mNumScalingKeys, i, ticks);
            scale = ch.mScalingKeys[i].mValue;
            if (t > 0) scale += (ch.mScalingKeys[i + 1].mValue - scale) * t;
        }
        // Scale is applied first, then rotation, then translation. The rotation is normalized
        // because building a matrix from a quaternion presumes unit length.
        return Double(aiMatrix4x4(scale, rotation.Normalize(), position));
    }
    return Double(node->mTransformation);
}

// Walks from the node up to the root and puts each parent on the left, giving root * ... * parent
// * node. The matrix starts as identity, so a null node yields identity rather than a crash.
Matrix NodeGlobal(const aiNode *node, const aiAnimation &animation, double ticks) {
    Matrix m;
    for (; node != nullptr; node = node->mParent) m = NodeLocal(node, animation, ticks) * m;
    return m;
}

// Takes a point from assimp's world space to the space of the written model: the rows of axes turn
// it, then scale and offset apply in that order. With identity axes, scale 10 and offset (0, 5,
// 0), the point (1, 2, 3) becomes (10, 25, 30).
Point ToModel(const si::Placement &placement, const Point &world) {
    Point out;
    for (int r = 0; r < 3; ++r) {
        double sum = 0;
        for (int c = 0; c < 3; ++c) sum += placement.axes[r][c] * world[c];
        out[r] = placement.offset[r] + placement.scale * sum;
    }
    return out;
}

// --- the import in-process, its result loaded through the plugin's reader ----------------------

struct Imported {
    // Declared first and so destroyed last: the folder object outlives the loaded model, and the
    // file at path can still be opened by LoadAnimation while a test runs.
    TempDir dir;
    si::ImportedModel model;
    std::string path;
    solidar::G3DObject object;

    explicit Imported(const std::string &input, const si::ImportOptions &options = {}) {
        // Comes before LoadModel, which fills the object's textures with Allegro bitmaps.
        InitAllegroForTextures();
        std::string error;
        path = dir.File("model.ms3d");
        std::vector<std::string> written;
        // A constructor cannot use the ASSERT macros, since they return a value-less result from
        // the function, so a failure is recorded and the next step still runs. The name "model"
        // given here becomes the start of the generated texture names, such as
        // "model-colour-0000ff.png".
        EXPECT_TRUE(si::ImportModel(input, "model", options, &model, &error)) << error;
        EXPECT_TRUE(si::WriteImportedModel(model, path, &written, &error)) << error;
        EXPECT_EQ(object.LoadModel(path.c_str()), 1) << solidar::errorMessage;
    }
};

// One model file, relative to the models folder, with the counts expected after the import. A
// model without bones has 0 joints.
struct CountCase {
    const char *file;
    int vertices, triangles, joints, materials;  // the first two and the bones as `assimp info` counts them
};

// googletest finds this by its name and parameter type and prints the file instead of the raw
// bytes of the struct.
void PrintTo(const CountCase &c, std::ostream *os) { *os << c.file; }

class ImportCounts : public testing::TestWithParam<CountCase> {};

TEST_P(ImportCounts, LoadThroughThePluginWithAssimpsCounts) {
    const CountCase &c = GetParam();
    Imported imported(Models + c.file);
    const solidar::G3DObject &object = imported.object;
    EXPECT_EQ(object.vertexCount, c.vertices);
    EXPECT_EQ(object.triangleCount, c.triangles);
    EXPECT_EQ(object.jointCount, c.joints);
    EXPECT_EQ(object.materialCount, c.materials);
    ASSERT_EQ(object.groupCount, c.materials) << "one group per material";
    // The sum over the groups differs from the total if a triangle was left out of the groups or
    // put in one too many.
    int grouped = 0;
    for (int g = 0; g < object.groupCount; ++g) grouped += object.groups[g].triangleCount;
    EXPECT_EQ(grouped, c.triangles);
    // Holds for materials without an image as well: they get a small texture filled with their
    // colour.
    for (int m = 0; m < object.materialCount; ++m) EXPECT_NE(object.textures[m], nullptr) << "material " << m;
    // Stands on y = 0 and is drawn 80 pixels tall by the fixed view of a 320x200 screen: the
    // eye 150 units in front of the origin, looking at the +z side.
    float low = 1e30f;
    double rows = 0;
    for (int v = 0; v < object.vertexCount; ++v) {
        const solidar::Vector3 &p = object.posedVertices[v];
        low = std::min(low, p.y);
        // Height above the ground divided by the distance from the eye, times 100, gives pixels. A
        // point at y = 120, z = 0 is 120 / 150 * 100 = 80 pixels high; nearer to the eye at z =
        // 30, y = 96 is enough. The tallest vertex on screen need not be the one with the largest
        // y.
        rows = std::max(rows, p.y / (150.0 - p.z) * 100);
    }
    EXPECT_NEAR(low, 0, 1e-3);
    EXPECT_NEAR(rows, 80, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(
    AssimpTestModels, ImportCounts,
    testing::Values(CountCase{"X/Testwuson.X", 4637, 3732, 38, 1},  // 37 bones and the animated Root above them
                    CountCase{"glTF2/simple_skin/simple_skin.gltf", 10, 8, 2, 1},
                    CountCase{"FBX/animation_with_skeleton.fbx", 2464, 2112, 13, 1},
                    CountCase{"Collada/duck.dae", 2745, 4212, 0, 1},
                    CountCase{"OBJ/box.obj", 8, 12, 0, 1},
                    CountCase{"OBJ/spider.obj", 1536, 1312, 0, 4},  // 1340 faces, 28 of them lines
                    CountCase{"glTF2/BoxTextured-glTF-Binary/BoxTextured.glb", 24, 12, 0, 1}));

// Every vertex bound to a bone is posed by the plugin where assimp's bone transform puts it,
// at the first, a middle and the last frame of every clip.
void ExpectPosesLikeAssimp(const std::string &file, double tolerance) {
    // The file is imported and written once, then read a second time through the same ReadScene,
    // so the mesh, vertex and bone indices kept in the model's sources fit this scene. The
    // importer owns the scene and has to stay alive as long as the scene is used.
    Imported imported(file);
    Assimp::Importer importer;
    const aiScene *scene = si::ReadScene(importer, file);
    ASSERT_NE(scene, nullptr);
    // Fatal, because the loop below indexes clips by the number of the animation.
    ASSERT_EQ(imported.model.clips.size(), scene->mNumAnimations);
    size_t bound = 0;
    // Vertices without a bone are skipped further down. Without this count a model that lost all
    // its bindings would pass with nothing compared.
    for (const si::VertexSource &source : imported.model.sources) bound += source.bone >= 0;
    ASSERT_GT(bound, 0u);
    for (unsigned a = 0; a < scene->mNumAnimations; ++a) {
        const aiAnimation &animation = *scene->mAnimations[a];
        const si::Clip &clip = imported.model.clips[a];
        // An animation without a name is given its index: the first becomes "animation 0".
        EXPECT_EQ(clip.name, animation.mName.length ? animation.mName.C_Str() : "animation " + std::to_string(a));
        // The clips are loaded one after another into the same slot, 4, which is the number
        // UpdatePose is then called with.
        ASSERT_EQ(imported.object.LoadAnimation(4, clip.start, clip.end, imported.path.c_str()), 1) << solidar::errorMessage;
        // Frames passed to UpdatePose count from the start of the clip, and end is itself a frame
        // of the clip. For a clip of a single frame last is 0 and the three checks all look at
        // frame 0.
        int last = clip.end - clip.start;
        // assimp reports 0 when a file gives no tick rate; 25 ticks a second stands in for it.
        double tps = animation.mTicksPerSecond > 0 ? animation.mTicksPerSecond : 25;
        for (int frame : {0, last / 2, last}) {
            ASSERT_EQ(imported.object.UpdatePose(4, float(frame)), 1);
            // Frame to seconds to ticks. Clips are rounded to whole frames, so the last one can
            // lie past the end of the animation: a run of 4640 ticks at 4800 a second is 38.67
            // frames at 40 a second, ends at frame 39, and that is tick 4680, held back to 4640.
            double ticks = std::min(frame / double(imported.model.model.fps) * tps, animation.mDuration);
            double worst = 0;
            for (size_t v = 0; v < imported.model.sources.size(); ++v) {
                // sources runs parallel to the vertices of the written model: entry v tells which
                // assimp mesh, vertex and bone posedVertices[v] came from.
                const si::VertexSource &source = imported.model.sources[v];
                if (source.bone < 0) continue;
                const aiMesh &mesh = *scene->mMeshes[source.mesh];
                const aiBone &bone = *mesh.mBones[source.bone];
                // The offset matrix takes a vertex from mesh space to the bone's space, and the
                // bone's global transform carries it on into the posed scene. One bone is applied
                // at full weight, because the written vertex is bound to a single joint.
                Matrix skin = NodeGlobal(scene->mRootNode->FindNode(bone.mName), animation, ticks) * Double(bone.mOffsetMatrix);
                const aiVector3D &p = mesh.mVertices[source.vertex];
                Point expected = ToModel(imported.model.placement, skin * Point(p.x, p.y, p.z));
                const solidar::Vector3 &posed = imported.object.posedVertices[v];
                // The largest distance along any axis over all bound vertices is kept, so a wrong
                // pose gives one failure for the frame instead of thousands.
                worst = std::max({worst, std::fabs(posed.x - expected.x), std::fabs(posed.y - expected.y),
                                  std::fabs(posed.z - expected.z)});
            }
            EXPECT_LT(worst, tolerance) << clip.name << " frame " << frame;
        }
    }
}

// The models are 120 units tall (80 pixels): 0.002 units is under a 500th of a pixel, and
// some 15 times the rounding of the plugin's float joint chain.
TEST(ImportPose, WusonRunsWalksAndBindsLikeAssimp) { ExpectPosesLikeAssimp(Wuson, 0.002); }
TEST(ImportPose, GltfSkinBendsLikeAssimp) { ExpectPosesLikeAssimp(SimpleSkin, 0.002); }
TEST(ImportPose, FbxSkeletonMovesLikeAssimp) { ExpectPosesLikeAssimp(FbxSkeleton, 0.002); }

TEST(ImportPose, ClipsLieOneAfterAnotherAtTheFrameRate) {
    si::ImportOptions options;
    options.animationSpeed = 4;  // 10 keyframes a second
    Imported imported(Wuson, options);
    const std::vector<si::Clip> &clips = imported.model.clips;
    ASSERT_EQ(clips.size(), 3u);
    // Run lasts 4640 / 4800 s, walk 17280 / 4800 s, bind 0 s.
    EXPECT_EQ(clips[0].start, 0);
    // Run: 4640 / 4800 * 10 = 9.67, rounded to 10. The end frame belongs to the clip, so the walk
    // starts at 11 and takes 36 frames more, to 47. The bind pose has no length and takes the
    // single frame 48; frames 0 to 48 make the total of 49.
    EXPECT_EQ(clips[0].end, 10);
    EXPECT_EQ(clips[1].start, 11);
    EXPECT_EQ(clips[1].end, 11 + 36);
    EXPECT_EQ(clips[2].start, 48);
    EXPECT_EQ(clips[2].end, 48);
    EXPECT_EQ(imported.model.model.totalFrames, 49);
    EXPECT_EQ(imported.model.model.fps, 10);
}

TEST(ImportPose, OneWarningForVerticesWithSeveralWeights) {
    Imported imported(Wuson);
    // Matches are counted rather than just looked for, so the same warning repeated for further
    // meshes or vertices would fail.
    int count = 0;
    for (const std::string &w : imported.model.warnings)
        count += w.find("vertices had more than one bone weight: each is bound to its largest") != std::string::npos;
    EXPECT_EQ(count, 1);
}

// --- placing the figure -----------------------------------------------------------------------

// A box 1 wide, 2 deep and 4 tall standing along the source's up axis, with a nose on the
// side the source calls its front.
std::string WriteNosedBox(const TempDir &dir, const std::string &up, const std::string &front) {
    // Turns a sign and a letter into a unit vector: the letter's distance from 'x' is the index,
    // so "-y" gives (0, -1, 0). The name needs exactly this form.
    auto axis = [](const std::string &name) {
        Point p(0, 0, 0);
        p[name[1] - 'x'] = name[0] == '-' ? -1 : 1;
        return p;
    };
    // The ^ operator is assimp's cross product. Up +y and front +z give side +x, and the other
    // cases are rotations of that, so the box is turned but not mirrored.
    Point u = axis(up), f = axis(front), s = u ^ f;  // side, up and front
    std::string text;
    auto vertex = [&](double a, double b, double c) {
        Point p = s * a + u * b + f * c;
        text += "v " + std::to_string(p.x) + " " + std::to_string(p.y) + " " + std::to_string(p.z) + "\n";
    };
    // The bits of k choose the corner: 1 the side, 2 the height, 4 front or back. OBJ counts from
    // 1, so corner k is vertex k + 1 in the faces below.
    for (int k = 0; k < 8; ++k) vertex(k & 1 ? 0.5 : -0.5, k & 2 ? 4 : 0, k & 4 ? 1 : -1);
    vertex(0, 3, 3);  // the nose
    // Six quads for the box, then a triangle from its lower front edge (5 and 6) to the nose (9),
    // which makes the nose part of the surface rather than a loose point.
    text += "f 1 2 4 3\nf 5 7 8 6\nf 1 5 6 2\nf 3 4 8 7\nf 1 3 7 5\nf 2 6 8 4\nf 5 6 9\n";
    return dir.Write("box.obj", std::vector<uint8_t>(text.begin(), text.end()));
}

// up and front describe the source file's axes; the two options are what the command is told. The
// facing is named as it stands after up has been turned to +y: with z up, (x, y, z) becomes (x, z,
// -y), so a front of -y is called +z while +x stays +x.
struct FacingCase {
    const char *up, *front, *upOption, *facingOption;
};

void PrintTo(const FacingCase &c, std::ostream *os) { *os << c.upOption << " " << c.facingOption; }

class ImportFacing : public testing::TestWithParam<FacingCase> {};

TEST_P(ImportFacing, StandsOnYFacingPlusZ) {
    const FacingCase &c = GetParam();
    TempDir source;
    std::string box = WriteNosedBox(source, c.up, c.front);
    TempDir out;
    ToolRun run = RunTool("import '" + box + "' -o '" + out.File("box.ms3d") + "' --scale 10 --up " + c.upOption +
                          " --facing " + c.facingOption);
    ASSERT_EQ(run.status, 0) << run.output;
    InitAllegroForTextures();
    solidar::G3DObject object;
    ASSERT_EQ(object.LoadModel(out.File("box.ms3d").c_str()), 1) << solidar::errorMessage;
    // Starts inside out, so the first vertex replaces both corners.
    solidar::Vector3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
    for (int v = 0; v < object.vertexCount; ++v) {
        const solidar::Vector3 &p = object.posedVertices[v];
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    // The expected values are the box times the scale of 10: 4 tall gives 40 and 1 wide gives 10.
    EXPECT_NEAR(lo.y, 0, 1e-4);
    EXPECT_NEAR(hi.y, 40, 1e-4);
    EXPECT_NEAR(hi.x - lo.x, 10, 1e-4);
    EXPECT_NEAR(lo.x + hi.x, 0, 1e-4) << "centred";
    // In depth the source runs from -1 at the back to 3 at the nose, 4 in all. Its middle, 1,
    // moves to z = 0, which puts the nose at (3 - 1) * 10 = 20 and leaves 20 behind.
    EXPECT_NEAR(hi.z - lo.z, 40, 1e-4) << "the box's depth and the nose";
    int nose = 0;
    // The nose is found by its position, so the test does not depend on the order in which the
    // import writes vertices.
    for (int v = 1; v < object.vertexCount; ++v)
        if (object.posedVertices[v].z > object.posedVertices[nose].z) nose = v;
    EXPECT_NEAR(object.posedVertices[nose].z, 20, 1e-4) << "the nose points to +z";
    EXPECT_NEAR(object.posedVertices[nose].y, 30, 1e-4);
    EXPECT_NEAR(object.posedVertices[nose].x, 0, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(Table, ImportFacing,
                         testing::Values(FacingCase{"+y", "+z", "y", "+z"}, FacingCase{"+y", "-z", "y", "-z"},
                                         FacingCase{"+y", "+x", "y", "+x"}, FacingCase{"+y", "-x", "y", "-x"},
                                         // Blender's front view: z up, the front toward -y
                                         FacingCase{"+z", "-y", "z", "+z"}, FacingCase{"+z", "+x", "z", "+x"}));

// An OBJ quad facing +z, its texture coordinates starting at the bottom left as OBJ's do.
TEST(ImportPlacement, TexturesStayUprightAndFrontFacesFaceTheViewer) {
    TempDir source;
    std::string obj = "v -1 0 0\nv 1 0 0\nv 1 2 0\nv -1 2 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nmtllib q.mtl\nusemtl t\n"
                      "f 1/1 2/2 3/3 4/4\n";
    std::string mtl = "newmtl t\nmap_Kd skin.png\n";
    source.Write("q.mtl", std::vector<uint8_t>(mtl.begin(), mtl.end()));
    std::string path = source.Write("q.obj", std::vector<uint8_t>(obj.begin(), obj.end()));
    // Width and height differ so that swapped texture coordinates or a wrong size would show.
    ASSERT_TRUE(WriteTexture(source.File("skin.png"), 64, 32));
    Imported imported(path);
    const solidar::G3DObject &quad = imported.object;
    ASSERT_NE(quad.textures[0], nullptr);
    for (int t = 0; t < quad.triangleCount; ++t)
        for (int k = 0; k < 3; ++k) {
            const solidar::Vector3 &p = quad.vertices[quad.triangles[t].vertexIndices[k]];
            // The plugin's coordinates are in pixels, not from 0 to 1: the right edge is 64, the
            // texture's width. OBJ counts v from the bottom and the plugin from the top, so the
            // lower corners get 32 and the upper ones 0.
            EXPECT_FLOAT_EQ(quad.triangles[t].u[k], p.x > 0 ? 64 : 0);
            EXPECT_FLOAT_EQ(quad.triangles[t].v[k], p.y > 0 ? 0 : 32) << "the top row of the texture at the top";
        }
    // The plugin's normals of a face turned to the viewer point to -z, as the sample hero's.
    for (int v = 0; v < quad.vertexCount; ++v) EXPECT_NEAR(quad.normals[v].z, -1, 1e-6);
}

// solidar info measures what solidar import sized.
TEST(ImportPlacement, HeightOrScaleSizeTheModel) {
    TempDir source;
    std::string box = WriteNosedBox(source, "+y", "+z");
    // The key chooses the measure: "fixedView" is the height in pixels in the fixed view, "above"
    // the height over the ground in model units. The box is 4 tall, so a scale of 3 gives 12; with
    // no option the default of 80 pixels applies.
    struct Case {
        std::string option;
        const char *key;
        double value;
    } cases[] = {{"--height 50", "fixedView", 50}, {"", "fixedView", 80}, {"--scale 3", "above", 12}};
    for (const Case &c : cases) {
        TempDir out;
        ToolRun run = RunTool("import '" + box + "' -o '" + out.File("box.ms3d") + "' " + c.option);
        ASSERT_EQ(run.status, 0) << run.output;
        ToolRun info = RunTool("info '" + out.File("box.ms3d") + "' --json");
        ASSERT_EQ(info.status, 0) << info.output;
        nlohmann::json measured = nlohmann::json::parse(info.output);
        // Comparing with a std::string compares the text; two plain char pointers would be
        // compared by address.
        double value = c.key == std::string("above") ? measured["above"].get<double>()
                                                    : measured["fixedView"]["height"].get<double>();
        EXPECT_NEAR(value, c.value, 0.01) << c.option;
        // Nothing reaches under y = 0, whichever way the size was chosen.
        EXPECT_EQ(measured["below"], 0) << c.option;
        EXPECT_EQ(measured["faces"], "+z");
    }
}

// --- the command ------------------------------------------------------------------------------

TEST(ImportCommand, JsonNamesTheOutputCountsTexturesClipsAndWarnings) {
    TempDir out;
    // The wuson folder is not created beforehand, so the command has to make it.
    ToolRun run = RunTool("import '" + Wuson + "' -o '" + out.File("wuson/wuson.ms3d") + "' --json");
    ASSERT_EQ(run.status, 0) << run.output;
    // Parsing begins at the first brace, so text printed ahead of the JSON does no harm.
    nlohmann::json info = nlohmann::json::parse(run.output.substr(run.output.find('{')));
    EXPECT_EQ(info["output"], out.File("wuson/wuson.ms3d"));
    EXPECT_EQ(info["vertices"], 4637);
    EXPECT_EQ(info["triangles"], 3732);
    EXPECT_EQ(info["joints"], 38);
    EXPECT_EQ(info["materials"], 1);
    ASSERT_EQ(info["textures"].size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(info["textures"][0].get<std::string>()));
    // Keyed 24 times a second: a keyframe every game frame, 40 a second (run 0.97 s, walk 3.6 s).
    EXPECT_EQ(info["animationSpeed"], 1);
    // The end frames are inclusive: the walk of 3.6 s takes 144 frames, 40 + 144 = 184, and the
    // bind pose is the one frame after it.
    EXPECT_EQ(info["clips"], nlohmann::json::parse(R"([{"name": "Wuson_Run", "start": 0, "end": 39},
        {"name": "Wuson_Walk", "start": 40, "end": 184}, {"name": "Wuson_Bind", "start": 185, "end": 185}])"));
    EXPECT_EQ(info["axes"], "up +y, front +z (the file does not say: assumed)");
    ASSERT_TRUE(info["warnings"].is_array());
    // dump turns the whole list into one text, so the warning may stand anywhere in it.
    EXPECT_NE(info["warnings"].dump().find("2260 vertices had more than one bone weight"), std::string::npos);
    EXPECT_EQ(info["sheet"], out.File("wuson/wuson-sheet.png"));
    // The full listing also catches files left over from the import.
    EXPECT_EQ(FilesIn(out.File("wuson")),
              (std::vector<std::string>{"wuson-colour-808080.png", "wuson-sheet.png", "wuson.ms3d"}));
}

TEST(ImportCommand, TextPrintsTheClipRangesForTheScript) {
    TempDir out;
    ToolRun run = RunTool("import '" + SimpleSkin + "' -o '" + out.File("skin.ms3d") + "'");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("wrote " + out.File("skin.ms3d") + ": 10 vertices, 8 triangles, 2 joints, 1 materials"),
              std::string::npos)
        << run.output;
    // 5.5 seconds keyed twice a second: AnimationSpeed 4, 10 keyframes a second
    EXPECT_NE(run.output.find("  0 55 \"animation 0\""), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("AnimationSpeed 4: give the character this AnimationSpeed"), std::string::npos) << run.output;
}

// Both models go into the same folder, where an image file keeps its own name and an embedded
// image is named after the output model, so their files stand side by side.
TEST(ImportCommand, TexturesAreCopiedOrWrittenAsPngBesideTheModel) {
    TempDir out;
    ASSERT_EQ(RunTool("import '" + Duck + "' -o '" + out.File("duck.ms3d") + "'").status, 0);
    ASSERT_EQ(RunTool("import '" + Models + "glTF2/BoxTextured-glTF-Binary/BoxTextured.glb' -o '" + out.File("box.ms3d") + "'").status, 0);
    EXPECT_EQ(FilesIn(out.path()),
              (std::vector<std::string>{"box-sheet.png", "box-texture0.png", "box.ms3d", "duck-sheet.png", "duck.ms3d",
                                        "duckCM.tga"}));
    std::ifstream png(out.File("box-texture0.png"), std::ios::binary);
    char magic[4] = {};
    png.read(magic, 4);
    // A PNG file starts with a byte that is not text, followed by these three letters, so the
    // comparison skips the first. The zeroed buffer makes a missing or short file fail here.
    EXPECT_EQ(std::string(magic + 1, 3), "PNG");
    InitAllegroForTextures();
    solidar::G3DObject box;
    ASSERT_EQ(box.LoadModel(out.File("box.ms3d").c_str()), 1);
    ASSERT_NE(box.textures[0], nullptr);
    // 256 is the width of the embedded picture; a colour fill standing in for it would be 8 wide.
    EXPECT_EQ(box.textures[0]->w, 256);
}

TEST(ImportCommand, AMissingTextureIsAWarningAndTheColourStands) {
    TempDir source;
    // nowhere.png is not written, so the import falls back to Kd: 1 0 0 becomes ff0000 in the
    // texture's name.
    std::string mtl = "newmtl red\nKd 1 0 0\nmap_Kd nowhere.png\n";
    source.Write("red.mtl", std::vector<uint8_t>(mtl.begin(), mtl.end()));
    std::string obj = "mtllib red.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl red\nf 1 2 3\n";
    std::string path = source.Write("red.obj", std::vector<uint8_t>(obj.begin(), obj.end()));
    TempDir out;
    ToolRun run = RunTool("import '" + path + "' -o '" + out.File("red.ms3d") + "' --json");
    ASSERT_EQ(run.status, 0) << run.output;
    nlohmann::json info = nlohmann::json::parse(run.output.substr(run.output.find('{')));
    EXPECT_EQ(info["warnings"][0], "material \"red\": texture \"nowhere.png\" not found; drawn in its diffuse colour");
    EXPECT_EQ(FilesIn(out.path()), (std::vector<std::string>{"red-colour-ff0000.png", "red-sheet.png", "red.ms3d"}));
}

// --- damaged and oversized textures -------------------------------------------------------------

using Bytes = std::vector<uint8_t>;

// Reads through stream buffer iterators, which pass on whitespace and zero bytes unchanged. A file
// that cannot be opened gives an empty result.
Bytes FileBytes(const std::string &path) {
    std::ifstream stream(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

// A triangle whose material "m" names texture, in an OBJ of the given name.
std::string WriteTexturedObj(const TempDir &dir, const std::string &name, const std::string &texture) {
    // The blue Kd shows when the texture is refused: the fallback image is then named with 0000ff.
    dir.WriteText(name + ".mtl", "newmtl m\nKd 0 0 1\nmap_Kd " + texture + "\n");
    return dir.WriteText(name + ".obj", "mtllib " + name + ".mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\n"
                                        "vt 0 1\nusemtl m\nf 1/1 2/2 3/3\n");
}

// An image written by Allegro and then damaged where a damaged file is: Allegro's readers
// would write outside their memory, loadpng and jpgalleg leak (the sanitizers watch), or a
// lying header would make a texture of its declared size.
TEST(ImportTextures, DamagedImagesAreWarnedOfAndTheColourStands) {
    TempDir source;
    const std::string refused = " is not an image the plugin reads (PNG, baseline JPEG, BMP, TGA, PCX, LBM); "
                                "drawn in its diffuse colour";
    const struct {
        const char *name;
        int w, h;
        // Changes the file's bytes in place. In the BMP header the bytes at 20 and 24 are the
        // third of width and height, low byte first, so setting them to 1 adds 65536 to the 16
        // already there. The last case leaves the file intact and is refused for its width alone.
        std::function<void(Bytes &)> damage;
    } cases[] = {
        {"cut.png", 64, 64, [](Bytes &b) { b.resize(b.size() / 2); }},
        {"flipped.png", 64, 64, [](Bytes &b) { b[b.size() - 20] ^= 0x55; }},
        {"cut.jpg", 64, 64, [](Bytes &b) { b.resize(b.size() * 3 / 4); }},
        {"huge.bmp", 16, 16, [](Bytes &b) { b[20] = b[24] = 1; }},     // 65552 x 65552
        {"palette.tga", 16, 16, [](Bytes &b) { b[1] = 1, b[6] = 1; }},  // a colour map of 256 past 0
        {"too-wide.png", 16385, 1, [](Bytes &) {}},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(WriteTexture(source.File(c.name), c.w, c.h)) << c.name;
        Bytes bytes = FileBytes(source.File(c.name));
        c.damage(bytes);
        // Written back under the same name, so the extension still announces the format that was
        // damaged.
        source.Write(c.name, bytes);
        // The model takes the image's name up to the dot. cut.png and cut.jpg thus share cut.obj,
        // which works because a case is finished before the next one rewrites it.
        std::string model = WriteTexturedObj(source, std::string(c.name).substr(0, std::string(c.name).find('.')), c.name);
        Imported imported(model);
        // Comparing the whole list also proves that no second warning was given.
        EXPECT_EQ(imported.model.warnings, std::vector<std::string>{"material \"m\": texture \"" + std::string(c.name) + "\"" + refused})
            << c.name;
        ASSERT_EQ(imported.model.textures.size(), 1u) << c.name;
        EXPECT_EQ(imported.model.textures[0].name, "model-colour-0000ff.png") << c.name;
        ASSERT_NE(imported.object.textures[0], nullptr) << c.name;
        // Colour textures are 8 pixels wide and none of the images above is, so this shows that
        // the damaged picture was not loaded.
        EXPECT_EQ(imported.object.textures[0]->w, 8) << c.name;
    }
}

// The image data of the texture embedded in a GLB damaged: a PNG that libpng refuses.
TEST(ImportTextures, ADamagedEmbeddedImageIsWarnedOf) {
    TempDir source;
    Bytes glb = FileBytes(Models + "glTF2/BoxTextured-glTF-Binary/BoxTextured.glb");
    // The embedded picture is located by the start of the PNG signature and by the name of its
    // closing chunk.
    const Bytes png = {0x89, 'P', 'N', 'G'}, end = {'I', 'E', 'N', 'D'};
    auto start = std::search(glb.begin(), glb.end(), png.begin(), png.end());
    auto last = std::search(start, glb.end(), end.begin(), end.end());
    // If no PNG is found, start is already the end of the data and the second search returns the
    // end as well, so this one check covers both.
    ASSERT_NE(last, glb.end());
    // One byte in the middle of the picture is flipped. The length stays the same, so the sizes
    // and offsets in the GLB remain right and just the image is broken.
    start[(last - start) / 2] ^= 0x55;
    Imported imported(source.Write("box.glb", glb));
    ASSERT_EQ(imported.model.warnings.size(), 1u);
    EXPECT_NE(imported.model.warnings[0].find(": embedded texture 0 (png) is not an image the plugin reads; drawn in its diffuse colour"),
              std::string::npos)
        << imported.model.warnings[0];
    ASSERT_EQ(imported.model.textures.size(), 1u);
    // Only the beginning is compared, which leaves the material's colour open.
    EXPECT_EQ(imported.model.textures[0].name.find("model-colour-"), 0u) << imported.model.textures[0].name;
}

TEST(ImportTextures, ALargerImageIsScaledDownToWhatThePluginReads) {
    TempDir source;
    // Too wide for the plugin but still scaled, unlike the 16385 pixels refused among the damaged
    // images. The height is within the limit and stays at 10, so the picture is not shrunk in
    // proportion.
    ASSERT_TRUE(WriteTexture(source.File("wide.png"), 5000, 10));
    Imported imported(WriteTexturedObj(source, "wide", "wide.png"));
    EXPECT_EQ(imported.model.warnings, std::vector<std::string>{"material \"m\": texture \"wide.png\" of 5000x10 scaled "
                                                                "down to 4096x10 (the plugin reads at most 4096 pixels a side)"});
    ASSERT_EQ(imported.model.textures.size(), 1u);
    const std::shared_ptr<BITMAP> &scaled = imported.model.textures[0].image;
    ASSERT_NE(scaled, nullptr);
    EXPECT_EQ(scaled->w, 4096);
    EXPECT_EQ(scaled->h, 10);
    EXPECT_NE(imported.object.textures[0], nullptr) << "the plugin reads it";
}

// --- what does not fit ------------------------------------------------------------------------

// Triangles of their own vertices, or a grid of side x side squares sharing them, spread
// over materials.
std::string WriteObj(const TempDir &dir, const std::string &name, int count, bool grid, int materials = 1) {
    // count means different things: without grid it is the number of triangles, giving 3 * count
    // vertices; with grid it is the squares along a side, giving (count + 1) squared vertices and
    // 2 * count * count triangles.
    std::string obj, mtl;
    if (materials > 1) {
        obj += "mtllib " + name + ".mtl\n";
        // The blue part grows by 0.005 from one material to the next, so no two are equal and
        // joining equal ones could not lower the count.
        for (int m = 0; m < materials; ++m) mtl += "newmtl m" + std::to_string(m) + "\nKd 0.5 0.5 " + std::to_string(m / 200.0) + "\n";
        dir.Write(name + ".mtl", std::vector<uint8_t>(mtl.begin(), mtl.end()));
    }
    auto vertex = [&](int x, int y, int z) {
        obj += "v " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z) + "\n";
    };
    if (grid) {
        for (int y = 0; y <= count; ++y)
            for (int x = 0; x <= count; ++x) vertex(x, y, 0);
        for (int y = 0; y < count; ++y)
            for (int x = 0; x < count; ++x) {
                // The corners of a square, counted from 1 as OBJ does, with count + 1 vertices to
                // a row. For count 2, x 1, y 0 they are a = 2, b = 3, c = 5, d = 6.
                int a = y * (count + 1) + x + 1, b = a + 1, c = a + count + 1, d = c + 1;
                obj += "f " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(d) + "\n";
                obj += "f " + std::to_string(a) + " " + std::to_string(d) + " " + std::to_string(c) + "\n";
            }
    } else {
        for (int t = 0; t < count; ++t) {
            // Each triangle is moved along x by its number, so no two share a position and merging
            // equal vertices would not reduce them.
            vertex(t, 0, 0), vertex(t, 1, 0), vertex(t, 0, 1);
            if (materials > 1) obj += "usemtl m" + std::to_string(t % materials) + "\n";
            obj += "f " + std::to_string(3 * t + 1) + " " + std::to_string(3 * t + 2) + " " + std::to_string(3 * t + 3) + "\n";
        }
    }
    return dir.Write(name + ".obj", std::vector<uint8_t>(obj.begin(), obj.end()));
}

// An MS3D source: bones each holding one vertex of a triangle fan, below a chain of two
// moving joints written last (MS3D vertices name at most 128 joints).
std::string WriteJointed(const TempDir &dir, const std::string &name, int bones, float lastKeyTime) {
    au::Ms3dModel model;
    // Adds a joint that turns and moves between time 0 and lastKeyTime, in seconds. The parent is
    // given by name, so it may be added after its children, as top1 is.
    auto joint = [&](const std::string &jointName, const std::string &parent) {
        au::Ms3dJoint j;
        j.name = jointName;
        j.parentName = parent;
        j.position = V(1, 0, 0);
        j.rotationKeys = {{0, V(0, 0, 0)}, {lastKeyTime, V(0, 0, 1)}};
        j.translationKeys = {{0, V(0, 0, 0)}, {lastKeyTime, V(0, 1, 0)}};
        model.joints.push_back(j);
    };
    for (int b = 0; b < bones; ++b) {
        joint("bone" + std::to_string(b), "top1");
        // Joint b is the b-th in the list, so the vertex can name it by its number. The index is a
        // signed byte, which is why the bones come first: with 127 bones the two joints after them
        // are 127 and 128, and 128 would not fit.
        model.vertices.push_back({V(float(b), 1, 0), int8_t(b)});
    }
    joint("top0", "");
    joint("top1", "top0");
    // The hub of the fan, at index bones; joint -1 binds it to none.
    model.vertices.push_back({V(0, 0, 0), -1});
    std::vector<uint16_t> group;
    for (int b = 0; b + 1 < bones; ++b) {
        au::Ms3dTriangle t;
        // With 3 bones the hub is vertex 3 and the triangles are (3, 0, 1) and (3, 1, 2): one
        // fewer than there are bones.
        t.vertexIndices[0] = uint16_t(bones), t.vertexIndices[1] = uint16_t(b), t.vertexIndices[2] = uint16_t(b + 1);
        model.triangles.push_back(t);
        group.push_back(uint16_t(b));
    }
    model.groups = {{"fan", group, -1}};
    return dir.Write(name + ".ms3d", au::WriteMs3d(model));
}

TEST(ImportLimits, RefusedWithTheLimitNamedAndNothingWritten) {
    TempDir source;
    // The sizes pass one limit at a time. 23334 separate triangles have 70002 vertices; a grid of
    // 190 has 72200 triangles but just 191 * 191 = 36481 vertices; 127 bones and the two above
    // them make 129 joints. 7000 seconds at 10 keyframes a second need 70000 keys and one more for
    // frame 0. none.obj is not written, and the message has to name it.
    struct Case {
        std::string input;
        std::string message;
    } cases[] = {
        {WriteObj(source, "vertices", 70000 / 3 + 1, false), "70002 vertices: an MS3D file holds at most 65535"},
        {WriteObj(source, "triangles", 190, true), "72200 triangles: an MS3D file holds at most 65535"},
        {WriteObj(source, "materials", 130, false, 130), "130 materials: an MS3D file holds at most 128"},
        {WriteJointed(source, "joints", 127, 1), "129 joints: an MS3D file holds at most 128"},
        {WriteJointed(source, "long", 3, 7000),
         "70001 keyframes at AnimationSpeed 4: an MS3D joint holds at most 65535 keys (give a higher --animspeed)"},
        {Models + "OBJ/testpoints.obj", "no triangles to import"},
        {source.File("none.obj"), "none.obj"},
    };
    for (const Case &c : cases) {
        // A new folder for each case, so that a file left by one refusal is not blamed on another.
        TempDir out;
        ToolRun run = RunTool("import '" + c.input + "' -o '" + out.File("x.ms3d") + "'");
        EXPECT_EQ(run.status, 1) << c.message;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        EXPECT_TRUE(FilesIn(out.path()).empty()) << c.message;
    }
}

TEST(ImportLimits, AFailedWriteLeavesNoFile) {
    TempDir out;
    std::filesystem::create_directories(out.File("duck.ms3d"));  // the model's name is taken by a folder
    ToolRun run = RunTool("import '" + Duck + "' -o '" + out.File("duck.ms3d") + "'");
    EXPECT_EQ(run.status, 1) << run.output;
    // The textures and the sheet must be gone too, not just the model; the folder that blocked the
    // name stays.
    EXPECT_EQ(FilesIn(out.path()), std::vector<std::string>{"duck.ms3d"});
    EXPECT_TRUE(std::filesystem::is_empty(out.File("duck.ms3d")));
}

// Status 2 means the command is incomplete, with the input or -o absent; status 1 means that a
// given value was refused. Height and scale are refused together because either one alone settles
// the size.
TEST(ImportCommand, UsageErrors) {
    TempDir out;
    std::string ok = "'" + Duck + "' -o '" + out.File("d.ms3d") + "'";
    EXPECT_EQ(RunTool("import").status, 2);
    EXPECT_EQ(RunTool("import '" + Duck + "'").status, 2);
    EXPECT_EQ(RunTool("import " + ok + " --up x").status, 1);
    EXPECT_EQ(RunTool("import " + ok + " --facing up").status, 1);
    EXPECT_EQ(RunTool("import " + ok + " --fps 0").status, 1);
    EXPECT_EQ(RunTool("import " + ok + " --height 10 --scale 2").status, 1);
    EXPECT_EQ(RunTool("import '" + Duck + "' -o '" + out.File("d.obj") + "'").status, 1);
    ToolRun help = RunTool("import --help");
    EXPECT_EQ(help.status, 0);
    // Searching backwards from position 0 can match there or not at all, so this tests that the
    // output begins with the usage line.
    EXPECT_EQ(help.output.rfind("usage: solidar import", 0), 0u);
    // Checked after all the runs: none of the refused commands wrote into the folder.
    EXPECT_TRUE(FilesIn(out.path()).empty());
}

}  // namespace
