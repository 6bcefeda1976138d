// The solidar tool's preview and header commands, run as a user runs them.
#include <gtest/gtest.h>

#include <allegro.h>
#include <loadpng.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <gif_lib.h>

#include "model/allegro_startup.h"
#include "stand_in_engine.h"
#include "support/model_fixtures.h"
#include "support/plugin_harness.h"

namespace {

// What one run of the tool leaves for a test to check: the exit code, or -1 when the command did
// not exit normally, and both output streams copied whole into strings. Because they are copies, a
// Result stays usable after a later run overwrites the capture files.
struct Result {
    int exitCode;
    std::string out;
    std::string err;
};

// Opened in binary mode so that carriage returns and image bytes come back unchanged and two files
// can be compared exactly. A file that cannot be opened gives an empty string instead of an error,
// so the image tests check the exit code and the size before they index into the result.
std::string ReadFile(const std::string &path) {
    std::ifstream stream(path, std::ios::binary);
    std::stringstream text;
    text << stream.rdbuf();
    return text.str();
}

// The fixture behind these tests. GoogleTest builds a new one for each test, so scene files,
// models and outputs of one test cannot be seen by another. Run is the base of the helpers;
// Preview writes a scene and then goes through Run.
class Tool : public testing::Test {
protected:
    // Returns the path of the written file, ready to be quoted into the arguments of Run.
    std::string Write(const std::string &name, const std::string &text) { return dir.WriteText(name, text); }

    // The arguments go to the shell as they stand, so callers put paths in single quotes, and the
    // folder's own path must not contain one. The two capture files have fixed names and are
    // overwritten by the next run, which is why they are read back here before returning.
    Result Run(const std::string &arguments) {
        std::string command = std::string("'") + SOLIDAR_TOOL_PATH + "' " + arguments + " >'" + folder +
                              "/stdout' 2>'" + folder + "/stderr'";
        int status = std::system(command.c_str());
        // system() returns a wait status, not an exit code: on Linux an exit code of 2 arrives as
        // 512, and WEXITSTATUS takes the 2 out of it. The -1 matches none of the codes the tests
        // expect, so a run that ended any other way fails the test.
        int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return {code, ReadFile(folder + "/stdout"), ReadFile(folder + "/stderr")};
    }

    // Each call overwrites scene.json, so a test that compares two scenes must read the first
    // output, or give it another name, before the next call. The scene sits in the test's folder
    // because relative model paths in it are found from there. The output name chooses the form: a
    // .png for the last frame, a .gif for the animation, a folder for numbered frames.
    Result Preview(const std::string &scene, const std::string &out = "out.png") {
        std::string path = Write("scene.json", scene);
        return Run("preview '" + path + "' -o '" + folder + "/" + out + "'");
    }

    TempDir dir;
    // Must stay below dir: members are initialised in the order they are declared, and this one is
    // read from dir.
    const std::string folder = dir.path();
};

// One scene the tool must refuse. The message is a piece to be found anywhere in stderr; many rows
// stop at the colon after the key, which leaves the wording behind it free to change.
struct SceneErrorCase {
    const char *scene;
    const char *message;  // names the key
};

// GoogleTest finds this by argument type when it prints a parameter. Without it a failing row
// would be shown as the raw bytes of two pointers.
void PrintTo(const SceneErrorCase &c, std::ostream *os) { *os << c.message; }

// Joins the tool helpers with a table row, so that each row runs as its own test in its own
// folder.
class PreviewSceneErrors : public Tool, public testing::WithParamInterface<SceneErrorCase> {};

TEST_P(PreviewSceneErrors, ExitTwoNamingTheKey) {
    Result result = Preview(GetParam().scene);
    EXPECT_EQ(result.exitCode, 2) << result.err;
    EXPECT_NE(result.err.find(GetParam().message), std::string::npos) << result.err;
    // A search from the end that may start no later than position 0 can match only there, so this
    // asks whether stderr begins with the prefix. A warning or stray line before the error would
    // fail it.
    EXPECT_EQ(result.err.rfind("solidar: ", 0), 0u) << result.err;
}

// The character list [{}] holds one character with defaults, enough for a valid scene, so a row
// that uses it fails because of the other key it sets. Indexes in messages count from zero:
// background[2] is the third number, characters[1] the second character. Equal save and restore
// frames are refused as well as a restore without a save. The clip row that names a.ms3d exits
// with 2 because the tool has to open the file to look up the clip before the game starts; a model
// missing when the game runs exits with 1 instead.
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
        SceneErrorCase{"{\"restore\": 3, \"characters\": [{}]}", "restore: must come after a \"save\" frame"},
        SceneErrorCase{"{\"save\": 4, \"restore\": 4, \"characters\": [{}]}", "restore: must come after"},
        SceneErrorCase{"{\"settings\": {\"Shiny\": 1}, \"characters\": [{}]}", "settings.Shiny: unknown setting"},
        SceneErrorCase{"{\"settings\": {\"Light\": \"eShiny\"}, \"characters\": [{}]}", "settings.Light:"},
        SceneErrorCase{"{\"settings\": {\"Shadow\": \"soft\"}, \"characters\": [{}]}",
                       "settings.Shadow: must be one of off, projected"},
        SceneErrorCase{"{\"settings\": {\"AnimationBlend\": 101}, \"characters\": [{}]}",
                       "settings.AnimationBlend: must be between 0 and 100"},
        SceneErrorCase{"{\"settings\": {\"CameraFov\": \"wide\"}, \"characters\": [{}]}", "settings.CameraFov:"},
        SceneErrorCase{"{\"settings\": {\"ModelBudget\": 0}, \"characters\": [{}]}",
                       "settings.ModelBudget: must be between 1 and 1048576"},
        SceneErrorCase{"{\"settings\": {\"GlobalLight\": [1, 0, 1]}, \"characters\": [{}]}",
                       "settings.GlobalLight:"},
        SceneErrorCase{"{\"settings\": {\"LightColor\": [0, 0, 256]}, \"characters\": [{}]}",
                       "settings.LightColor[2]:"},
        SceneErrorCase{"{\"settings\": {\"CelShadingMap\": 3}, \"characters\": [{}]}", "settings.CelShadingMap:"},
        SceneErrorCase{"{\"characters\": [{\"x\": \"a\"}]}", "characters[0].x: must be an integer"},
        SceneErrorCase{"{\"settings\": {\"SquarePixels\": 2}, \"characters\": [{}]}", "settings.SquarePixels:"},
        SceneErrorCase{"{\"settings\": {\"LevelOfDetail\": 2}, \"characters\": [{}]}", "settings.LevelOfDetail:"},
        SceneErrorCase{"{\"characters\": [{\"props\": {}}]}", "characters[0].props: must be an array"},
        SceneErrorCase{"{\"characters\": [{\"props\": [{\"file\": \"a.ms3d\"}]}]}",
                       "characters[0].props[0]: needs file and joint"},
        SceneErrorCase{"{\"characters\": [{\"props\": [{\"file\": \"a.ms3d\", \"joint\": \"j\", \"size\": 2}]}]}",
                       "characters[0].props[0].size: unknown key"},
        SceneErrorCase{"{\"characters\": [{\"props\": [{\"file\": \"a.ms3d\", \"joint\": \"j\", \"scale\": 0}]}]}",
                       "characters[0].props[0].scale: must be greater than 0"},
        SceneErrorCase{"{\"characters\": [{\"props\": [{\"file\": \"a.ms3d\", \"joint\": \"j\", \"offset\": [1, 2]}]}]}",
                       "characters[0].props[0].offset:"},
        SceneErrorCase{"{\"characters\": [{}, {\"loop\": 8}]}", "characters[1].loop:"},
        SceneErrorCase{"{\"characters\": [{\"id\": 300}]}", "characters[0].id:"},
        SceneErrorCase{"{\"characters\": [{\"id\": 1}, {\"id\": 1}]}", "characters[1].id:"},
        SceneErrorCase{"{\"characters\": [{\"view\": \"eWalk\"}]}", "characters[0].view:"},
        SceneErrorCase{"{\"characters\": [{\"animspeed\": 0}]}", "characters[0].animspeed:"},
        SceneErrorCase{"{\"characters\": [{\"walkspeed\": 0}]}", "characters[0].walkspeed:"},
        SceneErrorCase{"{\"lowResCoordinates\": 2, \"characters\": [{}]}", "lowResCoordinates:"},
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
        SceneErrorCase{"{\"characters\": [{\"animations\": [{\"slot\": 0, \"file\": \"a.ms3d\", \"clip\": \"Walk\", "
                       "\"start\": 0}]}]}",
                       "characters[0].animations[0]: needs slot, file, and start and end or a clip"},
        SceneErrorCase{"{\"characters\": [{\"animations\": [{\"slot\": 0, \"file\": \"a.ms3d\", \"clip\": 3}]}]}",
                       "characters[0].animations[0].clip: must be a clip's name"},
        SceneErrorCase{"{\"characters\": [{\"animations\": [{\"slot\": 0, \"file\": \"a.ms3d\", \"clip\": \"Walk\"}]}]}",
                       "characters[0].animations[0].file: G3DObject::LoadMS3D - Unable to open file: "},
        SceneErrorCase{"{\"characters\": [{\"hair\": 1}]}", "characters[0].hair: unknown key"}));

// A GIF file as giflib reads it back: size, frames, their delays, whether it loops.
struct GifSummary {
    // Stays false unless the whole file decodes, so a truncated GIF is told apart from one with
    // unexpected contents.
    bool valid = false;
    int width = 0, height = 0, images = 0;
    // In centiseconds, the unit GIF stores. A frame without a graphics control block adds no
    // entry, so comparing this list with an expected one also checks that the frames have delays.
    std::vector<int> delays;
    bool loops = false;
};

// Copies what the tests need out of giflib's structures before they are freed. A file that will
// not open or decode gives the default summary: not valid, zero frames, no delays.
GifSummary ReadGifSummary(const std::string &path) {
    GifSummary gif;
    int error = 0;
    GifFileType *file = DGifOpenFileName(path.c_str(), &error);
    if (file == nullptr) return gif;
    // Slurping reads the entire file into SavedImages, and the loop below depends on that. Success
    // therefore also means that the image data of the frames could be decoded.
    if (DGifSlurp(file) == GIF_OK) {
        gif.valid = true;
        gif.width = file->SWidth;
        gif.height = file->SHeight;
        gif.images = file->ImageCount;
        for (int i = 0; i < file->ImageCount; ++i) {
            GraphicsControlBlock control;
            if (DGifSavedExtensionToGCB(file, i, &control) == GIF_OK) gif.delays.push_back(control.DelayTime);
            const SavedImage &image = file->SavedImages[i];
            // The looping request is an application extension that precedes an image, and giflib
            // attaches it to the image that follows. The identifier is 11 bytes long, so the
            // length is compared first, which keeps memcmp inside the block. The search covers
            // each image instead of relying on the first.
            for (int e = 0; e < image.ExtensionBlockCount; ++e) {
                const ExtensionBlock &block = image.ExtensionBlocks[e];
                if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
                    std::memcmp(block.Bytes, "NETSCAPE2.0", 11) == 0)
                    gif.loops = true;
            }
        }
    }
    // Runs whether or not the decoding succeeded, and frees the saved images, so nothing in the
    // summary may point into them.
    DGifCloseFile(file, &error);
    return gif;
}

// A scene of one square character on a grey room, in the scene file's folder.
std::string SquareScene(const std::string &extra) {
    // The extra text is spliced in front of the characters key, so it must be empty or a run of
    // members that ends in a comma, such as "frames": 3, with its comma. Anything else makes the
    // JSON invalid.
    return "{\"screen\": {\"width\": 320, \"height\": 200, \"depth\": 32}, \"background\": [96, 96, 96], " +
           extra + " \"characters\": [{\"x\": 160, \"y\": 150, \"model\": \"square.ms3d\"}]}";
}

TEST_F(Tool, PreviewWritesTheLastFrameAsPng) {
    ASSERT_TRUE(model_fixtures::WriteSquareModel(folder + "/square.ms3d", 20));
    Result result = Preview(SquareScene("\"frames\": 3,"), "shot.png");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::string png = ReadFile(folder + "/shot.png");
    // Makes the index below valid. In a PNG, 8 signature bytes and 8 bytes of chunk length and
    // type come first, then width and height at 4 bytes each, then the bit depth at byte 24 and
    // the colour type at byte 25.
    ASSERT_GT(png.size(), 26u);
    EXPECT_EQ(png[25], 2) << "colour type RGB: opaque pixels";
    // Allegro has to run in the test process too, since its loader creates a bitmap here. The
    // colour depth is set before loading because the loader may convert the picture to the current
    // depth.
    solidar::StartAllegro();
    set_color_depth(32);
    BITMAP *shot = load_png((folder + "/shot.png").c_str(), nullptr);
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->w, 320);
    EXPECT_EQ(shot->h, 200);
    // The grey is built for the depth of the loaded bitmap, so that it equals the stored pixel
    // values whatever depth the loader chose.
    int grey = makecol_depth(bitmap_color_depth(shot), 96, 96, 96);
    int background = CountPixels(shot, grey);
    // The picture has 320 * 200 = 64000 pixels. More than 32000 of them must be background, which
    // rules out a square that fills the screen, and fewer than 64000, which rules out an empty
    // room.
    EXPECT_GT(background, 320 * 200 / 2);
    EXPECT_LT(background, 320 * 200);  // the square shows
    destroy_bitmap(shot);
}

TEST_F(Tool, PreviewShowsAScrolledRoomThroughItsViewport) {
    ASSERT_TRUE(model_fixtures::WriteSquareModel(folder + "/square.ms3d", 20));
    solidar::StartAllegro();
    set_color_depth(32);
    // Non-grey pixels of the shot, in its left and right halves.
    auto shown = [&](const std::string &viewport) {
        // The room is 640 wide on a 320-wide screen, so half of it lies outside the view. The
        // viewport argument is spliced in like other scene options and must be empty or end in a
        // comma.
        std::string scene = "{\"screen\": {\"width\": 320, \"height\": 200, \"depth\": 32}, "
                            "\"background\": [96, 96, 96], \"room\": [640, 200], " + viewport +
                            " \"characters\": [{\"x\": 420, \"y\": 150, \"model\": \"square.ms3d\"}]}";
        Result result = Preview(scene, "scrolled.png");
        // GoogleTest's fatal assertions return without a value, so they cannot be used in a lambda
        // that returns one. The check is therefore non-fatal and a missing picture is handled
        // below.
        EXPECT_EQ(result.exitCode, 0) << result.err;
        BITMAP *shot = load_png((folder + "/scrolled.png").c_str(), nullptr);
        // Returned when the picture cannot be loaded. It has to differ from (0, 0), which is the
        // expected answer for a room without a visible character, or a failed load would pass the
        // first check.
        std::pair<int, int> halves{-1, -1};
        if (!shot) return halves;
        const int grey = makecol_depth(bitmap_color_depth(shot), 96, 96, 96);
        halves = {0, 0};
        for (int y = 0; y < shot->h; ++y)
            for (int x = 0; x < shot->w; ++x)
                if (getpixel(shot, x, y) != grey) ++(x < 160 ? halves.first : halves.second);
        destroy_bitmap(shot);
        return halves;
    };
    // Without a viewport the screen shows columns 0 to 319 of the room.
    EXPECT_EQ(shown(""), std::make_pair(0, 0)) << "room x 420 lies beyond the first screen";
    std::pair<int, int> scrolled = shown("\"viewport\": [260, 0],");
    // With the view starting at 260, the character appears at column 420 - 260 = 160, the line
    // between the halves. A centred square must then cover pixels on both sides; a wrong scroll
    // offset would push it mostly or wholly into one of them.
    EXPECT_GT(scrolled.first, 100) << "the square stands at screen column 160";
    EXPECT_GT(scrolled.second, 100);
}

// A 640x400 scene places a character at (160, 150) at that screen pixel, as games made
// today do; one that keeps low-resolution coordinates at (320, 300).
TEST_F(Tool, PreviewPlacesRoomCoordinatesInPixelsUnlessTheSceneKeepsLowResolution) {
    ASSERT_TRUE(model_fixtures::WriteSquareModel(folder + "/square.ms3d", 20));
    solidar::StartAllegro();
    set_color_depth(32);
    // The centre of the shot's non-grey pixels.
    auto centre = [&](const std::string &option) {
        // The option comes in the middle of the object and needs its own trailing comma when it is
        // not empty. Both calls differ in nothing else, so a change of position comes from the
        // coordinate setting.
        std::string scene = "{\"screen\": {\"width\": 640, \"height\": 400, \"depth\": 32}, " + option +
                            " \"background\": [96, 96, 96], \"settings\": {\"DrawBackFaces\": true},"
                            " \"characters\": [{\"x\": 160, \"y\": 150, \"model\": \"square.ms3d\"}]}";
        Result result = Preview(scene, "placed.png");
        EXPECT_EQ(result.exitCode, 0) << result.err;
        BITMAP *shot = load_png((folder + "/placed.png").c_str(), nullptr);
        // Also the answer when the picture cannot be loaded. Zero is far from the expected
        // centres, so the caller's checks fail instead of passing by accident.
        standin::Point sum{0, 0};
        if (!shot) return sum;
        const int grey = makecol_depth(bitmap_color_depth(shot), 96, 96, 96);
        int count = 0;
        for (int y = 0; y < shot->h; ++y)
            for (int x = 0; x < shot->w; ++x)
                if (getpixel(shot, x, y) != grey) {
                    // The sums stay small enough for 32 bits: even if each of the 640 * 400 pixels
                    // counted, the x values would add up to about 82 million.
                    sum.x += x;
                    sum.y += y;
                    ++count;
                }
        destroy_bitmap(shot);
        EXPECT_GT(count, 100) << option;
        // The count check above does not stop the lambda, so an empty picture still gets here and
        // must not lead to a division by zero.
        return count ? standin::Point{sum.x / count, sum.y / count} : sum;
    };
    // The calls write the same scene and picture names, which works because each picture is read
    // back before the lambda returns. Doubling turns (160, 150) into (320, 300) on the 640 x 400
    // screen.
    const standin::Point pixels = centre(""), doubled = centre("\"lowResCoordinates\": true,");
    // The margin of 2 pixels takes up the whole-number division of the sums and the rounding of
    // the square's edges.
    EXPECT_NEAR(pixels.x, 160, 2);  // the square is centred on the character's feet
    EXPECT_NEAR(pixels.y, 150, 2);
    EXPECT_NEAR(doubled.x, 320, 2);
    EXPECT_NEAR(doubled.y, 300, 2);
}

TEST_F(Tool, PreviewWritesEveryFrameAsAnAnimatedGif) {
    ASSERT_TRUE(model_fixtures::WriteSquareModel(folder + "/square.ms3d", 20));
    // This first run gives no frame count, neither in the scene nor on the command line, and must
    // still succeed. The second run then writes over its file, so the GIF read below also shows
    // that an existing output is replaced.
    Result result = Preview(SquareScene(""), "anim.gif");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::string path = Write("scene.json", SquareScene(""));
    // The scene has no frames key, so the 4 images can come from the command line option alone.
    result = Run("preview '" + path + "' -o '" + folder + "/anim.gif' --frames 4");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    GifSummary gif = ReadGifSummary(folder + "/anim.gif");
    EXPECT_TRUE(gif.valid);
    // The signature is checked apart from giflib because frame delays and looping are extensions
    // that belong to the 89a form of GIF.
    EXPECT_EQ(ReadFile(folder + "/anim.gif").substr(0, 6), "GIF89a");
    EXPECT_EQ(gif.width, 320);
    EXPECT_EQ(gif.height, 200);
    EXPECT_EQ(gif.images, 4);
    // At 40 frames a second a frame lasts 2.5 centiseconds, which GIF cannot store. Alternating 3
    // and 2 keeps the clock right: 10 centiseconds for 4 frames. A constant 2 or 3 would play at
    // 50 or about 33 frames a second.
    EXPECT_EQ(gif.delays, (std::vector<int>{3, 2, 3, 2})) << "40 frames a second, the engine's";
    EXPECT_TRUE(gif.loops);
}

TEST_F(Tool, PreviewFillsAnExistingFolderWithNumberedFrames) {
    ASSERT_TRUE(model_fixtures::WriteSquareModel(folder + "/square.ms3d", 20));
    // The output name has no extension, and the folder exists before the run.
    // PreviewMakesTheOutputFolder covers the case where it does not.
    ASSERT_EQ(mkdir((folder + "/frames").c_str(), 0755), 0);
    Result result = Preview(SquareScene("\"frames\": 3,"), "frames");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    for (const char *name : {"frame-0001.png", "frame-0002.png", "frame-0003.png"})
        EXPECT_EQ(access((folder + "/frames/" + name).c_str(), R_OK), 0) << name;
    // Numbering starts at 1, so with 3 frames a fourth file would mean one frame too many.
    EXPECT_NE(access((folder + "/frames/frame-0004.png").c_str(), R_OK), 0);
}

// Saved before frame 3 and restored before frame 7 of a walk toward the viewer (the square
// shows its face): the engine moves the restored characters once before drawing, so frame
// 7 shows frame 4 again.
TEST_F(Tool, PreviewSavesAndRestoresTheGame) {
    ASSERT_TRUE(model_fixtures::WriteSquareModel(folder + "/square.ms3d", 20));
    ASSERT_EQ(mkdir((folder + "/frames").c_str(), 0755), 0);
    // The walk goes down the screen from row 100 to row 190, long enough that the character is
    // still on its way in the frames compared below. A character that had arrived would look the
    // same in each frame.
    Result result = Preview("{\"frames\": 8, \"save\": 2, \"restore\": 6, \"background\": [96, 96, 96], "
                            "\"characters\": [{\"x\": 160, \"y\": 100, \"model\": \"square.ms3d\", "
                            "\"walk\": [[160, 190]]}]}",
                            "frames");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const std::string saved = ReadFile(folder + "/frames/frame-0004.png");
    // Guards the next check. If the character stood still, frame 7 would equal frame 4 without any
    // restore; frame 6 being different shows that the walk had moved on. The files can be compared
    // as bytes because one encoder writes equal pixels the same way.
    EXPECT_NE(ReadFile(folder + "/frames/frame-0006.png"), saved);
    EXPECT_EQ(ReadFile(folder + "/frames/frame-0007.png"), saved);
}

TEST_F(Tool, PreviewRunsEverySettingAndCharacterKey) {
    ASSERT_TRUE(model_fixtures::WriteSquareModel(folder + "/square.ms3d", 20));
    // Sixteen lines, one shade each: 0 to 100 in steps of 10 gives eleven, and five more of 100
    // fill the rest.
    Write("bands.shd", "0\n10\n20\n30\n40\n50\n60\n70\n80\n90\n100\n100\n100\n100\n100\n100\n");
    // Uses many keys together in one valid scene, at 16 bits, the other colour depth the plugin
    // accepts. The animate entry asks for extra animation 0, which the second animation loads, and
    // eNormal gets its range from the first. A key added to the scene format can be added here to
    // show that it is accepted alongside the others.
    std::string scene =
        "{\"screen\": {\"width\": 640, \"height\": 400, \"depth\": 16}, \"frames\": 6, \"lowResCoordinates\": true,"
        " \"settings\": {\"Camera\": true, \"CameraHeight\": 10, \"CameraRotation\": 0, \"CameraFov\": 90,"
        "  \"Light\": \"eGouraud\", \"AmbientLight\": 0.5, \"GlobalLight\": [1, 0, 1, 1],"
        "  \"LightColor\": [0, 0, 0], \"Outline\": 1, \"DrawBackFaces\": false,"
        "  \"CelShadingMap\": \"bands.shd\", \"Shadow\": \"projected\", \"ShadowStrength\": 0.5,"
        "  \"TurnSpeed\": 15, \"AnimationBlend\": 6},"
        " \"characters\": [{\"id\": 2, \"x\": 160, \"y\": 150, \"loop\": 1, \"view\": \"eNormal\","
        "  \"animspeed\": 2, \"walkspeed\": 5, \"model\": \"square.ms3d\", \"orientation\": [0, 30, 0], \"scale\": 1.5,"
        "  \"interpolation\": true, \"walk\": [[60, 150]],"
        "  \"animations\": [{\"slot\": \"eNormal\", \"file\": \"square.ms3d\", \"start\": 0, \"end\": 0},"
        "                 {\"slot\": 0, \"file\": \"square.ms3d\", \"start\": 0, \"end\": 0}],"
        "  \"animate\": {\"frame\": 2, \"extra\": 0, \"view\": 5}}]}";
    Result result = Preview(scene, "all.png");
    // Checks acceptance and a clean finish, not the picture. Warnings do not change the exit code,
    // so stderr is printed just to explain a failure.
    EXPECT_EQ(result.exitCode, 0) << result.err;
}

// The README's main job: the bundled scene with freshly written sample assets.
TEST_F(Tool, SampleSceneRenders) {
    // The sample program gets this folder as its argument, so it is made first, under the name the
    // scene's relative paths use.
    ASSERT_EQ(mkdir((folder + "/assets").c_str(), 0755), 0);
    ASSERT_EQ(std::system((std::string(SOLIDAR_MAKE_SAMPLES_PATH) + " '" + folder + "/assets' >/dev/null").c_str()), 0);
    // The bundled scene is copied beside the fresh assets, since its paths are found from the
    // folder of the scene file. The source tree is read but not written to.
    Write("scene.json", ReadFile(std::string(SOLIDAR_SOURCE_DIR) + "/samples/scene.json"));
    Result result = Run("preview '" + folder + "/scene.json' -o '" + folder + "/scene.png' --frames 90");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    solidar::StartAllegro();
    set_color_depth(32);
    BITMAP *shot = load_png((folder + "/scene.png").c_str(), nullptr);
    BITMAP *room = load_png((folder + "/assets/room.png").c_str(), nullptr);
    ASSERT_NE(shot, nullptr);
    ASSERT_NE(room, nullptr);
    int covered = 0;
    // Counts the pixels in which the picture differs from the bare room. Both bitmaps were loaded
    // at the same colour depth, so raw values can be compared. Allegro's getpixel gives -1 outside
    // a bitmap, so a room smaller than the picture would push the count up and fail the upper
    // limit.
    for (int y = 0; y < shot->h; ++y)
        for (int x = 0; x < shot->w; ++x) covered += getpixel(shot, x, y) != getpixel(room, x, y);
    EXPECT_GT(covered, 2000) << "both characters show";
    EXPECT_LT(covered, shot->w * shot->h / 4) << "on the room";
    destroy_bitmap(room);
    destroy_bitmap(shot);
}

// A clip named in a scene loads the frames its table gives, as the same range would.
TEST_F(Tool, PreviewLoadsClipsByName) {
    ASSERT_EQ(mkdir((folder + "/assets").c_str(), 0755), 0);
    ASSERT_EQ(std::system((std::string(SOLIDAR_MAKE_SAMPLES_PATH) + " '" + folder + "/assets' >/dev/null").c_str()), 0);
    // Each argument is the part of an animation entry that says which frames to load, either a
    // clip name or a start and end. Everything else is the same in the scenes, including a walk
    // that plays the first animation and an animate entry that plays the second.
    auto scene = [](const std::string &normal, const std::string &extra) {
        return "{\"frames\": 30, \"characters\": [{\"x\": 160, \"y\": 150, \"model\": \"assets/hero.ms3d\", "
               "\"scale\": 2, \"animations\": [{\"slot\": \"eNormal\", \"file\": \"assets/hero.ms3d\", " +
               normal + "}, {\"slot\": 3, \"file\": \"assets/hero.ms3d\", " + extra +
               "}], \"walk\": [[200, 150]], \"animate\": {\"frame\": 12, \"extra\": 3, \"view\": 4}}]}";
    };
    // The lower-case walk must find the clip called Walk, which the error message below lists, so
    // the lookup ignores case.
    Result byName = Preview(scene("\"clip\": \"walk\"", "\"clip\": \"Wave\""), "name.gif");
    ASSERT_EQ(byName.exitCode, 0) << byName.err;
    Result byFrames = Preview(scene("\"start\": 0, \"end\": 24", "\"start\": 30, \"end\": 54"), "frames.gif");
    ASSERT_EQ(byFrames.exitCode, 0) << byFrames.err;
    // Equal bytes mean that the 30 frames agree, both while walking and while the extra animation
    // plays. The GIFs carry different names so that neither overwrites the other.
    EXPECT_EQ(ReadFile(folder + "/name.gif"), ReadFile(folder + "/frames.gif"));
    Result other = Preview(scene("\"clip\": \"Walk\"", "\"clip\": \"Run\""));
    EXPECT_EQ(other.exitCode, 2);
    // The first entry names a real clip, so the error must point at index 1. The text includes the
    // list of clips in order, so a change to the sample model's clips has to be repeated here.
    EXPECT_NE(other.err.find("characters[0].animations[1].clip: no clip named \"Run\" in " + folder +
                             "/assets/hero.ms3d; its clips: Walk, Wave, Talk, Stand"),
              std::string::npos)
        << other.err;
}

// A scene that passes the tool's own checks but ends the game once the plugin works on it. The
// message is what must follow the tool's prefix, from its first character on.
struct GameEndCase {
    const char *scene;
    const char *message;
};

void PrintTo(const GameEndCase &c, std::ostream *os) { *os << c.message; }

class PreviewGameEnds : public Tool, public testing::WithParamInterface<GameEndCase> {};

TEST_P(PreviewGameEnds, ExitOneWithThePluginsMessage) {
    Result result = Preview(GetParam().scene, "ended.gif");
    // Exit code 2 stands for arguments or scenes the tool refuses, 1 for a run that started and
    // failed. Scripts can tell the two apart, so the rows here must not turn into 2.
    EXPECT_EQ(result.exitCode, 1) << result.err;
    // Prefix and message are joined and matched at position 0, so neither may be preceded by other
    // output. What comes after the message, such as a file path, is left open.
    EXPECT_EQ(result.err.rfind(std::string("solidar: game ended: ") + GetParam().message, 0), 0u) << result.err;
    EXPECT_NE(access((folder + "/ended.gif").c_str(), F_OK), 0) << "no half-written output is left";
}

// A depth of 8 gets past the scene reader, which refuses 12, and is turned down by the plugin. The
// jeep row needs that model installed at the absolute path given; its message ends in a line feed,
// so nothing may follow the path on that line.
INSTANTIATE_TEST_SUITE_P(
    Table, PreviewGameEnds,
    testing::Values(GameEndCase{"{\"screen\": {\"depth\": 8}, \"characters\": [{}]}",
                                "Solidar - Game colour depth must be 16-bit or 32-bit."},
                    GameEndCase{"{\"characters\": [{\"model\": \"missing.ms3d\"}]}", "G3DObject::LoadMS3D - Unable to open file: "},
                    GameEndCase{"{\"settings\": {\"CelShadingMap\": \"missing.shd\"}, \"characters\": [{}]}",
                                "G3DObject::LoadLightMap - Unable to open file: "},
                    // The jeep and its 512 x 512 texture take 1.3 MB.
                    GameEndCase{"{\"settings\": {\"ModelBudget\": 1}, \"characters\": [{\"model\": "
                                "\"/usr/share/assimp/models/MS3D/jeep1.ms3d\"}]}",
                                "G3DObject::LoadModel - Over the model budget of 1 MB (SolidarPlugin.ModelBudget): the "
                                "model would take 1.3 MB: /usr/share/assimp/models/MS3D/jeep1.ms3d\n"}));

TEST_F(Tool, PreviewUsageErrors) {
    std::string scene = Write("scene.json", "{\"characters\": [{}]}");
    // The next checks leave out one thing at a time: the output, then the scene, then a usable
    // frame count. The scene itself is valid, so a code of 2 comes from the arguments.
    EXPECT_EQ(Run("preview '" + scene + "'").exitCode, 2);
    EXPECT_EQ(Run("preview -o x.png").exitCode, 2);
    EXPECT_EQ(Run("preview '" + scene + "' -o '" + folder + "/x.png' --frames 0").exitCode, 2);
    EXPECT_EQ(Run("preview '" + scene + "' -o '" + folder + "/x.png' --frames many").exitCode, 2);
    // An extension that is neither .png nor .gif is refused, while a name without one is taken as
    // a folder.
    Result bmp = Run("preview '" + scene + "' -o '" + folder + "/x.bmp'");
    EXPECT_EQ(bmp.exitCode, 2);
    EXPECT_NE(bmp.err.find(".png or .gif"), std::string::npos) << bmp.err;
    Result missing = Run("preview '" + folder + "/none.json' -o '" + folder + "/x.png'");
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_NE(missing.err.find("none.json"), std::string::npos) << missing.err;
}

TEST_F(Tool, PreviewGifPlaysAtTheAskedFrameRate) {
    ASSERT_TRUE(model_fixtures::WriteSquareModel(folder + "/square.ms3d", 20));
    std::string scene = Write("scene.json", SquareScene(""));
    struct Case {
        std::string option;
        int frames;
        int total;  // centiseconds
    } cases[] = {{"", 40, 100}, {"--fps 20", 6, 30}, {"--fps 50", 5, 10}, {"--fps 30", 3, 10}};
    // Totals are worked out from the frame length. At the default of 40 a second, 40 frames take
    // 100 centiseconds; at 20, 6 frames of 5 make 30; at 50, 5 frames of 2 make 10. At 30 a frame
    // lasts 3.33, so the 3 frames must share out the remainder to reach 10 instead of 9.
    for (const Case &c : cases) {
        Result result = Run("preview '" + scene + "' -o '" + folder + "/a.gif' --frames " + std::to_string(c.frames) + " " + c.option);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        GifSummary gif = ReadGifSummary(folder + "/a.gif");
        // Fatal, because the expected total holds for exactly this number of frames.
        ASSERT_EQ(gif.images, c.frames) << c.option;
        int total = 0;
        for (int delay : gif.delays) {
            EXPECT_GE(delay, 2) << c.option << ": players slow shorter delays down";
            total += delay;
        }
        EXPECT_EQ(total, c.total) << c.option;
    }
    // 50 is the highest rate whose frames still last 2 centiseconds, so 51 is the first value
    // above the range and 0 the first below it.
    EXPECT_EQ(Run("preview '" + scene + "' -o '" + folder + "/a.gif' --fps 51").exitCode, 2);
    EXPECT_EQ(Run("preview '" + scene + "' -o '" + folder + "/a.gif' --fps 0").exitCode, 2);
}

TEST_F(Tool, PreviewLeavesTheRoomTransparentWhenAsked) {
    ASSERT_TRUE(model_fixtures::WriteSquareModel(folder + "/square.ms3d", 20));
    Result result = Run("preview '" + Write("scene.json", SquareScene("")) + "' -o '" + folder + "/t.png' --transparent");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::string png = ReadFile(folder + "/t.png");
    ASSERT_GT(png.size(), 26u);
    // The same header byte as in the opaque case, where it is 2. The alpha channel is added on
    // request, and a picture without the option stays plain RGB.
    EXPECT_EQ(png[25], 6) << "colour type RGBA";
    solidar::StartAllegro();
    set_color_depth(32);
    BITMAP *shot = load_png((folder + "/t.png").c_str(), nullptr);
    ASSERT_NE(shot, nullptr);
    // geta32 takes the alpha out of a 32-bit pixel, so at another depth the counts below would
    // mean nothing.
    ASSERT_EQ(bitmap_color_depth(shot), 32);
    int clear = 0, opaque = 0;
    for (int y = 0; y < shot->h; ++y)
        for (int x = 0; x < shot->w; ++x) {
            int alpha = geta32(getpixel(shot, x, y));
            clear += alpha == 0;
            opaque += alpha == 255;
        }
    // Each pixel is either fully clear or fully opaque, so the two counts must add up to the whole
    // picture. One half-transparent pixel, such as a blended edge, would fail this.
    EXPECT_EQ(clear + opaque, shot->w * shot->h);
    EXPECT_GT(clear, shot->w * shot->h / 2);
    EXPECT_GT(opaque, 100) << "the square";
    destroy_bitmap(shot);
    // The scene is the one written for the run above; only the combination of --transparent with a
    // .gif output is wrong.
    EXPECT_EQ(Run("preview '" + folder + "/scene.json' -o '" + folder + "/t.gif' --transparent").exitCode, 2);
}

TEST_F(Tool, PreviewSummarisesOnStdoutAndShowsProgressOnATerminal) {
    ASSERT_TRUE(model_fixtures::WriteSquareModel(folder + "/square.ms3d", 20));
    // The small scale keeps the model well inside the camera's view. A warning about it would name
    // characters[0], and its bracket would be mistaken for a progress bar in the search of stderr
    // below.
    std::string scene = Write("scene.json",
                              "{\"frames\": 5, \"settings\": {\"Camera\": true}, \"characters\": [{\"x\": 160, \"y\": 150,"
                              " \"model\": \"square.ms3d\", \"scale\": 0.2, \"walk\": [[300, 150]]}]}");
    Result plain = Run("preview '" + scene + "' -o '" + folder + "/s.gif'");
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    int frames = 0, width = 0, height = 0;
    double seconds = -1, perFrame = -1;
    // The path is matched by %*s, which reads up to the next space and is not counted, so a full
    // match gives 5. The last words of the format are not covered by the count, since sscanf
    // reports conversions alone.
    ASSERT_EQ(std::sscanf(plain.out.c_str(), "wrote %*s %d frames of %dx%d in %lf s, the plugin %lf ms a frame", &frames,
                          &width, &height, &seconds, &perFrame),
              5)
        << plain.out;
    EXPECT_EQ(frames, 5);
    EXPECT_EQ(width, 320);
    EXPECT_GE(seconds, 0);
    EXPECT_GE(perFrame, 0);  // a time: how large depends on the machine
    EXPECT_EQ(plain.err.find('['), std::string::npos) << "no progress bar into a file";
    // script(1) gives the tool a terminal.
    std::string command = std::string(SOLIDAR_TOOL_PATH) + " preview '" + scene + "' -o '" + folder + "/s.gif'";
    // The tool's command sits in double quotes inside the outer shell command, which works because
    // the paths within it use single quotes. With -e, script passes on the exit code of the
    // command it ran.
    std::string typescript = folder + "/typescript";
    int status = std::system(("script -qec \"" + command + "\" '" + typescript + "' >/dev/null 2>&1").c_str());
    // 127 is the shell's code for a command that was not found. By then the checks of the plain
    // output have run, so just the terminal part is skipped.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127) GTEST_SKIP() << "no script(1)";
    std::string shown = ReadFile(typescript);
    // The last count shows that the bar reached the end, and the run of hashes that it was filled.
    // Both are searched for anywhere in the recording, because a terminal recording also holds
    // control characters and the summary.
    EXPECT_NE(shown.find("] 5/5"), std::string::npos) << shown;
    EXPECT_NE(shown.find("[######"), std::string::npos) << shown;
}

TEST_F(Tool, HelpAndVersionOnStdout) {
    Result help = Run("preview --help");
    EXPECT_EQ(help.exitCode, 0);
    // Help that was asked for is a success: it goes to stdout with exit code 0, and stderr stays
    // empty.
    EXPECT_EQ(help.out.rfind("usage: solidar preview SCENE.json -o OUT", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("--fps"), std::string::npos);
    EXPECT_TRUE(help.err.empty());
    for (const char *arguments : {"--version", "preview --version"}) {
        Result version = Run(arguments);
        EXPECT_EQ(version.exitCode, 0) << arguments;
        // The text goes on with the plugin's path, which differs between builds, so the comparison
        // ends before it. The plugin's version number is part of the match and has to be changed
        // here along with it.
        EXPECT_EQ(version.out.rfind("solidar, with the Solidar 0.93 plugin at ", 0), 0u) << version.out;
    }
}

TEST_F(Tool, PreviewMakesTheOutputFolder) {
    ASSERT_TRUE(model_fixtures::WriteSquareModel(folder + "/square.ms3d", 20));
    std::string scene = Write("scene.json", SquareScene("\"frames\": 2,"));
    // Neither out nor deeper exists yet, so both levels must be created.
    ASSERT_EQ(Run("preview '" + scene + "' -o '" + folder + "/out/deeper/a.gif'").exitCode, 0);
    EXPECT_EQ(ReadGifSummary(folder + "/out/deeper/a.gif").images, 2);
    // A trailing slash and a bare name must lead to the same thing, a new folder of numbered
    // frames. The two runs use different folders so that the second cannot pass on files left by
    // the first.
    ASSERT_EQ(Run("preview '" + scene + "' -o '" + folder + "/frames/'").exitCode, 0);
    EXPECT_EQ(access((folder + "/frames/frame-0002.png").c_str(), R_OK), 0);
    ASSERT_EQ(Run("preview '" + scene + "' -o '" + folder + "/more'").exitCode, 0);
    EXPECT_EQ(access((folder + "/more/frame-0001.png").c_str(), R_OK), 0);
}

// Every silent refusal or clamp of the plugin shows as a warning naming the scene's key.
TEST_F(Tool, PreviewWarnsOfWhatThePluginRefusesOrChanges) {
    ASSERT_TRUE(model_fixtures::WriteSquareModel(folder + "/square.ms3d", 20));
    // The group has to refer to material 0, or the texture that cannot be found would belong to a
    // material the model does not use.
    solidar_authoring::Ms3dModel textured = model_fixtures::SquareMs3d(20);
    textured.materials = {{"skin", "missing.png"}};
    textured.groups[0].materialIndex = 0;
    ASSERT_TRUE(solidar_authoring::WriteFile(folder + "/textured.ms3d", solidar_authoring::WriteMs3d(textured)));
    // Frame k moves the square 10 k to the side and turns it 0.1 k.
    ASSERT_TRUE(solidar_authoring::WriteFile(folder + "/sliding.ms3d",
                                             solidar_authoring::WriteMs3d(model_fixtures::AnimatedSquareMs3d(5, 10))));
    // Limits traced from the numbers in the rows: at scale 8 the square reaches 8 * 20 = 160, past
    // 150, and 150 / 20 gives the 7.5. With the camera at height 10, scale 2 gives 2 * 20 * 50 /
    // 10 = 200 rows above row 150, so the top is cut; 2000 / 150 is 13.3, rounded up to a height
    // of 14. For the sliding model the frame named is the last of its range, moved 4 * 10 = 40 to
    // the side.
    struct Case {
        std::string scene;
        std::string warning;
    } cases[] = {
        {SquareScene("\"settings\": {\"AmbientLight\": 5},"), "warning: settings.AmbientLight: 5 is out of range: the plugin keeps 1"},
        {SquareScene("\"settings\": {\"TurnSpeed\": 400},"), "warning: settings.TurnSpeed: 400 is out of range: the plugin keeps 360"},
        {SquareScene("\"settings\": {\"CameraRotation\": 120},"),
         "warning: settings.CameraRotation: 120 is out of range: the plugin keeps 90"},
        {SquareScene("\"settings\": {\"GlobalLight\": [2, 0, 1, 1]},"),
         "warning: settings.GlobalLight: 2 is out of range: the plugin keeps 1"},
        {"{\"frames\": 3, \"characters\": [{\"model\": \"square.ms3d\", \"animate\": {\"frame\": 1, \"extra\": 3, \"view\": 2}}]}",
         "warning: characters[0].animate: refused: extra animation 3 is not loaded"},
        {"{\"characters\": [{\"model\": \"square.ms3d\", \"animations\": ["
         "{\"slot\": \"eTalk\", \"file\": \"square.ms3d\", \"start\": 0, \"end\": 0},"
         "{\"slot\": \"eTalk\", \"file\": \"square.ms3d\", \"start\": 0, \"end\": 0}]}]}",
         "warning: characters[0].animations[1]: refused: eTalk has an animation already (delete it first)"},
        {"{\"characters\": [{\"model\": \"square.ms3d\", \"animations\": ["
         "{\"slot\": 2, \"file\": \"square.ms3d\", \"start\": 0, \"end\": 0},"
         "{\"slot\": 2, \"file\": \"square.ms3d\", \"start\": 0, \"end\": 0}]}]}",
         "warning: characters[0].animations[1]: refused: extra animation 2 is loaded already (delete it first)"},
        {"{\"characters\": [{\"model\": \"square.ms3d\", \"animations\": ["
         "{\"slot\": \"eNormal\", \"file\": \"square.ms3d\", \"start\": 0, \"end\": 5}]}]}",
         "warning: characters[0].animations[0]: end frame 5 is past the file's last frame, 0"},
        {"{\"characters\": [{\"model\": \"textured.ms3d\"}]}",
         "warning: characters[0].model: material 0: texture \"missing.png\" not loaded from " + folder +
             "/missing.png (cannot be opened as a regular file): the material is drawn untextured"},
        // The square reaches 20 above and beside its origin, 150 from the eye.
        {"{\"characters\": [{\"model\": \"square.ms3d\", \"scale\": 8}]}",
         "warning: characters[0].model: the fixed view cuts the model off at scale 8 (a Scale of 7.5 or less shows it whole)"},
        // Camera height 10, the feet 50 rows below the middle: 20 d / 10 rows tall at scale 1.
        {"{\"settings\": {\"Camera\": true}, \"characters\": [{\"model\": \"square.ms3d\", \"scale\": 2}]}",
         "warning: characters[0].model: the camera draws the model 200 pixels tall where it stands, on row 150: its top "
         "leaves the screen; a CameraHeight of 14 or more fits it"},
        {"{\"characters\": [{\"model\": \"sliding.ms3d\", \"scale\": 3, \"animations\": ["
         "{\"slot\": \"eNormal\", \"file\": \"sliding.ms3d\", \"start\": 1, \"end\": 4}]}]}",
         "warning: characters[0].animations[0]: frame 4 leaves the fixed view: the pose is cut off (a Scale of 2.96 or less shows it whole)"},
        // The square has no joints: its props, and what is set of them, are refused once.
        {"{\"characters\": [{\"model\": \"square.ms3d\", \"props\": [{\"file\": \"square.ms3d\", \"joint\": \"hand\", "
         "\"offset\": [1, 2, 3], \"scale\": 2}]}]}",
         "warning: characters[0].props[0]: refused: the model has no joint named \"hand\", or holds 8 props already\n"},
    };
    for (const Case &c : cases) {
        Result result = Preview(c.scene);
        // A warning does not make the run fail: the picture is still written and the exit code
        // stays 0.
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_NE(result.err.find(c.warning), std::string::npos) << c.warning << "\n" << result.err;
    }
    // Same scene as the last row above. The prop was refused, so its offset and scale have nothing
    // to apply to, and a second warning about them would hide the real cause.
    Result held = Preview(
        "{\"characters\": [{\"model\": \"square.ms3d\", \"props\": [{\"file\": \"square.ms3d\", \"joint\": \"hand\", "
        "\"offset\": [1, 2, 3], \"scale\": 2}]}]}");
    EXPECT_EQ(held.err.find("props[0].offset"), std::string::npos) << "nothing more of a prop refused: " << held.err;
    // The opposite check: values within range must leave stderr completely empty, or users would
    // learn to ignore the warnings.
    Result quiet = Preview(SquareScene("\"settings\": {\"AmbientLight\": 0.5, \"CameraFov\": 60},"));
    EXPECT_EQ(quiet.err, "") << "values the plugin keeps give no warning";
    // Half the scale of the camera row above: 20 * 50 / 10 = 100 rows, so the top lands on row 50
    // and stays on the screen.
    Result camera = Preview("{\"settings\": {\"Camera\": true}, \"characters\": [{\"model\": \"square.ms3d\", \"scale\": 1}]}");
    EXPECT_EQ(camera.err, "") << "the camera has no fixed view to leave, and draws the square 100 tall on row 150";
}

TEST_F(Tool, PreviewRefusesWhatWouldCorruptOrWrap) {
    std::string many = "{\"characters\": [";
    // Makes 301 empty characters, with a comma before each but the first. They carry no id and get
    // one from their position, so the last, at index 300, is the first to pass the limit of 299.
    for (int i = 0; i < 301; ++i) many += std::string(i ? ", " : "") + "{}";
    Result tooMany = Preview(many + "]}");
    EXPECT_EQ(tooMany.exitCode, 2);
    EXPECT_NE(tooMany.err.find("characters[300].id: must be between 0 and 299"), std::string::npos) << tooMany.err;
    // These lie just outside 64-bit ranges: the largest unsigned value, which would turn into -1
    // if stored as signed, then one above the signed maximum and one below the signed minimum.
    // Each must be refused by name instead of wrapping to a number that looks usable.
    for (const char *number : {"18446744073709551615", "9223372036854775808", "-9223372036854775809"}) {
        Result huge = Preview(std::string("{\"characters\": [{\"x\": ") + number + "}]}");
        EXPECT_EQ(huge.exitCode, 2) << number;
        EXPECT_NE(huge.err.find("characters[0].x: must be"), std::string::npos) << huge.err;
    }
}

TEST_F(Tool, PreviewJsonErrorsGiveLineAndColumn) {
    Result result = Preview("{\n  \"characters\": [\n    {\"x\": 1,}\n  ]\n}\n");
    EXPECT_EQ(result.exitCode, 2);
    // Lines and columns count from 1. On the third line four spaces come first, the opening brace
    // is column 5, the comma column 12, and the closing brace that should have been another key
    // column 13.
    EXPECT_NE(result.err.find("not valid JSON at line 3, column 13: "), std::string::npos) << result.err;
}

TEST_F(Tool, PreviewReadsTheSceneFromARegularFileOnly) {
    ASSERT_EQ(mkdir((folder + "/scene-folder.json").c_str(), 0755), 0);
    // Opening a FIFO for reading normally waits until something opens it for writing, and nothing
    // here does. The tool has to find out what kind of file it is before such an open, or this
    // test would hang.
    ASSERT_EQ(mkfifo((folder + "/fifo.json").c_str(), 0644), 0);
    for (const char *name : {"/scene-folder.json", "/fifo.json"}) {
        Result result = Run("preview '" + folder + name + "' -o '" + folder + "/x.png'");
        EXPECT_EQ(result.exitCode, 2) << name;
        EXPECT_NE(result.err.find("cannot read the file: not a regular file"), std::string::npos) << result.err;
    }
}

// Nothing of a failed or interrupted run is left: frames go to temporary names first.
TEST_F(Tool, AWriteErrorLeavesNoFrames) {
    ASSERT_TRUE(model_fixtures::WriteSquareModel(folder + "/square.ms3d", 20));
    std::string scene = Write("scene.json", SquareScene("\"frames\": 3,"));
    ASSERT_EQ(mkdir((folder + "/frames").c_str(), 0755), 0);
    // A file cannot take the place of a folder, so frame 2 cannot get its final name although its
    // contents can be written. This makes a write error that does not depend on permissions or a
    // full disk.
    ASSERT_EQ(mkdir((folder + "/frames/frame-0002.png").c_str(), 0755), 0);  // in the way of frame 2
    Result result = Run("preview '" + scene + "' -o '" + folder + "/frames'");
    EXPECT_EQ(result.exitCode, 1) << result.err;
    std::vector<std::string> left;
    for (const auto &entry : std::filesystem::directory_iterator(folder + "/frames")) left.push_back(entry.path().filename());
    // Frame 1 must be gone as well, although nothing was in its way, and the blocking folder must
    // be left alone. With a single expected entry, the unspecified order of the directory listing
    // does not matter.
    EXPECT_EQ(left, std::vector<std::string>{"frame-0002.png"});
}

TEST_F(Tool, AnInterruptedGifLeavesNoFile) {
    ASSERT_TRUE(model_fixtures::WriteSquareModel(folder + "/square.ms3d", 20));
    // Far more frames than can be drawn before the signal arrives, so the run cannot finish by
    // itself.
    std::string scene = Write("scene.json", SquareScene("\"frames\": 100000,"));
    ASSERT_EQ(mkdir((folder + "/out").c_str(), 0755), 0);
    // Run would wait for the tool to end and would not give its process id. Forking and replacing
    // the child with the tool gives an id that belongs to the tool itself, so the signal goes
    // straight to it.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        execl(SOLIDAR_TOOL_PATH, SOLIDAR_TOOL_PATH, "preview", scene.c_str(), "-o", (folder + "/out/long.gif").c_str(),
              static_cast<char *>(nullptr));
        // Reached when execl fails. _exit ends the child without running destructors or exit
        // handlers; a plain return would carry on with the tests in a second process and remove
        // the parent's folder.
        _exit(127);
    }
    // Interrupted once the GIF is being written under its temporary name.
    bool writing = false;
    // Waits up to 1000 times 10 ms, about 10 seconds, and stops early once a file in the folder
    // has contents. A signal sent before that would find nothing to clean up and the test would
    // prove nothing.
    for (int wait = 0; wait < 1000 && !writing; ++wait) {
        usleep(10000);
        for (const auto &entry : std::filesystem::directory_iterator(folder + "/out"))
            writing = writing || std::filesystem::file_size(entry.path()) > 0;
    }
    // Not fatal on purpose: leaving here would skip the kill and the wait below, and the child
    // would go on running.
    EXPECT_TRUE(writing);
    kill(child, SIGINT);
    int status = 0;
    waitpid(child, &status, 0);
    // The tool must clean up and still die of the signal, not exit with a code of its own, so that
    // a calling shell can see it was interrupted.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT);
    EXPECT_TRUE(std::filesystem::is_empty(folder + "/out"));
}

// What the tool prints is byte for byte what the plugin hands to an editor.
TEST_F(Tool, HeaderIsTheOneTheEditorGets) {
    // Loads the plugin into the test process and plays the editor's part, which gives a copy of
    // the header that does not pass through the tool.
    standin::Plugin plugin;
    std::string error;
    ASSERT_TRUE(plugin.Load(SOLIDAR_PLUGIN_PATH, &error)) << error;
    standin::Editor editor(1);
    ASSERT_EQ(plugin.editorStartup(&editor), 0);
    // Fatal, because the first registered script is read below.
    ASSERT_EQ(editor.registered.size(), 1u);
    Result result = Run("header");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, editor.registered[0].text);
    EXPECT_EQ(result.out.rfind("enum ViewSolidar {\r\n", 0), 0u);
    size_t lines = 0;
    for (size_t i = 0; i < result.out.size(); ++i) {
        // Each line feed must follow a carriage return. Checking i > 0 first keeps the index from
        // wrapping when the text starts with a line feed.
        if (result.out[i] != '\n') continue;
        ++lines;
        EXPECT_TRUE(i > 0 && result.out[i - 1] == '\r') << "bare line feed at byte " << i;
    }
    EXPECT_GT(lines, 40u);
    // The end of the header, spelled out to show that the output is not cut short. An attribute
    // added after this one has to be added here too.
    const std::string last = "  import attribute bool LevelOfDetail;\r\n};\r\n";
    EXPECT_EQ(result.out.substr(result.out.size() - last.size()), last);
}

// An unexpected argument counts as a usage error, with the same code as in the preview command.
TEST_F(Tool, HeaderTakesNoArguments) { EXPECT_EQ(Run("header extra").exitCode, 2); }

}  // namespace
