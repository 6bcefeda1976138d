// Paths a game names that are not regular files: every reader refuses them at once with
// its "Unable to open file" message instead of hanging in open or reading without end.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "formats/byte_cursor.h"
#include "model/g3d_object.h"
#include "support/model_fixtures.h"

using namespace solidar;
using namespace model_fixtures;
namespace au = solidar_authoring;

namespace {

// A folder, a FIFO (which would block an ordinary open) and a link to /dev/zero (which
// never ends), each named name.ext.
std::vector<std::string> NotRegularFiles(const TempDir &dir, const std::string &ext) {
    const std::string folder = dir.File("folder" + ext), fifo = dir.File("fifo" + ext), zero = dir.File("zero" + ext);
    std::filesystem::create_directories(folder);
    // ASSERT works only in functions that return void, so a failure here is reported without
    // stopping.
    EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Opening the link reaches a character device. A reader that merely capped its length would
    // come to an end, but would take the zeros for a file's contents.
    std::filesystem::create_symlink("/dev/zero", zero);
    return {folder, fifo, zero};
}

TEST(FileKinds, ModelsAnimationsAndMapsMustBeRegularFiles) {
    TempDir dir;
    const struct {
        const char *ext;
        // The path's extension picks the reader, which is why both LoadModel and LoadAnimation
        // report as LoadMS3D when given a .ms3d path.
        std::function<int(G3DObject &, const char *)> load;
        const char *message;
    } cases[] = {
        {".ms3d", [](G3DObject &o, const char *p) { return o.LoadModel(p); }, "G3DObject::LoadMS3D - Unable to open file: "},
        {".emd", [](G3DObject &o, const char *p) { return o.LoadModel(p); }, "G3DObject::LoadModel - Unable to open file: "},
        {".ms3d", [](G3DObject &o, const char *p) { return o.LoadAnimation(0, 0, 5, p); },
         "G3DObject::LoadMS3D - Unable to open file: "},
        {".esq", [](G3DObject &o, const char *p) { return o.LoadAnimation(0, 0, 5, p); },
         "G3DObject::LoadAnimation - Unable to open file: "},
        {".shd", [](G3DObject &, const char *p) { int8_t map[CelShadingBands]; return G3DObject::LoadLightMap(p, map); },
         "G3DObject::LoadLightMap - Unable to open file: "},
    };
    const std::string model = dir.Write("quad.ms3d", au::WriteMs3d(SquareMs3d()));
    for (const auto &c : cases) {
        // Two cases use .ms3d, and mkfifo fails on a name that already exists.
        TempDir own;  // fresh names for each case
        for (const std::string &path : NotRegularFiles(own, c.ext)) {
            G3DObject object;
            // A good model comes first, so that an animation has something to animate and the path
            // under test is the only reason to refuse.
            ASSERT_EQ(object.LoadModel(model.c_str()), 1);
            EXPECT_EQ(c.load(object, path.c_str()), 0) << path;
            EXPECT_EQ(std::string(errorMessage), c.message + path);
            // Nothing has filled slot 0, so any other count would mean that part of a refused file
            // was stored.
            EXPECT_EQ(object.animations[0].frameCount, 0);
        }
    }
}

TEST(FileKinds, AnEmdSkeletonThatIsNoRegularFileLeavesTheMeshUnanimated) {
    TempDir dir;
    au::EmdModel emd;
    emd.textures = {""};
    const std::string model = dir.Write("hero.emd", au::WriteEmd(emd));
    ASSERT_EQ(mkfifo(dir.File("hero.esq").c_str(), 0600), 0);
    G3DObject object;
    // The load succeeds and still leaves a message: the mesh is there, and errorMessage tells why
    // it has no joints. A return of 1 therefore does not mean that there is nothing to report.
    EXPECT_EQ(object.LoadModel(model.c_str()), 1);
    EXPECT_EQ(std::string(errorMessage), "G3DObject::LoadModel - Unable to open file: " + dir.File("hero.esq"));
    EXPECT_EQ(object.jointCount, 0);
}

TEST(FileKinds, ATextureThatIsNoRegularFileLeavesTheMaterialUntextured) {
    InitAllegroForTextures();
    TempDir dir;
    ASSERT_EQ(mkfifo(dir.File("skin.png").c_str(), 0600), 0);
    au::Ms3dModel model = SquareMs3d();
    model.materials = {{"m", "skin.png"}};
    model.groups[0].materialIndex = 0;
    G3DObject object;
    ModelDescription description;
    ASSERT_EQ(object.LoadModel(dir.Write("m.ms3d", au::WriteMs3d(model)).c_str(), &description), 1);
    // The material keeps its place in textures with a null entry, and the reason is given per
    // texture in the description while the load as a whole returns 1.
    EXPECT_EQ(object.textures[0], nullptr);
    EXPECT_EQ(description.textures[0].refusal, "cannot be opened as a regular file");
}

TEST(FileKinds, ReadersTakeNoMoreThanTheirFormatCanUse) {
    TempDir dir;
    const std::string path = dir.Write("long.bin", std::vector<uint8_t>(200000, 7));
    std::vector<uint8_t> bytes;
    // The limit cuts the file instead of failing: 70000 of the 200000 bytes are read and the call
    // succeeds.
    ASSERT_TRUE(ReadFileBytes(path.c_str(), 70000, bytes));
    EXPECT_EQ(bytes.size(), 70000u);
    // The same vector is passed again. Ending with 200000 bytes, not 270000, shows that its old
    // contents are replaced.
    ASSERT_TRUE(ReadFileBytes(path.c_str(), 1 << 20, bytes));
    EXPECT_EQ(bytes.size(), 200000u);
}

}  // namespace
