#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "support/model_fixtures.h"

using namespace model_fixtures;
namespace au = solidar_authoring;

namespace {

struct ToolRun {
    int status;
    std::string output;
};

// Runs "solidar info" with arguments (already quoted), capturing stdout and, when asked, stderr.
ToolRun RunTool(const std::string &arguments, bool withErrors = false) {
    std::string command = std::string(SOLIDAR_TOOL_PATH) + " info " + arguments + (withErrors ? " 2>&1" : " 2>/dev/null");
    FILE *pipe = popen(command.c_str(), "r");
    ToolRun run{-1, ""};
    if (pipe == nullptr) return run;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, got);
    int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

const std::string Jeep = "/usr/share/assimp/models/MS3D/jeep1.ms3d";

TEST(InfoCommand, JeepAsText) {
    ToolRun run = RunTool(Jeep);
    ASSERT_EQ(run.status, 0) << run.output;
    for (const char *line : {"ms3d model", "vertices: 1190", "triangles: 2032", "groups: 7", "materials: 1",
                             "texture \".\\jeep1.jpg\" at /usr/share/assimp/models/MS3D/./jeep1.jpg: loaded, 512x512",
                             "joints: 0"})
        EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;
}

TEST(InfoCommand, JeepAsJson) {
    ToolRun run = RunTool(Jeep + " --json");
    ASSERT_EQ(run.status, 0);
    nlohmann::json info = nlohmann::json::parse(run.output);
    EXPECT_EQ(info["kind"], "ms3d");
    EXPECT_EQ(info["vertices"], 1190);
    EXPECT_EQ(info["triangles"], 2032);
    ASSERT_EQ(info["groups"].size(), 7u);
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
    au::Ms3dModel model = QuadMs3d();
    model.totalFrames = 40;
    au::Ms3dJoint root, arm;
    root.name = "Hips";
    arm.name = "Arm";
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

TEST(InfoCommand, EmdWithoutItsSkeletonShowsNoJointsAndTheMessage) {
    TempDir dir;
    au::EmdModel model;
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
    EXPECT_EQ(info["message"], "G3DObject::LoadModel - Unable to open file: " + dir.File("hero.esq"));
}

TEST(InfoCommand, TexturesThatAreRefusedSayWhy) {
    TempDir dir;
    ASSERT_TRUE(WriteTexture(dir.File("huge.bmp"), 4, 4));
    std::vector<uint8_t> bmp;
    if (FILE *f = std::fopen(dir.File("huge.bmp").c_str(), "rb")) {
        for (int c; (c = std::fgetc(f)) != EOF;) bmp.push_back(uint8_t(c));
        std::fclose(f);
    }
    for (size_t at : {18, 22}) bmp[at] = 0x20, bmp[at + 1] = 0x4E, bmp[at + 2] = bmp[at + 3] = 0;  // 20000
    dir.Write("huge.bmp", bmp);
    au::Ms3dModel model = QuadMs3d();
    model.materials = {{"a", "huge.bmp"}, {"b", "missing.png"}};
    std::string path = dir.Write("m.ms3d", au::WriteMs3d(model));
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
    EXPECT_EQ(run.output, "G3DObject::LoadMS3D - Bad version file: " + path + "\n");
    ToolRun unknown = RunTool(dir.File("x.obj"), true);
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.output, "G3DObject::LoadModel - Unknown file format: " + dir.File("x.obj") + "\n");
    EXPECT_EQ(RunTool("").status, 2);
}

}  // namespace
