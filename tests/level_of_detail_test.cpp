// The level of detail: a simplified mesh made at load over the model's own vertices, drawn
// for a character pictured small once the setting is on, with a margin between the heights
// at which it is taken and left; with the setting off, or drawn large, the full mesh.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "model/g3d_object.h"
#include "model/memory_budget.h"
#include "model/simplified_mesh.h"
#include "state/solidar_table.h"
#include "support/model_fixtures.h"
#include "support/plugin_harness.h"

using namespace model_fixtures;
using solidar::FullFrom;
using solidar::G3DObject;
using solidar::SimplifiedBelow;

namespace {

constexpr int kInstance = 0;

std::string SampleHero(const TempDir &dir) {
    const std::string command = std::string("'") + SOLIDAR_MAKE_SAMPLES_PATH + "' '" + dir.path() + "' >/dev/null";
    return std::system(command.c_str()) == 0 ? dir.File("hero.ms3d") : std::string();
}

// What a corner of a triangle draws with: its vertex and texture coordinates.
using CornerKey = std::tuple<int32_t, float, float>;

std::set<CornerKey> Corners(const solidar::Triangle *triangles, int32_t count) {
    std::set<CornerKey> corners;
    for (int32_t t = 0; t < count; ++t)
        for (int k = 0; k < 3; ++k) corners.emplace(triangles[t].vertexIndices[k], triangles[t].u[k], triangles[t].v[k]);
    return corners;
}

TEST(SimplifiedMesh, TheSampleGetsFewerTrianglesOverItsOwnCornersAndGroups) {
    TempDir dir;
    const std::string hero = SampleHero(dir);
    ASSERT_FALSE(hero.empty());
    G3DObject model;
    ASSERT_EQ(model.LoadModel(hero.c_str()), 1) << solidar::errorMessage;
    const solidar::MeshLevel &simple = model.otherLevel;
    ASSERT_GT(simple.triangleCount, 0);
    EXPECT_LT(simple.triangleCount, model.triangleCount * 6 / 10);
    ASSERT_EQ(simple.groupCount, model.groupCount);
    int32_t grouped = 0;
    for (int32_t g = 0; g < model.groupCount; ++g) {
        EXPECT_EQ(simple.groups[g].materialIndex, model.groups[g].materialIndex) << g;
        for (int32_t n = 0; n < simple.groups[g].triangleCount; ++n) {
            const int32_t t = simple.groups[g].triangleIndices[n];
            ASSERT_TRUE(t >= 0 && t < simple.triangleCount);
            ++grouped;
        }
    }
    EXPECT_EQ(grouped, simple.triangleCount);
    // Every corner is one the full mesh has: a vertex (so its joints and weights) with the
    // texture coordinates the full mesh gives it.
    const std::set<CornerKey> full = Corners(model.triangles.get(), model.triangleCount);
    for (const CornerKey &corner : Corners(simple.triangles.get(), simple.triangleCount))
        EXPECT_TRUE(full.count(corner)) << std::get<0>(corner);
}

// Meshes the simplifier cannot help: too few triangles, or none it may take away.
authoring::Ms3dModel StackedTriangles(int count) {
    authoring::Ms3dModel model;
    authoring::Ms3dGroup group{"stack", {}, -1};
    for (int n = 0; n < count; ++n) {
        const float z = float(n);
        const uint16_t first = static_cast<uint16_t>(model.vertices.size());
        model.vertices.push_back({V(0, 0, z), -1});
        model.vertices.push_back({V(100, 0, z), -1});
        model.vertices.push_back({V(0, 100, z), -1});
        authoring::Ms3dTriangle triangle;
        for (int k = 0; k < 3; ++k) triangle.vertexIndices[k] = static_cast<uint16_t>(first + k);
        group.triangleIndices.push_back(static_cast<uint16_t>(model.triangles.size()));
        model.triangles.push_back(triangle);
    }
    model.groups.push_back(group);
    return model;
}

struct KeptCase {
    const char *name;
    authoring::Ms3dModel model;
};

void PrintTo(const KeptCase &c, std::ostream *os) { *os << c.name; }

class FullMeshOnly : public testing::TestWithParam<KeptCase> {};

TEST_P(FullMeshOnly, KeepsNoSimplifiedMeshAndDrawsTheFullOne) {
    TempDir dir;
    const std::string path = dir.Write("kept.ms3d", authoring::WriteMs3d(GetParam().model));
    G3DObject model;
    ASSERT_EQ(model.LoadModel(path.c_str()), 1) << solidar::errorMessage;
    const int32_t triangles = model.triangleCount;
    EXPECT_EQ(model.otherLevel.triangleCount, 0);
    solidar::ShowSimplifiedMesh(model, true);
    EXPECT_EQ(model.simplifiedShown, 0);
    EXPECT_EQ(model.triangleCount, triangles);
}

INSTANTIATE_TEST_SUITE_P(Meshes, FullMeshOnly,
                         testing::Values(KeptCase{"square", SquareMs3d(0, 1, Sides::Both)},
                                         KeptCase{"mushroom", MushroomMs3d()},
                                         KeptCase{"stacked", StackedTriangles(200)}),
                         [](const testing::TestParamInfo<KeptCase> &p) { return std::string(p.param.name); });

// A bumpy height field of side x side squares, two triangles each: too rough for the
// simplifier to flatten.
authoring::Ms3dModel BumpyField(int side) {
    authoring::Ms3dModel model;
    authoring::Ms3dGroup group{"field", {}, -1};
    for (int y = 0; y <= side; ++y)
        for (int x = 0; x <= side; ++x)
            model.vertices.push_back({V(float(x), float(y), float((x * 7 + y * 13) % 11)), -1});
    auto add = [&](int a, int b, int c) {
        authoring::Ms3dTriangle triangle;
        triangle.vertexIndices[0] = static_cast<uint16_t>(a);
        triangle.vertexIndices[1] = static_cast<uint16_t>(b);
        triangle.vertexIndices[2] = static_cast<uint16_t>(c);
        group.triangleIndices.push_back(static_cast<uint16_t>(model.triangles.size()));
        model.triangles.push_back(triangle);
    };
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const int a = y * (side + 1) + x, c = a + side + 1;
            add(a, a + 1, c + 1);
            add(a, c + 1, c);
        }
    model.groups.push_back(group);
    return model;
}

// The simplified mesh is left out, not the model refused, when it alone would break a budget.
TEST(SimplifiedMesh, OneThatWouldBreakTheModelBudgetIsLeftOut) {
    TempDir dir;
    const std::string path = dir.Write("field.ms3d", authoring::WriteMs3d(BumpyField(60)));
    G3DObject roomy;
    ASSERT_EQ(roomy.LoadModel(path.c_str()), 1) << solidar::errorMessage;
    ASSERT_GT(roomy.otherLevel.triangleCount, 0);
    ASSERT_GT(solidar::ModelArrayBytes(roomy), solidar::Megabyte);
    solidar::memoryBudget.modelMegabytes = 1;
    G3DObject tight;
    ASSERT_EQ(tight.LoadModel(path.c_str()), 1) << solidar::errorMessage;
    EXPECT_EQ(tight.otherLevel.triangleCount, 0);
    EXPECT_LE(solidar::ModelArrayBytes(tight), solidar::Megabyte);
}

// Picture heights in turn, from a full mesh: the level after each.
struct HeightsCase {
    const char *name;
    std::vector<int32_t> heights;
    std::vector<bool> simplified;
};

void PrintTo(const HeightsCase &c, std::ostream *os) { *os << c.name; }

class Hysteresis : public testing::TestWithParam<HeightsCase> {};

TEST_P(Hysteresis, TheLevelChangesOnlyPastTheMargin) {
    bool shown = false;
    for (size_t n = 0; n < GetParam().heights.size(); ++n) {
        shown = solidar::WantsSimplifiedMesh(shown, GetParam().heights[n]);
        EXPECT_EQ(shown, GetParam().simplified[n]) << "height " << GetParam().heights[n] << " at " << n;
    }
}

const int32_t B = SimplifiedBelow, F = FullFrom;
INSTANTIATE_TEST_SUITE_P(
    Heights, Hysteresis,
    testing::Values(HeightsCase{"large", {200, F, B}, {false, false, false}},
                    HeightsCase{"wavering_below", {150, B - 1, B + 1, B - 1, F - 1, B - 2}, {false, true, true, true, true, true}},
                    HeightsCase{"wavering_above", {B - 10, F, F - 1, F + 1, B, F - 1}, {true, false, false, false, false, false}},
                    HeightsCase{"no_picture_keeps_the_level", {0, 40, 0, -1, 200, 0}, {false, true, true, true, false, false}}),
    [](const testing::TestParamInfo<HeightsCase> &p) { return std::string(p.param.name); });

// The sample hero in a 640x400 game, in process so that its object can be read.
class LevelOfDetail : public testing::Test {
protected:
    TempDir dir;
    PluginHarness game{Screen{640, 400, 32}, standin::DefaultEngineVersion, PluginHarness::InProcess};
    void *object = nullptr;
    solidar::Solidar *hero = nullptr;

    void SetUp() override {
        const std::string path = SampleHero(dir);
        ASSERT_FALSE(path.empty());
        game.engine.SetBackgroundColour(0, 0, 255);
        AGSCharacter character = standin::DefaultCharacter();
        character.defview = character.view = game.engine.AddView(8, 2, 0);
        character.x = 320;
        character.y = 300;
        game.engine.AddCharacter(character);
        game.engine.EnterRoom(1);
        object = game.CallPointer("Solidar::Create^1", 0);
        ASSERT_EQ(game.CallInt("Solidar::LoadModel^1", object, path.c_str()), 1);
        hero = static_cast<solidar::SolidarHandle *>(object)->object;
    }

    int32_t PictureHeight() const { return hero->pictureBottom - hero->pictureTop + 1; }

    // The scale that draws the hero about height pixels tall.
    float ScaleFor(int32_t height) {
        game.Call("Solidar::set_Scale", object, 1.0f);
        game.engine.RunFrame();
        return float(height) / float(PictureHeight());
    }

    std::vector<int> Picture() {
        BITMAP *screen = game.engine.Screen();
        std::vector<int> pixels;
        for (int y = 0; y < screen->h; ++y)
            for (int x = 0; x < screen->w; ++x) pixels.push_back(getpixel(screen, x, y));
        return pixels;
    }

    // Two frames at scale: the second drawn at the level the first picture chose.
    std::vector<int> Draw(float scale) {
        game.Call("Solidar::set_Scale", object, scale);
        game.engine.RunFrame();
        game.engine.RunFrame();
        return Picture();
    }
};

TEST_F(LevelOfDetail, LargeDrawsTheFullMeshAsWithTheSettingOff) {
    const float scale = ScaleFor(2 * FullFrom);
    const std::vector<int> off = Draw(scale);
    const int32_t full = hero->model.triangleCount;
    game.Call("SolidarPlugin::set_LevelOfDetail", kInstance, 1);
    EXPECT_EQ(Draw(scale), off);
    EXPECT_EQ(hero->model.simplifiedShown, 0);
    EXPECT_EQ(hero->model.triangleCount, full);
}

TEST_F(LevelOfDetail, SmallDrawsFewerTrianglesOnlyWithTheSettingOn) {
    const float scale = ScaleFor(50);
    const int32_t full = hero->model.triangleCount;
    const std::vector<int> off = Draw(scale);
    ASSERT_LT(PictureHeight(), SimplifiedBelow);
    EXPECT_EQ(hero->model.triangleCount, full);
    game.Call("SolidarPlugin::set_LevelOfDetail", kInstance, 1);
    Draw(scale);
    EXPECT_EQ(hero->model.simplifiedShown, 1);
    EXPECT_LT(hero->model.triangleCount, full);
    // Turned off again, the picture is the full mesh's once more.
    game.Call("SolidarPlugin::set_LevelOfDetail", kInstance, 0);
    EXPECT_EQ(Draw(scale), off);
    EXPECT_EQ(hero->model.triangleCount, full);
}

// The first picture is drawn at the full mesh; one standing still and small is drawn again.
TEST_F(LevelOfDetail, AStillCharacterTakesItsLevelAtTheNextFrame) {
    game.Call("Solidar::set_Scale", object, ScaleFor(50));
    game.Call("SolidarPlugin::set_LevelOfDetail", kInstance, 1);
    game.Call("Solidar::LoadModel^1", object, SampleHero(dir).c_str());
    game.engine.RunFrame();
    EXPECT_EQ(hero->model.simplifiedShown, 0);
    game.engine.RunFrame();
    EXPECT_EQ(hero->model.simplifiedShown, 1);
    EXPECT_EQ(hero->dirty, 0);
}

TEST_F(LevelOfDetail, ASizeWaveringAroundTheThresholdSwitchesOnce) {
    const float at = ScaleFor(SimplifiedBelow);
    game.Call("SolidarPlugin::set_LevelOfDetail", kInstance, 1);
    game.Call("Solidar::set_Scale", object, 2 * at);
    game.engine.RunFrame();
    int switches = 0;
    uint8_t shown = hero->model.simplifiedShown;
    for (int n = 0; n < 40; ++n) {
        game.Call("Solidar::set_Scale", object, at * (n % 2 ? 0.95f : 1.06f));
        game.engine.RunFrame();
        if (hero->model.simplifiedShown != shown) ++switches;
        shown = hero->model.simplifiedShown;
    }
    EXPECT_EQ(switches, 1);
    EXPECT_EQ(shown, 1);
}

}  // namespace
