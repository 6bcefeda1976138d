// solidar import against files that break assimp's readers, inputs that are no model file
// and outputs that would overwrite the input: one line, exit 1, nothing written.
#include <gtest/gtest.h>

#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/byte_cursor.h"
#include "importer/isolated_reading.h"
#include "importer/scene_reading.h"
#include "support/damaged_models.h"
#include "support/temp_dir.h"
#include "support/tool_runs.h"

namespace si = solidar_importer;
using damaged_models::Damage;

namespace {

// Feeds damaged, oversized and unsuitable inputs to the import command and checks its exit status,
// its message and what is left in the output folder. The helpers at the top copy, damage and list
// files. Most tests run the tool as a command; the two that look at leftover processes and at the
// scene handed back call ReadSceneIsolated in this process instead. Sources and outputs mostly
// live in separate temporary folders, so that an empty output folder proves nothing was written.
const std::string Models = "/usr/share/assimp/models/";
// Taken from the importer itself, so the tests follow its wording; a reason such as "took more
// than 1 s" comes right after it.
const std::string Failed = si::ReaderFailed;

// Does not tell its caller whether the reading worked, so a test that relies on the content has to
// check first that it is not empty, as TheOutputMayNotBeTheInput does.
std::vector<uint8_t> Bytes(const std::string &path) {
    std::vector<uint8_t> bytes;
    solidar::ReadFileBytes(path.c_str(), size_t(1) << 30, bytes);
    return bytes;
}

// Lists bare names, folders and links included, without going into subfolders. The order is
// unspecified, so sort before comparing more than one name.
std::vector<std::string> FilesIn(const std::string &folder) {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    return names;
}

// Keeps a path with spaces or brackets one argument on the command line. A single quote inside the
// text would end the quoting early.
std::string Quoted(const std::string &text) { return "'" + text + "'"; }

// The damaged copy of model, under its own file name in dir.
std::string WriteDamaged(const TempDir &dir, const std::string &model, const Damage &damage) {
    // The extension has to survive, because assimp goes by it when it picks a reader. The folders
    // are dropped: "MDL/MDL (HL1)/blend_additive.mdl" becomes blend_additive.mdl directly in dir.
    return dir.Write(std::filesystem::path(model).filename(), damaged_models::Damaged(Bytes(Models + model), damage));
}

struct DamagedCase {
    std::string model;
    Damage damage;
    std::string what;  // how the reader fails: the start of what follows Failed
};

// Found by solidar_damaged_imports: assertions, bad accesses and endless loops inside
// libassimp's readers (the sanitized build ends the bad accesses itself).
const DamagedCase DamagedCases[] = {
    {"3MF/box.3mf", {Damage::Flip, 132}, "crashed"},
    {"ASE/CameraRollAnim.ase", {Damage::Flip, 1301}, "crashed"},
    {"COB/molecule.cob", {Damage::Cut, 4549}, "crashed"},
    {"LWO/LWO2/MappingModes/earth_uv_cylindrical_y.lwo", {Damage::Flip, 6376}, "crashed"},
    {"MD5/SimpleCube.md5mesh", {Damage::Cut, 1075}, "crashed"},
    {"MDL/MDL (HL1)/blend_additive.mdl", {Damage::Cut, 504}, "crashed"},
    {"OpenGEX/camera.ogex", {Damage::Flip, 3641}, "crashed"},
    {"OpenGEX/light_issue1262.ogex", {Damage::Cut, 144}, "took more than 2 s"},
    {"PLY/cube.ply", {Damage::Cut, 41}, "took more than 2 s"},
};

// GoogleTest finds this by the argument's type when it prints a parameter, so it must stay in the
// namespace of DamagedCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const DamagedCase &c, std::ostream *out) { *out << c.model << " " << c.damage.Name(); }

class ImportDamaged : public testing::TestWithParam<DamagedCase> {};

TEST_P(ImportDamaged, TheReaderFailsInOneLineAndNothingIsWritten) {
    const DamagedCase &c = GetParam();
    TempDir source, out;
    const std::string input = WriteDamaged(source, c.model, c.damage);
    // The limit of 2 seconds is also in the table's "took more than 2 s"; change them together.
    ToolRun run = RunSolidar("import " + Quoted(input) + " -o " + Quoted(out.File("x.ms3d")) + " --time-limit 2");
    EXPECT_EQ(run.status, 1) << run.output;
    const std::string start = "solidar: " + input + ": " + Failed + c.what;
    // A search backwards from position 0 can match at the very start alone, so this is a prefix
    // test.
    EXPECT_EQ(run.output.rfind(start, 0), 0u) << run.output;
    // The first line break must be the last character, which means exactly one line. Empty output
    // would pass here, as npos equals size() - 1 then, but it fails the prefix test above.
    EXPECT_EQ(run.output.find('\n'), run.output.size() - 1) << run.output;
    EXPECT_TRUE(FilesIn(out.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(AssimpTestModels, ImportDamaged, testing::ValuesIn(DamagedCases),
                         [](const testing::TestParamInfo<DamagedCase> &param) {
                             // GoogleTest takes only letters, digits and underscores in these
                             // names, and they must differ within the suite. "PLY/cube.ply" gives
                             // "cube_" and the damage's name; two rows with the same stem and
                             // damage would clash.
                             std::string name = std::filesystem::path(param.param.model).stem().string() + "_" +
                                                param.param.damage.Name();
                             for (char &ch : name) {
                                 // The cast matters: isalnum is undefined for a negative char,
                                 // which a byte above 127 can be.
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             }
                             return name;
                         });

// A strip of 100 000 triangles: some 3 MB of text, far more once read.
std::string WriteStrip(const TempDir &dir) {
    std::string text;
    constexpr int Vertices = 100000;
    // The three moduli are primes with the product 716539, more than 100000, so no two vertices
    // share a position and none can be merged as duplicates.
    for (int i = 0; i < Vertices; ++i)
        text += "v " + std::to_string(i % 97) + " " + std::to_string(i % 89) + " " + std::to_string(i % 83) + "\n";
    // OBJ counts vertices from 1. The last face is 99998 99999 100000, so there are 99998
    // triangles.
    for (int i = 1; i + 2 <= Vertices; ++i)
        text += "f " + std::to_string(i) + " " + std::to_string(i + 1) + " " + std::to_string(i + 2) + "\n";
    return dir.WriteText("strip.obj", text);
}

// The same file is imported twice. The second run, under the default limits, gets past the reader
// and fails on the format's own maximum, which shows that the first failure came from the memory
// limit and not from the file.
TEST(ImportLimits, AReadingPastItsMemoryIsStopped) {
    TempDir source, out;
    const std::string input = Quoted(WriteStrip(source)) + " -o " + Quoted(out.File("x.ms3d"));
    ToolRun run = RunSolidar("import " + input + " --memory-limit 16");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find(": " + Failed + "needed more than 16 MB\n"), std::string::npos) << run.output;
    EXPECT_TRUE(FilesIn(out.path()).empty());
    run = RunSolidar("import " + input);  // read whole, then too large for the format
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output.find(Failed), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("an MS3D file holds at most"), std::string::npos) << run.output;
}

// The reader stopped at its limit leaves no process behind: it is killed and waited for.
TEST(ImportLimits, AStoppedReaderIsGone) {
    TempDir source;
    const std::string input = WriteDamaged(source, "PLY/cube.ply", {Damage::Cut, 41});
    // Reading in this process makes the reader's process a child of the test, which is what lets
    // waitpid below look for it.
    Assimp::Importer importer;
    std::string error;
    si::ReadLimits limits;
    limits.seconds = 1;
    EXPECT_EQ(si::ReadSceneIsolated(importer, input, limits, &error), nullptr);
    EXPECT_EQ(error, Failed + "took more than 1 s");
    // With WNOHANG, 0 would mean a child still running and a positive number one that had ended
    // but was not yet waited for. Only -1 with ECHILD says there is no child at all.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

// Turns a metadata value into text for comparing. The type tag decides the cast, so it must match
// what mData points to. Numbers with a fraction are compared to six decimals, nested metadata by
// its number of entries, and types not listed all give "?", which leaves the comparison to the
// type check.
std::string ValueText(const aiMetadataEntry &entry) {
    switch (entry.mType) {
        case AI_BOOL: return std::to_string(*static_cast<bool *>(entry.mData));
        case AI_INT32: return std::to_string(*static_cast<int32_t *>(entry.mData));
        case AI_UINT64: return std::to_string(*static_cast<uint64_t *>(entry.mData));
        case AI_FLOAT: return std::to_string(*static_cast<float *>(entry.mData));
        case AI_DOUBLE: return std::to_string(*static_cast<double *>(entry.mData));
        case AI_AISTRING: return static_cast<aiString *>(entry.mData)->C_Str();
        case AI_AIVECTOR3D: {
            const aiVector3D &v = *static_cast<aiVector3D *>(entry.mData);
            return std::to_string(v.x) + " " + std::to_string(v.y) + " " + std::to_string(v.z);
        }
        case AI_AIMETADATA: return std::to_string(static_cast<aiMetadata *>(entry.mData)->mNumProperties) + " entries";
        default: return "?";
    }
}

// What the child hands back is the scene assimp read: its tree, meshes, animations and the
// scene's metadata (units and axes of FBX and Collada files live there) and the names its
// materials find embedded textures by, also where assimp's binary form would not pass
// assimp's own checks (a LightWave texture's mapping).
TEST(ImportReading, TheSceneComesBackWhole) {
    for (const std::string model : {"FBX/animation_with_skeleton.fbx", "Collada/duck.dae", "X/Testwuson.X",
                                    "glTF2/BoxTextured-glTF-Binary/BoxTextured.glb",
                                    "LWO/LWO2/MappingModes/earth_planar_x.lwo", "FBX/embedded_ascii/box.FBX"}) {
        SCOPED_TRACE(model);
        // Each importer owns the scene it read and frees it when destroyed, so both have to
        // outlive the comparison.
        Assimp::Importer direct, isolated;
        const aiScene *expected = si::ReadScene(direct, Models + model);
        std::string error;
        const aiScene *scene = si::ReadSceneIsolated(isolated, Models + model, si::ReadLimits(), &error);
        ASSERT_NE(expected, nullptr);
        ASSERT_NE(scene, nullptr) << error;
        EXPECT_EQ(scene->mNumMeshes, expected->mNumMeshes);
        EXPECT_EQ(scene->mNumMaterials, expected->mNumMaterials);
        EXPECT_EQ(scene->mNumAnimations, expected->mNumAnimations);
        EXPECT_EQ(scene->mNumTextures, expected->mNumTextures);
        // A differing count is reported above without ending the test, so the loop stops at the
        // shorter list.
        for (unsigned t = 0; t < std::min(scene->mNumTextures, expected->mNumTextures); ++t) {
            EXPECT_EQ(scene->mTextures[t]->mWidth, expected->mTextures[t]->mWidth);
            EXPECT_STREQ(scene->mTextures[t]->mFilename.C_Str(), expected->mTextures[t]->mFilename.C_Str());
        }
        EXPECT_EQ(scene->mRootNode->mNumChildren, expected->mRootNode->mNumChildren);
        EXPECT_STREQ(scene->mRootNode->mName.C_Str(), expected->mRootNode->mName.C_Str());
        ASSERT_NE(expected->mMetaData, nullptr);
        ASSERT_NE(scene->mMetaData, nullptr);
        // This one ends the test on a difference, because the loop below indexes both lists by the
        // same count.
        ASSERT_EQ(scene->mMetaData->mNumProperties, expected->mMetaData->mNumProperties);
        for (unsigned i = 0; i < expected->mMetaData->mNumProperties; ++i) {
            const aiMetadataEntry &a = expected->mMetaData->mValues[i], &b = scene->mMetaData->mValues[i];
            EXPECT_STREQ(scene->mMetaData->mKeys[i].C_Str(), expected->mMetaData->mKeys[i].C_Str());
            EXPECT_EQ(b.mType, a.mType);
            EXPECT_EQ(ValueText(b), ValueText(a));
        }
    }
}

// Opening a FIFO for reading waits until someone writes, and /dev/zero never ends, so both have to
// be turned away before any reading. The FIFO and the folder end in .obj, which keeps the
// extension from being the reason for the refusal.
TEST(ImportFiles, AnInputThatIsNoFileIsRefusedAtOnce) {
    TempDir dir;
    const std::string fifo = dir.File("pipe.obj");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directories(dir.File("folder.obj"));
    const struct {
        std::string input, message;
    } cases[] = {
        {fifo, fifo + ": not a regular file"},
        {dir.File("folder.obj"), dir.File("folder.obj") + ": a folder, not a model file"},
        {"/dev/zero", "/dev/zero: not a regular file"},
        {dir.File("none.obj"), dir.File("none.obj") + ": cannot open it: No such file or directory"},
    };
    for (const auto &c : cases) {
        TempDir out;
        ToolRun run = RunSolidar("import " + Quoted(c.input) + " -o " + Quoted(out.File("x.ms3d")));
        EXPECT_EQ(run.status, 1) << c.input;
        EXPECT_EQ(run.output, "solidar: " + c.message + "\n");
        EXPECT_TRUE(FilesIn(out.path()).empty());
    }
}

// A file the model names that is no regular file (here its material library) is not read:
// the model comes in without it instead of the reader waiting for the FIFO's writer.
TEST(ImportFiles, AFifoTheModelNamesIsLeftOut) {
    TempDir dir;
    const std::string model = dir.WriteText("box.obj", "mtllib box.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    ASSERT_EQ(mkfifo(dir.File("box.mtl").c_str(), 0600), 0);
    // The time limit keeps the test from hanging should the reader wait for the FIFO after all.
    ToolRun run = RunSolidar("import " + Quoted(model) + " -o " + Quoted(dir.File("out/box.ms3d")) + " --time-limit 20");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(std::filesystem::is_regular_file(dir.File("out/box.ms3d")));
}

TEST(ImportFiles, TheOutputMayNotBeTheInput) {
    TempDir dir;
    const std::string input = dir.Write("jeep.ms3d", Bytes(Models + "MS3D/jeep1.ms3d"));
    const std::vector<uint8_t> before = Bytes(input);
    ASSERT_FALSE(before.empty());
    std::filesystem::create_symlink(input, dir.File("link.ms3d"));
    std::filesystem::create_hard_link(input, dir.File("hard.ms3d"));
    // The folder must exist for "sub/../jeep.ms3d" to resolve to the input.
    std::filesystem::create_directories(dir.File("sub"));
    // The input is reached by its own path, by a detour, by a symbolic link on either side and by
    // a hard link. Comparing path texts would catch just the first, and even resolved paths differ
    // for the hard link.
    const struct {
        std::string input, output;
    } cases[] = {
        {input, input},
        {input, dir.File("sub/../jeep.ms3d")},
        {input, dir.File("link.ms3d")},
        {dir.File("link.ms3d"), input},
        {input, dir.File("hard.ms3d")},
    };
    for (const auto &c : cases) {
        ToolRun run = RunSolidar("import " + Quoted(c.input) + " -o " + Quoted(c.output));
        EXPECT_EQ(run.status, 1) << c.output;
        EXPECT_EQ(run.output, "solidar: " + c.output + ": this is the input file: give the output another name\n");
    }
    EXPECT_EQ(Bytes(input), before);
    std::vector<std::string> names = FilesIn(dir.path());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"hard.ms3d", "jeep.ms3d", "link.ms3d", "sub"}));
    // Output that replaced the link with a regular file would leave the same four names, so the
    // link itself is checked too.
    EXPECT_TRUE(std::filesystem::is_symlink(dir.File("link.ms3d")));
}

TEST(ImportCommand, LimitsOutOfRangeAreUsageErrors) {
    TempDir out;
    const std::string ok = Quoted(Models + "OBJ/box.obj") + " -o " + Quoted(out.File("b.ms3d"));
    for (const std::string limit : {"--time-limit 0", "--time-limit 1.5", "--time-limit x", "--memory-limit 15",
                                    "--memory-limit 2000000"}) {
        ToolRun run = RunSolidar("import " + ok + " " + limit);
        EXPECT_EQ(run.status, 1) << limit;
        // The text before the space is the option, so "--time-limit 1.5" must be answered with
        // "--time-limit must be".
        EXPECT_NE(run.output.find(limit.substr(0, limit.find(' ')) + " must be"), std::string::npos) << run.output;
    }
    EXPECT_TRUE(FilesIn(out.path()).empty());
    // The same command succeeds with limits in range, so the failures above were due to the
    // limits.
    EXPECT_EQ(RunSolidar("import " + ok + " --time-limit 5 --memory-limit 512").status, 0);
}

}  // namespace
