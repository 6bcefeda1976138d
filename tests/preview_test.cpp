// The solidar tool's preview and header commands, run as a user runs them.
#include <gtest/gtest.h>

#include <allegro.h>
#include <loadpng.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "model/allegro_startup.h"
#include "stand_in_engine.h"
#include "support/model_fixtures.h"
#include "support/plugin_harness.h"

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
    std::string Write(const std::string &name, const std::string &text) { return dir.WriteText(name, text); }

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

    TempDir dir;
    const std::string folder = dir.path();
};

struct SceneErrorCase {
    const char *scene;
    const char *message;  // names the key
};

void PrintTo(const SceneErrorCase &c, std::ostream *os) { *os << c.message; }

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

// The block structure of a GIF file: enough to count its frames and read their delays.
struct GifSummary {
    bool valid = false;
    std::string version;
    int width = 0, height = 0, images = 0;
    std::vector<int> delays;
    bool loops = false;
};

GifSummary ReadGifSummary(const std::string &bytes) {
    GifSummary gif;
    auto byte = [&](size_t at) { return at < bytes.size() ? static_cast<unsigned char>(bytes[at]) : 0u; };
    if (bytes.size() < 13) return gif;
    gif.version = bytes.substr(0, 6);
    gif.width = static_cast<int>(byte(6) | byte(7) << 8);
    gif.height = static_cast<int>(byte(8) | byte(9) << 8);
    size_t at = 13 + ((byte(10) & 0x80) ? 3u << ((byte(10) & 7) + 1) : 0u);
    auto skipSubBlocks = [&](size_t from) {
        while (from < bytes.size() && byte(from) != 0) from += 1 + byte(from);
        return from + 1;
    };
    while (at < bytes.size()) {
        unsigned kind = byte(at);
        if (kind == 0x3B) {
            gif.valid = true;
            break;
        }
        if (kind == 0x21) {
            unsigned label = byte(at + 1);
            if (label == 0xF9) gif.delays.push_back(static_cast<int>(byte(at + 4) | byte(at + 5) << 8));
            if (label == 0xFF && bytes.compare(at + 3, 11, "NETSCAPE2.0") == 0) gif.loops = true;
            at = skipSubBlocks(at + 2);
        } else if (kind == 0x2C) {
            ++gif.images;
            unsigned flags = byte(at + 9);
            at += 10 + ((flags & 0x80) ? 3u << ((flags & 7) + 1) : 0u);
            at = skipSubBlocks(at + 1);  // after the LZW code size
        } else {
            break;
        }
    }
    return gif;
}

// A scene of one square character on a grey room, in the scene file's folder.
std::string SquareScene(const std::string &extra) {
    return "{\"screen\": {\"width\": 320, \"height\": 200, \"depth\": 32}, \"background\": [96, 96, 96], " +
           extra + " \"characters\": [{\"x\": 160, \"y\": 150, \"model\": \"square.ms3d\"}]}";
}

TEST_F(Tool, PreviewWritesTheLastFrameAsPng) {
    ASSERT_TRUE(model_fixtures::WriteSquareModel(folder + "/square.ms3d", 20));
    Result result = Preview(SquareScene("\"frames\": 3,"), "shot.png");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::string png = ReadFile(folder + "/shot.png");
    ASSERT_GT(png.size(), 26u);
    EXPECT_EQ(png[25], 2) << "colour type RGB: opaque pixels";
    solidar::StartAllegro();
    set_color_depth(32);
    BITMAP *shot = load_png((folder + "/shot.png").c_str(), nullptr);
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->w, 320);
    EXPECT_EQ(shot->h, 200);
    int grey = makecol_depth(bitmap_color_depth(shot), 96, 96, 96);
    int background = CountPixels(shot, grey);
    EXPECT_GT(background, 320 * 200 / 2);
    EXPECT_LT(background, 320 * 200);  // the square shows
    destroy_bitmap(shot);
}

TEST_F(Tool, PreviewWritesEveryFrameAsAnAnimatedGif) {
    ASSERT_TRUE(model_fixtures::WriteSquareModel(folder + "/square.ms3d", 20));
    Result result = Preview(SquareScene(""), "anim.gif");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::string path = Write("scene.json", SquareScene(""));
    result = Run("preview '" + path + "' -o '" + folder + "/anim.gif' --frames 4");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    GifSummary gif = ReadGifSummary(ReadFile(folder + "/anim.gif"));
    EXPECT_TRUE(gif.valid);
    EXPECT_EQ(gif.version, "GIF89a");
    EXPECT_EQ(gif.width, 320);
    EXPECT_EQ(gif.height, 200);
    EXPECT_EQ(gif.images, 4);
    EXPECT_EQ(gif.delays, std::vector<int>(4, 4));  // 25 frames per second
    EXPECT_TRUE(gif.loops);
}

TEST_F(Tool, PreviewFillsAnExistingFolderWithNumberedFrames) {
    ASSERT_TRUE(model_fixtures::WriteSquareModel(folder + "/square.ms3d", 20));
    ASSERT_EQ(mkdir((folder + "/frames").c_str(), 0755), 0);
    Result result = Preview(SquareScene("\"frames\": 3,"), "frames");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    for (const char *name : {"frame-0001.png", "frame-0002.png", "frame-0003.png"})
        EXPECT_EQ(access((folder + "/frames/" + name).c_str(), R_OK), 0) << name;
    EXPECT_NE(access((folder + "/frames/frame-0004.png").c_str(), R_OK), 0);
}

TEST_F(Tool, PreviewRunsEverySettingAndCharacterKey) {
    ASSERT_TRUE(model_fixtures::WriteSquareModel(folder + "/square.ms3d", 20));
    Write("bands.shd", "0\n10\n20\n30\n40\n50\n60\n70\n80\n90\n100\n100\n100\n100\n100\n100\n");
    std::string scene =
        "{\"screen\": {\"width\": 640, \"height\": 400, \"depth\": 16}, \"frames\": 6,"
        " \"settings\": {\"Camera\": true, \"CameraHeight\": 10, \"CameraRotation\": 0, \"CameraFov\": 90,"
        "  \"Light\": \"eGouraud\", \"AmbientLight\": 0.5, \"GlobalLight\": [1, 0, 1, 1],"
        "  \"LightColor\": [0, 0, 0], \"Outline\": 1, \"DrawBackFaces\": false,"
        "  \"CelShadingMap\": \"bands.shd\"},"
        " \"characters\": [{\"id\": 2, \"x\": 160, \"y\": 150, \"loop\": 1, \"view\": \"eNormal\","
        "  \"animspeed\": 2, \"model\": \"square.ms3d\", \"orientation\": [0, 30, 0], \"scale\": 1.5,"
        "  \"interpolation\": true, \"walk\": [[60, 150]],"
        "  \"animations\": [{\"slot\": \"eNormal\", \"file\": \"square.ms3d\", \"start\": 0, \"end\": 0},"
        "                 {\"slot\": 0, \"file\": \"square.ms3d\", \"start\": 0, \"end\": 0}],"
        "  \"animate\": {\"frame\": 2, \"extra\": 0, \"view\": 5}}]}";
    Result result = Preview(scene, "all.png");
    EXPECT_EQ(result.exitCode, 0) << result.err;
}

// The README's main job: the bundled scene with freshly written sample assets.
TEST_F(Tool, SampleSceneRenders) {
    ASSERT_EQ(mkdir((folder + "/assets").c_str(), 0755), 0);
    ASSERT_EQ(std::system((std::string(SOLIDAR_MAKE_SAMPLES_PATH) + " '" + folder + "/assets' >/dev/null").c_str()), 0);
    Write("scene.json", ReadFile(std::string(SOLIDAR_SOURCE_DIR) + "/samples/scene.json"));
    Result result = Run("preview '" + folder + "/scene.json' -o '" + folder + "/scene.png' --frames 90");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    solidar::StartAllegro();
    set_color_depth(32);
    BITMAP *shot = load_png((folder + "/scene.png").c_str(), nullptr);
    ASSERT_NE(shot, nullptr);
    int background = CountPixels(shot, makecol_depth(bitmap_color_depth(shot), 78, 96, 120));
    EXPECT_LT(background, shot->w * shot->h - 2000) << "both characters show";
    destroy_bitmap(shot);
}

struct GameEndCase {
    const char *scene;
    const char *message;
};

void PrintTo(const GameEndCase &c, std::ostream *os) { *os << c.message; }

class PreviewGameEnds : public Tool, public testing::WithParamInterface<GameEndCase> {};

TEST_P(PreviewGameEnds, ExitOneWithThePluginsMessage) {
    Result result = Preview(GetParam().scene, "ended.gif");
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_EQ(result.err.rfind(std::string("solidar: game ended: ") + GetParam().message, 0), 0u) << result.err;
    EXPECT_NE(access((folder + "/ended.gif").c_str(), F_OK), 0) << "no half-written output is left";
}

INSTANTIATE_TEST_SUITE_P(
    Table, PreviewGameEnds,
    testing::Values(GameEndCase{"{\"screen\": {\"depth\": 8}, \"characters\": [{}]}",
                                "Solidar - Game colour depth must be 16-bit or 32-bit."},
                    GameEndCase{"{\"characters\": [{\"model\": \"missing.ms3d\"}]}", "G3DObject::LoadMS3D - Unable to open file: "},
                    GameEndCase{"{\"settings\": {\"CelShadingMap\": \"missing.shd\"}, \"characters\": [{}]}",
                                "G3DObject::LoadLightMap - Unable to open file: "}));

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
    EXPECT_EQ(result.out.rfind("enum ViewSolidar {\r\n", 0), 0u);
    size_t lines = 0;
    for (size_t i = 0; i < result.out.size(); ++i) {
        if (result.out[i] != '\n') continue;
        ++lines;
        EXPECT_TRUE(i > 0 && result.out[i - 1] == '\r') << "bare line feed at byte " << i;
    }
    EXPECT_GT(lines, 40u);
    const std::string last = "import attribute int AnimationBlend(this SolidarPlugin*);\r\n";
    EXPECT_EQ(result.out.substr(result.out.size() - last.size()), last);
}

TEST_F(Tool, HeaderTakesNoArguments) { EXPECT_EQ(Run("header extra").exitCode, 2); }

}  // namespace
