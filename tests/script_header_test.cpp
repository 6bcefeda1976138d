// The script header as the editor receives it from the loaded plugin.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stand_in_engine.h"

namespace {

// Every declaration, in order, without indentation.
const char *const kExpectedLines[] = {
    "enum ViewSolidar {",
    "eNormal = 0,",
    "eTalk = 1,",
    "eIdle = 2,",
    "eThink = 3,",
    "};",
    "managed struct Solidar {",
    "import static Solidar* Create(int charid);",
    "import int Delete();",
    "readonly import attribute Character* agsChar;",
    "import int SetOrientation(float x, float y, float z);",
    "import attribute float OrientationX;",
    "import attribute float OrientationY;",
    "import attribute float OrientationZ;",
    "import attribute float Scale;",
    "import int FaceLocation(int x, int y, BlockingStyle = eBlock);",
    "import attribute bool Interpolation;",
    "import int LoadModel(const string filename);",
    "import int LoadDefaultAnimation(ViewSolidar view, int start_frame, int end_frame, const string filename);",
    "import int LoadExtraAnimation(int animation_number, int start_frame, int end_frame, const string filename);",
    "import int DeleteDefaultAnimation(ViewSolidar view);",
    "import int DeleteExtraAnimation(int animation_number);",
    "import int ExtraView(int view_number);",
    "import int Animate(int animation_number);",
    "import int DefaultSound(ViewSolidar view, int frame_number, int sound_number);",
    "import int ExtraSound(int view, int frame_number, int sound_number);",
    // Later members follow every one a game already knows.
    "import int LoadDefaultClip(ViewSolidar view, const string clip_name, const string filename);",
    "import int LoadExtraClip(int animation_number, const string clip_name, const string filename);",
    "import int AttachProp(const string filename, const string joint);",
    "import int DetachProp(int prop);",
    "import int SetPropOffset(int prop, float x, float y, float z);",
    "import int SetPropRotation(int prop, float x, float y, float z);",
    "import int SetPropScale(int prop, float scale);",
    "};",
    "enum LightSolidar {",
    "eDisable = 0,",
    "eFlat = 1,",
    "eGouraud = 2,",
    "eCelShading = 3",
    "};",
    // The later settings' enumeration comes before the struct that uses it.
    "enum ShadowSolidar {",
    "eShadowOff = 0,",
    "eShadowProjected = 1",
    "};",
    "struct SolidarPlugin {",
    "import attribute bool DrawBackFaces;",
    "import attribute int Outline;",
    "import Solidar* GetSolidarAt(int x, int y);",
    "import attribute bool Camera;",
    "import attribute float CameraHeight;",
    "import attribute float CameraRotation;",
    "import attribute float CameraFov;",
    "import attribute LightSolidar Light;",
    "import attribute float AmbientLight;",
    "import int SetGlobalLight(float level, float x, float y, float z);",
    "readonly import attribute float GlobalLightLevel;",
    "readonly import attribute float GlobalLightX;",
    "readonly import attribute float GlobalLightY;",
    "readonly import attribute float GlobalLightZ;",
    "import int SetLightColor(int r, int g, int b);",
    "import int LoadCelShadingMap(const string filename);",
    // The later settings follow every member a game already knows, inside the struct: the
    // engine's compiler takes no attribute declared outside its struct.
    "import attribute ShadowSolidar Shadow;",
    "import attribute float ShadowStrength;",
    "import attribute float TurnSpeed;",
    "import attribute int AnimationBlend;",
    "import attribute int ModelBudget;",
    "import attribute int MemoryBudget;",
    "import attribute bool SquarePixels;",
    "import attribute bool LevelOfDetail;",
    "};",
};

// Both tests read only the captured text, and gtest builds a new fixture for each of them, so
// neither sees a plugin or editor the other has used.
class ScriptHeaderTest : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so the editor goes away while the plugin object
    // still exists.
    standin::Plugin plugin;
    standin::Editor editor;
    std::string header;

    // Each fatal check guards the step after it: the entry point is called only once the load has
    // succeeded, and index 0 is read only once exactly one header is known to be registered. A
    // fatal failure here also makes gtest skip the test body, so no test runs on an empty text.
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(plugin.Load(SOLIDAR_PLUGIN_PATH, &error)) << error;
        ASSERT_EQ(plugin.editorStartup(&editor), 0);
        ASSERT_EQ(editor.registered.size(), 1u);
        header = editor.registered[0].text;
    }
};

// The pairing is checked from both sides, a line feed looking back and a carriage return looking
// ahead, so "a\n", "a\r" and "a\n\r" all fail. The size check must come first: with fewer than two
// characters the subtraction below would wrap round and substr would throw.
TEST_F(ScriptHeaderTest, EveryLineEndsWithCarriageReturnAndLineFeed) {
    ASSERT_GE(header.size(), 2u);
    EXPECT_EQ(header.substr(header.size() - 2), "\r\n");
    for (size_t i = 0; i < header.size(); ++i) {
        if (header[i] == '\n') {
            EXPECT_TRUE(i > 0 && header[i - 1] == '\r') << "bare LF at " << i;
        }
        if (header[i] == '\r') {
            EXPECT_TRUE(i + 1 < header.size() && header[i + 1] == '\n') << "bare CR at " << i;
        }
    }
}

// Only leading spaces and tabs are stripped, so a trailing blank or a changed inner space still
// fails. Text after the last line ending is not collected here; the test above covers that by
// requiring the header to end in one.
TEST_F(ScriptHeaderTest, DeclaresEveryMemberExactlyInOrder) {
    std::vector<std::string> lines;
    size_t start = 0;
    // The condition itself finds the next ending, and the step skips its two characters, also
    // after a continue. For "a\r\n\r\nb\r\n" start goes 0, 3, 5, 8, giving "a", a blank line that
    // is dropped, and "b".
    for (size_t end; (end = header.find("\r\n", start)) != std::string::npos; start = end + 2) {
        std::string line = header.substr(start, end - start);
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos) continue;  // blank lines carry nothing
        lines.push_back(line.substr(first));
    }
    const size_t expectedCount = sizeof kExpectedLines / sizeof kExpectedLines[0];
    // This has to be fatal, because the loop below indexes both lists by the same counter and
    // would read past the end of a shorter one.
    ASSERT_EQ(lines.size(), expectedCount);
    // The number reported is the zero-based place in kExpectedLines; blank header lines are not
    // counted in it.
    for (size_t i = 0; i < expectedCount; ++i) EXPECT_EQ(lines[i], kExpectedLines[i]) << "line " << i;
}

}  // namespace
