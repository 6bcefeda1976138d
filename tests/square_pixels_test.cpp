// Square pixels: a cube drawn as wide as it is tall on every screen shape, in both views,
// and as before with the setting off.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "support/model_fixtures.h"
#include "support/plugin_harness.h"

using namespace model_fixtures;

namespace {

constexpr int kInstance = 0;

struct Box {
    int left, right, top, bottom;
    int Width() const { return right - left + 1; }
    int Height() const { return bottom - top + 1; }
};

Box DrawnBox(BITMAP *screen, int background) {
    Box box{screen->w, -1, screen->h, -1};
    for (int y = 0; y < screen->h; ++y)
        for (int x = 0; x < screen->w; ++x) {
            if (getpixel(screen, x, y) == background) continue;
            box = Box{std::min(box.left, x), std::max(box.right, x), std::min(box.top, y), std::max(box.bottom, y)};
        }
    return box;
}

struct CubeCase {
    int width, height;
    bool camera;
    bool square;
    double widthPerHeight;  // of the drawn cube
};

void PrintTo(const CubeCase &c, std::ostream *os) {
    *os << c.width << "x" << c.height << (c.camera ? " camera" : " fixed view") << (c.square ? " square" : "");
}

class SquarePixels : public testing::TestWithParam<CubeCase> {};

// An 80-unit cube standing at the character, seen straight from the front: in the fixed view
// at the height of its feet, by the camera (raised to the cube's middle) level with it, so
// that its front face alone makes its outline.
TEST_P(SquarePixels, ACubeIsDrawnAsWideAsTheSettingSays) {
    const CubeCase &c = GetParam();
    TempDir dir;
    authoring::Ms3dModel cube;
    cube.groups = {authoring::Ms3dGroup{"cube", {}, -1}};
    AddBox(cube, V(-40, 0, -40), V(40, 80, 40), Faces::Outward);
    const std::string path = dir.Write("cube.ms3d", authoring::WriteMs3d(cube));

    PluginHarness game(Screen{c.width, c.height, 32});
    game.engine.SetBackgroundColour(0, 0, 255);
    AGSCharacter hero = standin::DefaultCharacter();
    hero.defview = hero.view = game.engine.AddView(8, 2, 0);
    hero.x = c.width / 2;
    hero.y = c.camera ? c.height * 9 / 16 : c.height * 3 / 4;
    game.engine.AddCharacter(hero);
    game.engine.EnterRoom(1);
    void *object = game.CallPointer("Solidar::Create^1", 0);
    ASSERT_EQ(game.CallInt("Solidar::LoadModel^1", object, path.c_str()), 1);
    game.Call("SolidarPlugin::set_SquarePixels", kInstance, c.square ? 1 : 0);
    if (c.camera) {
        game.Call("SolidarPlugin::set_CameraHeight", kInstance, 40.0f);
        game.Call("SolidarPlugin::set_Camera", kInstance, 1);
    }
    game.engine.RunFrame();
    const Box box = DrawnBox(game.engine.Screen(), ColourOf(game.engine.Screen(), 0, 0, 255));
    ASSERT_GT(box.Height(), 20);
    ASSERT_LT(box.Height(), c.height / 2) << "the cube lies inside the screen";
    // Each edge may gain a pixel as the rasteriser rounds it.
    EXPECT_NEAR(box.Width(), c.widthPerHeight * box.Height(), c.square ? 1 : 3) << box.Width() << "x" << box.Height();
}

INSTANTIATE_TEST_SUITE_P(
    ScreensAndViews, SquarePixels,
    testing::Values(CubeCase{320, 200, false, true, 1}, CubeCase{640, 400, false, true, 1},
                    CubeCase{640, 480, false, true, 1}, CubeCase{320, 200, true, true, 1},
                    CubeCase{640, 400, true, true, 1}, CubeCase{640, 480, true, true, 1},
                    // Off: the fixed view stretches x by the screen's shape, the camera by it
                    // against 4:3.
                    CubeCase{320, 200, false, false, 1.6}, CubeCase{640, 480, false, false, 4.0 / 3},
                    CubeCase{320, 200, true, false, 1.2}, CubeCase{640, 480, true, false, 1}));

}  // namespace
