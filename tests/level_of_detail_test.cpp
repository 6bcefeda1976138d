// The level of detail: a simplified mesh made at load over the model's own vertices, drawn
// for a character pictured small once the setting is on, with a margin between the heights
// at which it is taken and left; with the setting off, or drawn large, the full mesh.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "model/g3d_object.h"
#include "model/memory_budget.h"
#include "model/pose_blend.h"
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

// A flat sheet of side x side squares, two triangles each, in three bands along x, each
// band bound to a joint of a chain (with weighted, every vertex of the middle band weighted
// to all three); keyed to bend over four frames.
constexpr int SheetSide = 17;

authoring::Ms3dModel SheetMs3d(bool weighted) {
    authoring::Ms3dModel model;
    model.fps = 1;
    authoring::Ms3dGroup group{"sheet", {}, -1};
    for (int y = 0; y <= SheetSide; ++y)
        for (int x = 0; x <= SheetSide; ++x) {
            const int band = 3 * x / (SheetSide + 1);
            authoring::Ms3dVertex vertex{V(float(x), float(y), 0), int8_t(band)};
            if (weighted && band == 1) {
                vertex.joints[0] = 0, vertex.joints[1] = 2;
                vertex.weights[0] = 50, vertex.weights[1] = 30;
            }
            model.vertices.push_back(vertex);
        }
    for (int y = 0; y < SheetSide; ++y)
        for (int x = 0; x < SheetSide; ++x) {
            const int a = y * (SheetSide + 1) + x, c = a + SheetSide + 1;
            for (const std::array<int, 3> &corners : {std::array<int, 3>{a, a + 1, c + 1}, std::array<int, 3>{a, c + 1, c}}) {
                authoring::Ms3dTriangle triangle;
                for (int k = 0; k < 3; ++k) triangle.vertexIndices[k] = static_cast<uint16_t>(corners[k]);
                group.triangleIndices.push_back(static_cast<uint16_t>(model.triangles.size()));
                model.triangles.push_back(triangle);
            }
        }
    model.groups = {group};
    for (int j = 0; j < 3; ++j) {
        authoring::Ms3dJoint joint;
        joint.name = "j" + std::to_string(j);
        if (j > 0) joint.parentName = "j" + std::to_string(j - 1);
        joint.position = V(j == 0 ? 0.0f : 6.0f, 0, 0);
        joint.rotation = V(0.1f * j, 0, 0.2f);
        for (int f = 0; f < 4; ++f) {
            joint.rotationKeys.push_back({float(f), V(0.3f * f, -0.1f * f * j, 0.2f * f)});
            joint.translationKeys.push_back({float(f), V(0, 0.5f * f, 0.1f * j)});
        }
        model.joints.push_back(joint);
    }
    model.sections = weighted;
    return model;
}

// The same sheet as an EMD model, its joints pivoting where the bands meet, scaled too.
void WriteSheetEmd(const TempDir &dir) {
    const authoring::Ms3dModel sheet = SheetMs3d(false);
    authoring::EmdModel model;
    model.textures = {""};
    for (const authoring::Ms3dVertex &v : sheet.vertices) model.vertices.push_back({v.position, v.boneIndex});
    for (const authoring::Ms3dTriangle &t : sheet.triangles) {
        authoring::EmdTriangle triangle;
        for (int k = 0; k < 3; ++k) triangle.vertexIndices[k] = t.vertexIndices[k];
        model.triangles.push_back(triangle);
    }
    authoring::EsqSequence sequence;
    for (int j = 0; j < 3; ++j) {
        authoring::EsqJoint joint;
        joint.pivot = V(6.0f * j, 0, 0);
        joint.parent = static_cast<int16_t>(j - 1);
        for (int f = 0; f < 4; ++f)
            joint.frames.push_back({V(0, 0.5f * f, 0), V(1, 1 + 0.1f * f, 1), V(float(4 * f), float(j), float(8 * f))});
        sequence.joints.push_back(joint);
    }
    dir.Write("sheet.esq", authoring::WriteEsq(sequence));
    dir.Write("sheet.emd", authoring::WriteEmd(model));
}

struct SheetCase {
    const char *name;
    bool emd;
    bool weighted;
};

void PrintTo(const SheetCase &c, std::ostream *os) { *os << c.name; }

class PoseAtTheSimplifiedMesh : public testing::TestWithParam<SheetCase> {
protected:
    TempDir dir;

    void Load(G3DObject &model) {
        std::string path, animation;
        if (GetParam().emd) {
            WriteSheetEmd(dir);
            path = dir.File("sheet.emd");
            animation = dir.File("sheet.esq");
        } else {
            path = animation = dir.Write("sheet.ms3d", authoring::WriteMs3d(SheetMs3d(GetParam().weighted)));
        }
        ASSERT_EQ(model.LoadModel(path.c_str()), 1) << solidar::errorMessage;
        ASSERT_EQ(model.LoadAnimation(0, 0, 3, animation.c_str()), 1) << solidar::errorMessage;
        ASSERT_EQ(model.weightedVertexCount > 0, GetParam().weighted);
        ASSERT_GT(model.otherLevel.triangleCount, 0);
        ASSERT_LT(model.simplifiedVertexCount, model.vertexCount);
    }
};

bool SameBits(const solidar::Vector3 *a, const solidar::Vector3 *b, int32_t v) {
    return std::memcmp(&a[v], &b[v], sizeof a[v]) == 0;
}

// Posed while the simplified mesh is shown, its vertices are where a whole pose puts them,
// bit for bit; shown the full mesh again, every vertex is, plain poses and cross-fades alike.
TEST_P(PoseAtTheSimplifiedMesh, ItsVerticesAndThenAllHaveTheBitsOfAWholePose) {
    G3DObject whole, simplified;
    ASSERT_NO_FATAL_FAILURE(Load(whole));
    ASSERT_NO_FATAL_FAILURE(Load(simplified));
    solidar::ShowSimplifiedMesh(simplified, true);
    ASSERT_EQ(simplified.simplifiedShown, 1);
    std::vector<solidar::JointPose> from(size_t(whole.jointCount));
    auto expectSame = [&](bool every, const std::string &when) {
        for (int32_t n = 0; n < (every ? whole.vertexCount : simplified.simplifiedVertexCount); ++n) {
            const int32_t v = every ? n : simplified.simplifiedVertices[n];
            EXPECT_TRUE(SameBits(whole.posedVertices.get(), simplified.posedVertices.get(), v)) << when << " " << v;
            EXPECT_TRUE(SameBits(whole.posedNormals.get(), simplified.posedNormals.get(), v)) << when << " " << v;
        }
    };
    for (float frame : {1.5f, 0.25f, 2.75f}) {
        for (G3DObject *model : {&whole, &simplified}) ASSERT_EQ(model->UpdatePose(0, frame), 1);
        expectSame(false, "pose at " + std::to_string(frame));
    }
    ASSERT_EQ(solidar::CapturePose(whole, 0, 0.5f, 1, from.data()), 1);
    for (G3DObject *model : {&whole, &simplified})
        ASSERT_EQ(solidar::UpdateBlendedPose(*model, 0, 2.25f, from.data(), 0.4f), 1);
    expectSame(false, "cross-fade");
    solidar::ShowSimplifiedMesh(simplified, false);
    expectSame(true, "full mesh shown");
}

INSTANTIATE_TEST_SUITE_P(Sheets, PoseAtTheSimplifiedMesh,
                         testing::Values(SheetCase{"ms3d", false, false}, SheetCase{"ms3d_weighted", false, true},
                                         SheetCase{"emd", true, false}),
                         [](const testing::TestParamInfo<SheetCase> &p) { return std::string(p.param.name); });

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
    int heroIndex = -1;
    std::string path;

    void SetUp() override {
        path = SampleHero(dir);
        ASSERT_FALSE(path.empty());
        game.engine.SetBackgroundColour(0, 0, 255);
        AGSCharacter character = standin::DefaultCharacter();
        character.defview = character.view = game.engine.AddView(8, 2, 0);
        character.x = 320;
        character.y = 300;
        heroIndex = game.engine.AddCharacter(character);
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

// The level goes by the model's own height, a long shadow apart, and the simplified mesh
// casts its own shadow on the camera's floor.
TEST_F(LevelOfDetail, ASmallCharacterKeepsItsShadowAndItsLevel) {
    game.Call("SolidarPlugin::set_Camera", kInstance, 1);
    game.Call("SolidarPlugin::set_Shadow", kInstance, 1);
    // At Scale 1 the camera shows more of the hero than the screen holds: halved, it fits.
    const float scale = ScaleFor(50) / 2;
    struct Light {
        const char *name;
        float x, y, z;
        bool longShadow;  // the picture, shadow and all, is tall enough for the full mesh
    };
    for (const Light &light : {Light{"straight down", 0, 1, 0, false}, Light{"low, away from the viewer", 0, 1, -1.7f, true}}) {
        SCOPED_TRACE(light.name);
        game.Call("SolidarPlugin::set_LevelOfDetail", kInstance, 0);
        game.Call("SolidarPlugin::SetGlobalLight^4", kInstance, 1.0f, light.x, light.y, light.z);
        Draw(scale);
        ASSERT_EQ(hero->shadowShown, 1);
        ASSERT_LT(hero->modelHeight, SimplifiedBelow);
        EXPECT_EQ(PictureHeight() >= SimplifiedBelow, light.longShadow) << PictureHeight();
        game.Call("SolidarPlugin::set_LevelOfDetail", kInstance, 1);
        Draw(scale);
        ASSERT_EQ(hero->model.simplifiedShown, 1);
        EXPECT_EQ(hero->shadowShown, 1);
    }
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

// Walking while drawn small, only the simplified mesh's vertices are posed; drawn large again,
// every vertex is where a whole pose at the frame shown puts it.
TEST_F(LevelOfDetail, AWalkSeenSmallThenLargeIsDrawnWithEveryVertexPosed) {
    constexpr int eNormal = 0;
    ASSERT_EQ(game.CallInt("Solidar::LoadDefaultAnimation^4", object, eNormal, 0, 23, path.c_str()), 1);
    const float small = ScaleFor(50), large = ScaleFor(2 * FullFrom);
    game.Call("Solidar::set_Interpolation", object, 1);
    game.Call("SolidarPlugin::set_LevelOfDetail", kInstance, 1);
    game.Call("Solidar::set_Scale", object, small);
    game.engine.Walk(heroIndex, {{600, 300}});
    for (int n = 0; n < 6; ++n) game.engine.RunFrame();
    ASSERT_EQ(hero->model.simplifiedShown, 1);
    ASSERT_EQ(hero->model.partlyPosed, 1);
    game.Call("Solidar::set_Scale", object, large);
    game.engine.RunFrame();
    game.engine.RunFrame();
    ASSERT_EQ(hero->model.simplifiedShown, 0);
    ASSERT_EQ(hero->motion.posedWeight, 1);
    G3DObject whole;
    ASSERT_EQ(whole.LoadModel(path.c_str()), 1);
    ASSERT_EQ(whole.LoadAnimation(hero->motion.posedSlot, 0, 23, path.c_str()), 1);
    ASSERT_EQ(whole.UpdatePose(hero->motion.posedSlot, hero->motion.posedFrame), 1);
    const size_t bytes = size_t(whole.vertexCount) * sizeof(solidar::Vector3);
    EXPECT_EQ(std::memcmp(hero->model.posedVertices.get(), whole.posedVertices.get(), bytes), 0);
    EXPECT_EQ(std::memcmp(hero->model.posedNormals.get(), whole.posedNormals.get(), bytes), 0);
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
