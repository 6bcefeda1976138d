// What the solidar tool tells a user who gives it the wrong thing: which option it does not
// know, where the usage is, and what to do with a model it cannot read.
#include <gtest/gtest.h>

#include <string>

#include "support/model_fixtures.h"
#include "support/tool_runs.h"

namespace {

// Each command, and the tool with no command, must answer --help with status 0. rfind with
// position 0 can match only at the very start, so the usage has to be the first thing printed. For
// the empty command the expected start is "usage: solidar " with its trailing space.
TEST(ToolMessages, HelpGoesToStandardOutputAndSucceeds) {
    for (std::string command : {"", "info", "sheet", "preview", "import", "header"}) {
        ToolRun out = RunSolidar(command + " --help", false);
        EXPECT_EQ(out.status, 0) << command;
        EXPECT_EQ(out.output.rfind("usage: solidar " + command, 0), 0u) << command << out.output;
    }
}

TEST(ToolMessages, WrongArgumentsAreNamed) {
    TempDir dir;
    // An empty file, and none of the other files named below is written here: each complaint has
    // to come from the arguments alone, before a model or scene is read.
    const std::string model = dir.Write("m.ms3d", {});
    const struct {
        std::string arguments;
        int status;
        const char *message;  // the first line on standard error
    } cases[] = {
        {"", 2, "solidar: which command?"},
        {"frobnicate", 2, "solidar: unknown command frobnicate"},
        {"--frobnicate", 2, "solidar: unknown option --frobnicate"},
        {"info " + model + " --bogus", 2, "solidar: unknown option --bogus"},
        {"info " + model + " other.ms3d", 2, "solidar: unexpected argument other.ms3d"},
        {"info --animation", 2, "solidar: --animation needs a FILE"},
        {"info", 2, "solidar: which MODEL?"},
        {"sheet " + model + " --lights eFlat", 2, "solidar: unknown option --lights"},
        {"sheet " + model + " --clip", 2, "solidar: --clip needs a value"},
        {"sheet", 2, "solidar: which MODEL?"},
        {"preview scene.json -o out.png --slow", 2, "solidar: unknown option --slow"},
        {"preview scene.json -o", 2, "solidar: -o needs a value"},
        {"preview scene.json", 2, "solidar: where to? (-o OUT)"},
        {"import in.fbx -o out.ms3d --upright", 2, "solidar: unknown option --upright"},
        {"header extra", 2, "solidar: unexpected argument extra"},
    };
    // The order of the redirections matters: 2>&1 first points standard error at the captured
    // output, then >/dev/null drops standard output. The other way round both would be dropped and
    // there would be no message to compare.
    for (const auto &c : cases) {
        // Standard error alone: the tool's, then the shell's exit with its status.
        ToolRun run = RunSolidar(c.arguments + " 2>&1 >/dev/null; exit $?", false);
        EXPECT_EQ(run.status, c.status) << c.arguments;
        // The whole first line has to match, not just a part of it. If no line break is printed,
        // find gives npos and substr takes the entire output.
        EXPECT_EQ(run.output.substr(0, run.output.find('\n')), c.message) << c.arguments;
        EXPECT_NE(run.output.find("usage: solidar"), std::string::npos) << c.arguments << ": the usage follows";
    }
}

TEST(ToolMessages, FilesOfOtherFormatsAreSentToImport) {
    TempDir dir;
    const std::string fbx = dir.WriteText("hero.fbx", "Kaydara FBX Binary");
    // The model is empty and walk.bvh is not written at all, so the expected answers about the
    // animation must rest on its name and come before the model is loaded.
    const std::string model = dir.Write("m.ms3d", {});
    // For a file named in a scene, the message gives the scene's path and the place in its JSON,
    // such as characters[0].model, instead of the file's own name.
    const std::string scene = dir.WriteText("scene.json", R"({"characters": [{"model": "hero.fbx"}]})");
    const std::string animationScene = dir.WriteText(
        "walk.json", R"({"characters": [{"model": "m.ms3d", "animations": [{"slot": 0, "file": "walk.bvh", "start": 0, "end": 1}]}]})");
    const struct {
        std::string arguments;
        std::string message;
    } cases[] = {
        {"info " + fbx, fbx + ": not a model Solidar reads: convert it with solidar import"},
        {"sheet " + fbx, fbx + ": not a model Solidar reads: convert it with solidar import"},
        {"info " + model + " --animation walk.bvh", "walk.bvh: not an animation Solidar reads: convert it with solidar import"},
        {"sheet " + model + " --animation walk.bvh 0 1",
         "walk.bvh: not an animation Solidar reads: convert it with solidar import"},
        {"preview " + scene + " -o " + dir.File("out.png"),
         scene + ": characters[0].model: not a model Solidar reads: convert it with solidar import"},
        {"preview " + animationScene + " -o " + dir.File("out.png"),
         animationScene + ": characters[0].animations[0].file: not an animation Solidar reads: convert it with solidar import"},
    };
    for (const auto &c : cases) {
        ToolRun run = RunSolidar(c.arguments);
        EXPECT_NE(run.status, 0) << c.arguments;
        // The output is compared whole: one line and no usage after it, unlike the answers to
        // wrong arguments.
        EXPECT_EQ(run.output, "solidar: " + c.message + "\n") << c.arguments;
    }
}

TEST(ToolMessages, AnAnimationOfAnotherSkeletonNamesBothCounts) {
    TempDir dir;
    solidar_authoring::Ms3dModel one = model_fixtures::AnimatedSquareMs3d(3), two = one;
    // The copy brings the first joint's name with it, hence the new name below. The two files then
    // differ only in this extra joint: 2 joints against 1.
    two.joints.push_back(two.joints[0]);
    two.joints[1].name = "arm";
    const std::string model = dir.Write("one.ms3d", solidar_authoring::WriteMs3d(one));
    const std::string animation = dir.Write("two.ms3d", solidar_authoring::WriteMs3d(two));
    const std::string scene = dir.WriteText(
        "scene.json", R"({"characters": [{"model": "one.ms3d", "animations": [{"slot": 0, "file": "two.ms3d", "start": 0, "end": 1}]}]})");
    // The message ends in the animation's full path. The scene says only "two.ms3d", so its file
    // names must be looked up from the scene's own folder for the preview case to match.
    const std::string message = "G3DObject::LoadMS3D - the animation's skeleton has 2 joints, the model's 1: " + animation;
    const struct {
        std::string arguments;
        std::string expected;
    } cases[] = {
        {"info " + model + " --animation " + animation, "warning: the plugin refuses the animation: " + message},
        {"sheet " + model + " --animation " + animation + " 0 1 -o " + dir.File("x.png"), "solidar: game ended: " + message},
        {"preview " + scene + " -o " + dir.File("x.png"), "solidar: game ended: " + message},
    };
    for (const auto &c : cases) {
        ToolRun run = RunSolidar(c.arguments);
        // Only a part of the output is compared, since other text may surround the message, and
        // the exit status is not checked.
        EXPECT_NE(run.output.find(c.expected), std::string::npos) << c.arguments << "\n" << run.output;
    }
}

}  // namespace
