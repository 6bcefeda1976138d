// solidar import stands models up and turns them to the viewer as their files or formats
// say, warns when one still lies down, and draws the sheet to check it by.
#include <gtest/gtest.h>

#include <assimp/scene.h>

#include <cstdlib>
#include <string>

#include "importer/source_axes.h"
#include "support/import_fixtures.h"
#include "support/tool_runs.h"

using namespace import_fixtures;
namespace si = solidar_importer;

namespace {

struct Extent {
    float width, height, depth;
};

Extent Measure(const solidar::G3DObject &object) {
    solidar::Vector3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
    for (int v = 0; v < object.vertexCount; ++v) {
        const solidar::Vector3 &p = object.posedVertices[v];
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    return {hi.x - lo.x, hi.y - lo.y, hi.z - lo.z};
}

bool HasWarning(const si::ImportedModel &model, const std::string &text) {
    for (const std::string &w : model.warnings)
        if (w.find(text) != std::string::npos) return true;
    return false;
}

struct UprightCase {
    const char *file;
    bool standing;  // a figure on two legs: taller than deep; else a beast on four, longer than tall
    const char *axes;
};

void PrintTo(const UprightCase &c, std::ostream *os) { *os << c.file; }

class ImportUpright : public testing::TestWithParam<UprightCase> {};

// Without options each model stands on its feet: a standing figure is over twice as tall as
// deep, a four-legged one longer than tall; and the other up axis would have laid it down.
TEST_P(ImportUpright, StandsWithoutOptions) {
    const UprightCase &c = GetParam();
    Imported imported(Models + c.file);
    Extent e = Measure(imported.object);
    if (c.standing)
        EXPECT_GT(e.height, 2 * e.depth) << e.width << " " << e.height << " " << e.depth;
    else
        EXPECT_LT(e.height, std::max(e.width, e.depth)) << e.width << " " << e.height << " " << e.depth;
    EXPECT_EQ(imported.model.orientation.substr(0, std::string(c.axes).size()), c.axes) << imported.model.orientation;
    EXPECT_FALSE(HasWarning(imported.model, "lying down"));

    si::ImportOptions other;
    other.up = imported.model.orientation.rfind("up +z", 0) == 0 ? si::UpAxis::Y : si::UpAxis::Z;
    Imported turned(Models + c.file, other);
    Extent t = Measure(turned.object);
    EXPECT_TRUE(c.standing ? t.height < 2 * t.depth : t.height > std::max(t.width, t.depth))
        << t.width << " " << t.height << " " << t.depth;
}

INSTANTIATE_TEST_SUITE_P(
    AssimpTestModels, ImportUpright,
    testing::Values(UprightCase{"BLEND/HUMAN.blend", true, "up +z, front -y (Blender files are z-up"},
                    UprightCase{"SMD/WusonSMD.smd", false, "up +z, front +x (Valve SMD files are z-up"},
                    // y-up files stay as they are
                    UprightCase{"X/Testwuson.X", false, "up +y, front +z (the file does not say"},
                    UprightCase{"X/BCN_Epileptic.X", true, "up +y, front +z"},
                    UprightCase{"Collada/human.zae", true, "up +y, front +z"},
                    UprightCase{"MD2/sydney.md2", true, "up +y, front +x (Quake II models look along +x)"},
                    UprightCase{"IQM/mrfixit.iqm", true, "up +y, front +x (Inter-Quake models look along +x)"}));

// The bull of assimp's tests in several formats: its long tail behind it puts the middle
// of its extent behind the middle of its mass, so the mass lies toward its head.
TEST(ImportFacing, TheSameBullFacesTheViewerWhereItsFormatSays) {
    const struct {
        const char *file;
        bool towardViewer;
    } cases[] = {
        {"X/Testwuson.X", true},
        {"B3D/WusonBlitz.b3d", true},
        {"OBJ/WusonOBJ.obj", false},  // OBJ says nothing: +z is assumed, and this one faces -z
    };
    for (const auto &c : cases) {
        Imported imported(Models + c.file);
        double sum = 0;
        for (int v = 0; v < imported.object.vertexCount; ++v) sum += imported.object.posedVertices[v].z;
        EXPECT_EQ(sum / imported.object.vertexCount > 2, c.towardViewer) << c.file << " " << sum / imported.object.vertexCount;
        EXPECT_EQ(sum / imported.object.vertexCount < -2, !c.towardViewer) << c.file;
    }
}

// --- the axes a file says it has ----------------------------------------------------------------

struct MetadataScene {
    aiScene scene;
    explicit MetadataScene(int up, int upSign, int front, int frontSign) {
        scene.mMetaData = aiMetadata::Alloc(5);
        scene.mMetaData->Set(0, "UpAxis", int32_t(up));
        scene.mMetaData->Set(1, "UpAxisSign", int32_t(upSign));
        scene.mMetaData->Set(2, "FrontAxis", int32_t(front));
        scene.mMetaData->Set(3, "FrontAxisSign", int32_t(frontSign));
        scene.mMetaData->Set(4, "UnitScaleFactor", 2.54);
    }
};

TEST(ImportAxes, TheFileHeaderDecidesThenTheFormat) {
    const struct {
        int up, upSign, front, frontSign;
        const char *path;
        const char *up_, *front_;  // detected
    } cases[] = {
        {2, 1, 1, -1, "a.fbx", "+z", "-y"},  // z-up, front toward -y
        {1, 1, 2, -1, "a.fbx", "+y", "-z"},
        {1, 1, 2, 1, "a.blend", "+y", "+z"},   // the header wins over the format
        {1, 1, 1, 1, "a.blend", "+z", "-y"},   // up and front on one axis: not believed
        {5, 1, 2, 1, "a.SMD", "+z", "+x"},     // an axis out of range: not believed
        {1, 0, 2, 1, "a.obj", "+y", "+z"},     // a sign of 0: nothing known
    };
    for (const auto &c : cases) {
        MetadataScene source(c.up, c.upSign, c.front, c.frontSign);
        si::SourceAxes axes = si::DetectAxes(source.scene, c.path);
        EXPECT_EQ(si::AxisName(axes.up), c.up_) << c.path << " " << c.up << c.front;
        EXPECT_EQ(si::AxisName(axes.front), c.front_) << c.path << " " << c.up << c.front;
        EXPECT_DOUBLE_EQ(axes.unitScale, 2.54);
    }
}

// The rotation takes the up axis to +y and the front to +z, and is a rotation (no mirror).
TEST(ImportAxes, RotationsTakeUpToYAndFrontToZ) {
    for (int upAxis = 0; upAxis < 3; ++upAxis)
        for (int frontAxis = 0; frontAxis < 3; ++frontAxis)
            for (int signs = 0; signs < 4; ++signs) {
                si::SignedAxis up{upAxis, signs & 1 ? -1 : 1}, front{frontAxis, signs & 2 ? -1 : 1};
                si::Matrix4 m;
                ASSERT_EQ(si::AxesRotation(up, front, &m), upAxis != frontAxis);
                if (upAxis == frontAxis) continue;
                si::Vector3 u(0, 0, 0), f(0, 0, 0);
                u[unsigned(upAxis)] = up.sign;
                f[unsigned(frontAxis)] = front.sign;
                EXPECT_EQ(si::Apply(m, u), si::Vector3(0, 1, 0));
                EXPECT_EQ(si::Apply(m, f), si::Vector3(0, 0, 1));
                EXPECT_DOUBLE_EQ(m.Determinant(), 1);
            }
}

// --facing names where the front points once the model stands: for a z-up source +z is its
// -y, a modeller's front view.
TEST(ImportAxes, FacingIsSaidOfTheStandingModel) {
    const struct {
        si::SignedAxis up, facing;
        const char *front;
    } cases[] = {
        {{1, 1}, {2, 1}, "+z"}, {{1, 1}, {2, -1}, "-z"}, {{1, 1}, {0, 1}, "+x"}, {{1, 1}, {0, -1}, "-x"},
        {{2, 1}, {2, 1}, "-y"}, {{2, 1}, {2, -1}, "+y"}, {{2, 1}, {0, 1}, "+x"}, {{2, 1}, {0, -1}, "-x"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(si::AxisName(si::FrontOfFacing(c.up, c.facing)), c.front)
            << si::AxisName(c.up) << " " << si::AxisName(c.facing);
}

// --- the command ------------------------------------------------------------------------------

// A board 1 wide, half a unit deep and 4 tall standing along the source's z.
std::string WriteZUpBox(const TempDir &dir) {
    std::string text;
    for (int k = 0; k < 8; ++k)
        text += "v " + std::string(k & 1 ? "0.5" : "-0.5") + (k & 4 ? " 0.25" : " -0.25") + (k & 2 ? " 4" : " 0") + "\n";
    text += "f 1 2 4 3\nf 5 7 8 6\nf 1 5 6 2\nf 3 4 8 7\nf 1 3 7 5\nf 2 6 8 4\n";
    return dir.WriteText("tower.obj", text);
}

TEST(ImportCommand, AModelThatStillLiesDownIsWarnedOf) {
    TempDir source, out;
    std::string box = WriteZUpBox(source);
    ToolRun lying = RunSolidar("import '" + box + "' -o '" + out.File("a.ms3d") + "' --no-sheet");
    ASSERT_EQ(lying.status, 0) << lying.output;
    EXPECT_NE(lying.output.find("warning: the model is 0.5 units tall but 4 deep: it may be lying down; look at the sheet "
                                "and if it is, import again with --up z"),
              std::string::npos)
        << lying.output;
    ToolRun standing = RunSolidar("import '" + box + "' -o '" + out.File("b.ms3d") + "' --no-sheet --up z");
    ASSERT_EQ(standing.status, 0) << standing.output;
    EXPECT_EQ(standing.output.find("lying down"), std::string::npos) << standing.output;
    EXPECT_NE(standing.output.find("source axes: up +z, front -y (as the options say)"), std::string::npos)
        << standing.output;
}

TEST(ImportCommand, TheSheetIsDrawnBesideTheModelAndTheUserToldToCheckIt) {
    TempDir source, out;
    std::string box = WriteZUpBox(source);
    ToolRun run = RunSolidar("import '" + box + "' -o '" + out.File("tower/tower.ms3d") + "' --up z");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(FilesIn(out.File("tower")),
              (std::vector<std::string>{"tower-colour-999999.png", "tower-sheet.png", "tower.ms3d"}));
    EXPECT_NE(run.output.find("check the sheet: loop 0 (\"0 down\") must show the model's front. If it shows its "
                              "back, import again with --facing -z; its left or right side, with --facing +x or -x; "
                              "lying down, with --up y"),
              std::string::npos)
        << run.output;
    ToolRun none = RunSolidar("import '" + box + "' -o '" + out.File("plain/tower.ms3d") + "' --no-sheet");
    ASSERT_EQ(none.status, 0) << none.output;
    EXPECT_EQ(FilesIn(out.File("plain")), (std::vector<std::string>{"tower-colour-999999.png", "tower.ms3d"}));
    EXPECT_EQ(none.output.find("check the sheet"), std::string::npos);
    // Without a plugin to draw it, the model stands and the failure is told.
    setenv("SOLIDAR_PLUGIN", out.File("none.so").c_str(), 1);
    ToolRun unsheeted = RunSolidar("import '" + box + "' -o '" + out.File("alone/tower.ms3d") + "' --up z");
    unsetenv("SOLIDAR_PLUGIN");
    EXPECT_EQ(unsheeted.status, 1);
    EXPECT_NE(unsheeted.output.find("solidar: " + out.File("alone/tower.ms3d") +
                                    " is written, but not its sheet (--no-sheet leaves the sheet out)"),
              std::string::npos)
        << unsheeted.output;
    EXPECT_EQ(FilesIn(out.File("alone")), (std::vector<std::string>{"tower-colour-999999.png", "tower.ms3d"}));
}

}  // namespace
