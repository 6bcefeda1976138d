/*
 * Checks the info command from outside, by running the built tool and reading its exit status and
 * output. RunTool starts each run; the model is either the jeep installed with the assimp samples
 * or a small one that a test builds in memory, serialises with the authoring writers and puts in a
 * TempDir. Most checks read the --json report by key, and several also look for matching phrases
 * in the plain text report. Figure supplies the model whose drawn size, facing side and warnings
 * can be worked out by hand.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "support/model_fixtures.h"
#include "support/tool_runs.h"

using namespace model_fixtures;
namespace au = solidar_authoring;

namespace {

// Runs "solidar info" with arguments (already quoted), capturing stdout and, when asked, stderr.
ToolRun RunTool(const std::string &arguments, bool withErrors = false) { return RunSolidar("info " + arguments, withErrors); }

// An absolute path to an installed sample, so the tests that use it need that file and its
// jeep1.jpg on the machine.
const std::string Jeep = "/usr/share/assimp/models/MS3D/jeep1.ms3d";

TEST(InfoCommand, JeepAsText) {
    ToolRun run = RunTool(Jeep);
    ASSERT_EQ(run.status, 0) << run.output;
    // Each entry is looked for as a substring, so order and surrounding text are free. The texture
    // entry shows that the stored name, with its backslash, is resolved with a forward slash
    // against the model's own folder.
    for (const char *line : {"ms3d model", "vertices: 1190", "triangles: 2032", "groups: 7", "materials: 1",
                             "texture \".\\jeep1.jpg\" at /usr/share/assimp/models/MS3D/./jeep1.jpg: loaded, 512x512",
                             "joints: 0"})
        EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;
}

TEST(InfoCommand, JeepAsJson) {
    ToolRun run = RunTool(Jeep + " --json");
    ASSERT_EQ(run.status, 0);
    // parse throws on anything but one JSON document, so stdout must carry nothing else; stderr is
    // left out of this run.
    nlohmann::json info = nlohmann::json::parse(run.output);
    EXPECT_EQ(info["kind"], "ms3d");
    EXPECT_EQ(info["vertices"], 1190);
    EXPECT_EQ(info["triangles"], 2032);
    ASSERT_EQ(info["groups"].size(), 7u);
    // The group sizes must add up to the model's 2032 triangles; one dropped or counted twice
    // would shift the sum.
    int grouped = 0;
    for (const auto &group : info["groups"]) grouped += group["triangles"].get<int>();
    EXPECT_EQ(grouped, 2032);
    EXPECT_EQ(info["materials"], 1);
    ASSERT_EQ(info["textures"].size(), 1u);
    EXPECT_EQ(info["textures"][0]["name"], ".\\jeep1.jpg");
    EXPECT_EQ(info["textures"][0]["loaded"], true);
    EXPECT_EQ(info["textures"][0]["width"], 512);
    EXPECT_EQ(info["textures"][0]["height"], 512);
    EXPECT_TRUE(info["joints"].empty());
}

TEST(InfoCommand, JointsAndFramesOfAnAnimatedModel) {
    TempDir dir;
    au::Ms3dModel model = SquareMs3d();
    // The expected frame count is this 40, although the only key, on the arm, lies at 0.5.
    model.totalFrames = 40;
    au::Ms3dJoint root, arm;
    root.name = "Hips";
    arm.name = "Arm";
    // Spelled in lower case while the joint is "Hips": the arm must still get parent 0, so parent
    // names match whatever their case.
    arm.parentName = "hips";
    arm.rotationKeys = {{0.5f, V(0, 0, 1)}};
    model.joints = {root, arm};
    std::string path = dir.Write("walker.ms3d", au::WriteMs3d(model));
    ToolRun run = RunTool(path + " --json");
    ASSERT_EQ(run.status, 0);
    nlohmann::json info = nlohmann::json::parse(run.output);
    ASSERT_EQ(info["joints"].size(), 2u);
    EXPECT_EQ(info["joints"][1]["name"], "Arm");
    EXPECT_EQ(info["joints"][1]["parent"], 0);
    EXPECT_EQ(info["frames"], 40);
    ToolRun text = RunTool(path);
    EXPECT_NE(text.output.find("joint 1 \"Arm\" parent 0"), std::string::npos) << text.output;
    EXPECT_NE(text.output.find("animation frames: 40"), std::string::npos) << text.output;
}

TEST(InfoCommand, TheBudgetOptionBoundsTheLoad) {
    // The jeep and its 512 x 512 texture take 1.3 MB.
    const struct {
        // Kept as text because it is pasted straight into the command line. The same model is
        // refused at 1 and loads at 2, while 0 is turned down as an option value before any size
        // matters.
        const char *budget;
        int status;
        const char *says;
    } cases[] = {
        {"1", 1, "G3DObject::LoadModel - Over the model budget of 1 MB (SolidarPlugin.ModelBudget): the model would take 1.3 MB"},
        {"2", 0, "vertices: 1190"},
        {"0", 1, "solidar: --budget must be a number of megabytes from 1 to 1048576"},
    };
    for (const auto &c : cases) {
        ToolRun run = RunTool(Jeep + " --budget " + c.budget, true);
        EXPECT_EQ(run.status, c.status) << c.budget;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
    }
}

TEST(InfoCommand, EmdWithoutItsSkeletonShowsNoJointsAndTheMessage) {
    TempDir dir;
    au::EmdModel model;
    // Two materials, the second without a texture name, still count as 2. No skin.png is written,
    // so its entry shows the resolved path with loaded false.
    model.textures = {"skin.png", ""};
    std::string path = dir.Write("hero.emd", au::WriteEmd(model));
    ToolRun run = RunTool(path + " --json");
    ASSERT_EQ(run.status, 0);
    nlohmann::json info = nlohmann::json::parse(run.output);
    EXPECT_EQ(info["kind"], "emd");
    EXPECT_EQ(info["materials"], 2);
    EXPECT_EQ(info["textures"][0]["path"], dir.File("skin.png"));
    EXPECT_EQ(info["textures"][0]["loaded"], false);
    EXPECT_TRUE(info["joints"].empty());
    // The skeleton is expected beside the model under the same name with .esq. Its absence leaves
    // the status at 0 and is told only through this message.
    EXPECT_EQ(info["message"], "G3DObject::LoadModel - Unable to open file: " + dir.File("hero.esq"));
}

TEST(InfoCommand, TexturesThatAreRefusedSayWhy) {
    TempDir dir;
    ASSERT_TRUE(WriteTexture(dir.File("huge.bmp"), 4, 4));
    std::vector<uint8_t> bmp;
    if (FILE *f = std::fopen(dir.File("huge.bmp").c_str(), "rb")) {
        // c is an int so that EOF stays distinct from a byte of 0xFF.
        for (int c; (c = std::fgetc(f)) != EOF;) bmp.push_back(uint8_t(c));
        std::fclose(f);
    }
    // A BMP header holds width at offset 18 and height at 22, four bytes each, lowest first: 0x20
    // + 0x4E * 256 = 32 + 19968 = 20000. The pixel data stays that of a 4x4 picture, so the
    // refusal has to come from the declared size.
    for (size_t at : {18, 22}) bmp[at] = 0x20, bmp[at + 1] = 0x4E, bmp[at + 2] = bmp[at + 3] = 0;  // 20000
    dir.Write("huge.bmp", bmp);
    au::Ms3dModel model = SquareMs3d();
    model.materials = {{"a", "huge.bmp"}, {"b", "missing.png"}};
    std::string path = dir.Write("m.ms3d", au::WriteMs3d(model));
    // The text report puts this reason in brackets, the JSON one gives it bare under "refused".
    const std::string huge = "declares 20000x20000; textures are limited to 4096 on a side";
    ToolRun text = RunTool(path);
    ASSERT_EQ(text.status, 0);
    EXPECT_NE(text.output.find("huge.bmp: not loaded (" + huge + ")"), std::string::npos) << text.output;
    EXPECT_NE(text.output.find("missing.png: not loaded (cannot be opened as a regular file)"), std::string::npos)
        << text.output;
    nlohmann::json info = nlohmann::json::parse(RunTool(path + " --json").output);
    EXPECT_EQ(info["textures"][0]["refused"], huge);
    EXPECT_EQ(info["textures"][0]["loaded"], false);
}

TEST(InfoCommand, AFileThatDoesNotLoadPrintsTheMessage) {
    TempDir dir;
    std::string path = dir.Write("bad.ms3d", {'M', 'S', '3', 'D'});
    ToolRun run = RunTool(path, true);
    EXPECT_EQ(run.status, 1);
    // Compared whole, with stderr captured too, so a failed load must print this one line and
    // nothing more.
    EXPECT_EQ(run.output, "G3DObject::LoadMS3D - Bad version file: " + path + "\n");
    // x.obj is never created, yet the complaint is about its format, not about opening it.
    ToolRun unknown = RunTool(dir.File("x.obj"), true);
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.output, "G3DObject::LoadModel - Unknown file format: " + dir.File("x.obj") + "\n");
    // Status 2 marks a call without a model, apart from the 1 of a failed load.
    EXPECT_EQ(RunTool("").status, 2);
}

}  // namespace

namespace {

// A flat figure 60 units tall standing on its origin, bound to one joint but one vertex.
au::Ms3dModel Figure(float top = 60) {
    au::Ms3dModel model;
    // The last vertex has joint -1, which is what gives the one warning expected of an otherwise
    // sound figure.
    model.vertices = {{V(-10, 0, 0), 0}, {V(10, 0, 0), 0}, {V(10, top, 0), 0}, {V(-10, top, 0), -1}};
    au::Ms3dTriangle a, b;
    // Both triangles run counterclockwise seen from +z: for the first, edges (20, 0) and (20, 60)
    // have the cross product 20 * 60 = 1200 along +z. Reversing the order would turn the reported
    // face round.
    a.vertexIndices[0] = 0, a.vertexIndices[1] = 1, a.vertexIndices[2] = 2;
    b.vertexIndices[0] = 0, b.vertexIndices[1] = 2, b.vertexIndices[2] = 3;
    model.triangles = {a, b};
    model.groups = {{"figure", {0, 1}, 0}};
    model.materials = {{"skin", "skin.png"}};
    au::Ms3dJoint root;
    root.name = "Root";
    model.joints = {root};
    return model;
}

TEST(InfoCommand, HowBigTheModelIsDrawnAndWhichSideFacesTheViewer) {
    TempDir dir;
    // Without this file the missing texture would add a second warning, and the exact comparison
    // of the list below would fail.
    ASSERT_TRUE(WriteTexture(dir.File("skin.png"), 8, 8));
    std::string path = dir.Write("figure.ms3d", au::WriteMs3d(Figure()));
    ToolRun run = RunTool(path + " --json");
    ASSERT_EQ(run.status, 0);
    nlohmann::json info = nlohmann::json::parse(run.output);
    EXPECT_EQ(info["bounds"]["min"], nlohmann::json::parse("[-10, 0, 0]"));
    EXPECT_EQ(info["bounds"]["max"], nlohmann::json::parse("[10, 60, 0]"));
    EXPECT_EQ(info["above"], 60);
    EXPECT_EQ(info["below"], 0);
    // 60 units at 150 from the eye, 100 pixels per unit at distance 1.
    EXPECT_EQ(info["fixedView"]["height"], 40);
    // The feet stand on row 100, the middle of 200 rows, and the 40 pixels of height put the top
    // at 100 - 40 = 60.
    EXPECT_EQ(info["fixedView"]["top"], 60);
    EXPECT_EQ(info["fixedView"]["bottom"], 100);
    // Camera height 10: 60 / 10 pixels per row below the middle, 100 rows at the bottom.
    EXPECT_EQ(info["camera"]["heightPerRowBelowMiddle"], 6);
    EXPECT_EQ(info["camera"]["heightAtBottomRow"], 600);
    EXPECT_EQ(info["faces"], "+z");
    EXPECT_EQ(info["warnings"], nlohmann::json::parse(R"(["1 vertices are bound to no joint: no animation moves them"])"));
    ToolRun text = RunTool(path);
    for (const char *line : {"bounds: x -10.0 to 10.0, y 0.0 to 60.0, z 0.0 to 0.0",
                             "drawn at scale 1: 40.0 pixels tall by the fixed view of a 320x200 screen (rows 60.0 to 100.0)",
                             "6.0 pixels per row its feet stand below the middle row (600.0 standing on the bottom row",
                             "faces: +z", "warning: 1 vertices are bound to no joint"})
        EXPECT_NE(text.output.find(line), std::string::npos) << line << "\n" << text.output;
    au::EmdModel emd;
    emd.textures = {""};
    // Edges (1, 0, 0) and (0, 0, 5) have the cross product (0, -5, 0), hence the face "-y", and
    // the height above the origin is the 5 along z.
    emd.vertices = {{V(0, 0, 0), -1}, {V(1, 0, 0), -1}, {V(0, 0, 5), -1}};
    emd.triangles.resize(1);
    emd.triangles[0].vertexIndices[1] = 1, emd.triangles[0].vertexIndices[2] = 2;
    nlohmann::json emdInfo = nlohmann::json::parse(RunTool(dir.Write("flat.emd", au::WriteEmd(emd)) + " --json").output);
    EXPECT_EQ(emdInfo["faces"], "-y") << "EMD models stand on z";
    EXPECT_EQ(emdInfo["above"], 5);
}

// One row of the warning table: a model, perhaps an animation to check against it, and a fragment
// of the warning expected.
struct WarningCase {
    const char *what;
    au::Ms3dModel model;
    std::string animationFile;  // written beside the model from animation, when set
    au::Ms3dModel animation;
    const char *warning;
};

TEST(InfoCommand, WarnsOfWhatWillGoWrong) {
    au::Ms3dModel renamed = Figure();
    renamed.joints[0].name = "Hips";
    au::Ms3dModel twoJoints = Figure();
    twoJoints.joints.push_back(twoJoints.joints[0]);
    twoJoints.joints[1].name = "Arm";
    au::Ms3dModel sunk = Figure();
    // Only one of the two bottom corners sinks; the lowest vertex alone decides the 5.0 in the
    // warning.
    sunk.vertices[0].position.y = -5;
    au::Ms3dModel untextured = Figure();
    untextured.materials[0].texture = "missing.png";
    // In "too tall", 200 units at 150 from the eye make 200 * 100 / 150 = 133 pixels, more than
    // the 100 above the feet. The two joint count rows swap the same pair: an animation with fewer
    // joints than the model is refused, one with more is only reported.
    const WarningCase cases[] = {
        {"texture", untextured, "", {}, "material 0: texture \"missing.png\" not loaded from "},
        {"too tall", Figure(200), "", {}, "cuts off its top: it shows 100 pixels above the feet"},
        {"sunk", sunk, "", {}, "the model reaches 5.0 units below its origin"},
        {"fewer joints", twoJoints, "anim.ms3d", Figure(), "the plugin refuses the animation: G3DObject::LoadMS3D - Damaged file"},
        {"more joints", Figure(), "anim.ms3d", twoJoints, "has 2 joints and the model 1"},
        {"other names", Figure(), "anim.ms3d", renamed,
         "joint 0 is \"Root\" in the model and \"Hips\" in the animation"},
    };
    for (const WarningCase &c : cases) {
        // A new folder for each case keeps an anim.ms3d of one row from being there for the next.
        TempDir dir;
        ASSERT_TRUE(WriteTexture(dir.File("skin.png"), 8, 8));
        std::string arguments = dir.Write("model.ms3d", au::WriteMs3d(c.model));
        if (!c.animationFile.empty())
            arguments += " --animation " + dir.Write(c.animationFile, au::WriteMs3d(c.animation));
        ToolRun run = RunTool(arguments + " --json");
        // Warnings leave the status at 0, even the one saying that the plugin refuses the
        // animation.
        ASSERT_EQ(run.status, 0) << c.what;
        bool found = false;
        nlohmann::json info = nlohmann::json::parse(run.output);
        // Searched rather than compared whole, since each model here comes from Figure and brings
        // its unbound vertex along.
        for (const auto &warning : info["warnings"])
            found = found || warning.get<std::string>().find(c.warning) != std::string::npos;
        EXPECT_TRUE(found) << c.what << ": " << run.output;
    }
}

}  // namespace
