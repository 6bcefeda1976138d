// The solidar tool's preview and header commands, run as a user runs them.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "stand_in_engine.h"

namespace {

struct Result {
    int exitCode;
    std::string out;
    std::string err;
};

std::string ReadFile(const std::string &path) {
    std::ifstream stream(path, std::ios::binary);
    std::stringstream text;
    text << stream.rdbuf();
    return text.str();
}

class Tool : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/solidar-preview-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + folder + "'").c_str()); }

    std::string Write(const std::string &name, const std::string &text) {
        std::string path = folder + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    Result Run(const std::string &arguments) {
        std::string command = std::string("'") + SOLIDAR_TOOL_PATH + "' " + arguments + " >'" + folder +
                              "/stdout' 2>'" + folder + "/stderr'";
        int status = std::system(command.c_str());
        int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return {code, ReadFile(folder + "/stdout"), ReadFile(folder + "/stderr")};
    }

    Result Preview(const std::string &scene, const std::string &out = "out.png") {
        std::string path = Write("scene.json", scene);
        return Run("preview '" + path + "' -o '" + folder + "/" + out + "'");
    }

    std::string folder;
};

struct SceneErrorCase {
    const char *scene;
    const char *message;  // names the key
};

class PreviewSceneErrors : public Tool, public testing::WithParamInterface<SceneErrorCase> {};

TEST_P(PreviewSceneErrors, ExitTwoNamingTheKey) {
    Result result = Preview(GetParam().scene);
    EXPECT_EQ(result.exitCode, 2) << result.err;
    EXPECT_NE(result.err.find(GetParam().message), std::string::npos) << result.err;
    EXPECT_EQ(result.err.rfind("solidar: ", 0), 0u) << result.err;
}

INSTANTIATE_TEST_SUITE_P(
    Table, PreviewSceneErrors,
    testing::Values(
        SceneErrorCase{"{\"characters\": [", "not valid JSON"},
        SceneErrorCase{"[1, 2]", "scene: must be a JSON object"},
        SceneErrorCase{"{}", "characters: missing"},
        SceneErrorCase{"{\"characters\": []}", "characters: must be a non-empty array"},
        SceneErrorCase{"{\"characters\": [{}], \"colour\": 1}", "colour: unknown key"},
        SceneErrorCase{"{\"screen\": {\"width\": 0}, \"characters\": [{}]}", "screen.width:"},
        SceneErrorCase{"{\"screen\": {\"depth\": 12}, \"characters\": [{}]}", "screen.depth:"},
        SceneErrorCase{"{\"screen\": {\"size\": 12}, \"characters\": [{}]}", "screen.size: unknown key"},
        SceneErrorCase{"{\"background\": [1, 2], \"characters\": [{}]}", "background:"},
        SceneErrorCase{"{\"background\": [1, 2, 300], \"characters\": [{}]}", "background[2]:"},
        SceneErrorCase{"{\"background\": \"nowhere.png\", \"characters\": [{}]}", "background: cannot read"},
        SceneErrorCase{"{\"frames\": 0, \"characters\": [{}]}", "frames:"},
        SceneErrorCase{"{\"settings\": {\"Shiny\": 1}, \"characters\": [{}]}", "settings.Shiny: unknown setting"},
        SceneErrorCase{"{\"settings\": {\"Light\": \"eShiny\"}, \"characters\": [{}]}", "settings.Light:"},
        SceneErrorCase{"{\"settings\": {\"CameraFov\": \"wide\"}, \"characters\": [{}]}", "settings.CameraFov:"},
        SceneErrorCase{"{\"settings\": {\"GlobalLight\": [1, 0, 1]}, \"characters\": [{}]}",
                       "settings.GlobalLight:"},
        SceneErrorCase{"{\"settings\": {\"LightColor\": [0, 0, 256]}, \"characters\": [{}]}",
                       "settings.LightColor[2]:"},
        SceneErrorCase{"{\"settings\": {\"CelShadingMap\": 3}, \"characters\": [{}]}", "settings.CelShadingMap:"},
        SceneErrorCase{"{\"characters\": [{\"x\": \"a\"}]}", "characters[0].x: must be an integer"},
        SceneErrorCase{"{\"characters\": [{}, {\"loop\": 8}]}", "characters[1].loop:"},
        SceneErrorCase{"{\"characters\": [{\"id\": 300}]}", "characters[0].id:"},
        SceneErrorCase{"{\"characters\": [{\"id\": 1}, {\"id\": 1}]}", "characters[1].id:"},
        SceneErrorCase{"{\"characters\": [{\"view\": \"eWalk\"}]}", "characters[0].view:"},
        SceneErrorCase{"{\"characters\": [{\"animspeed\": 0}]}", "characters[0].animspeed:"},
        SceneErrorCase{"{\"characters\": [{\"scale\": 0}]}", "characters[0].scale:"},
        SceneErrorCase{"{\"characters\": [{\"orientation\": [0, 0]}]}", "characters[0].orientation:"},
        SceneErrorCase{"{\"characters\": [{\"model\": \"\"}]}", "characters[0].model:"},
        SceneErrorCase{"{\"characters\": [{\"walk\": [[1]]}]}", "characters[0].walk[0]:"},
        SceneErrorCase{"{\"characters\": [{\"animations\": [{\"slot\": \"eTalk\", \"file\": \"a.ms3d\", "
                       "\"start\": 0}]}]}",
                       "characters[0].animations[0]: needs"},
        SceneErrorCase{"{\"characters\": [{\"animations\": [{\"slot\": 50, \"file\": \"a.ms3d\", "
                       "\"start\": 0, \"end\": 3}]}]}",
                       "characters[0].animations[0].slot:"},
        SceneErrorCase{"{\"characters\": [{\"animate\": {\"frame\": 1}}]}", "characters[0].animate: needs"},
        SceneErrorCase{"{\"characters\": [{\"hair\": 1}]}", "characters[0].hair: unknown key"}));

TEST_F(Tool, PreviewUsageErrors) {
    std::string scene = Write("scene.json", "{\"characters\": [{}]}");
    EXPECT_EQ(Run("preview '" + scene + "'").exitCode, 2);
    EXPECT_EQ(Run("preview -o x.png").exitCode, 2);
    EXPECT_EQ(Run("preview '" + scene + "' -o '" + folder + "/x.png' --frames 0").exitCode, 2);
    EXPECT_EQ(Run("preview '" + scene + "' -o '" + folder + "/x.png' --frames many").exitCode, 2);
    Result bmp = Run("preview '" + scene + "' -o '" + folder + "/x.bmp'");
    EXPECT_EQ(bmp.exitCode, 2);
    EXPECT_NE(bmp.err.find(".png or .gif"), std::string::npos) << bmp.err;
    Result missing = Run("preview '" + folder + "/none.json' -o '" + folder + "/x.png'");
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_NE(missing.err.find("none.json"), std::string::npos) << missing.err;
}

// What the tool prints is byte for byte what the plugin hands to an editor.
TEST_F(Tool, HeaderIsTheOneTheEditorGets) {
    standin::Plugin plugin;
    std::string error;
    ASSERT_TRUE(plugin.Load(SOLIDAR_PLUGIN_PATH, &error)) << error;
    standin::Editor editor(1);
    ASSERT_EQ(plugin.editorStartup(&editor), 0);
    ASSERT_EQ(editor.registered.size(), 1u);
    Result result = Run("header");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, editor.registered[0].text);
}

TEST_F(Tool, HeaderTakesNoArguments) { EXPECT_EQ(Run("header extra").exitCode, 2); }

}  // namespace
