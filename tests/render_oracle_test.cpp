// Render and DrawOutline against the straightforward pipeline kept in tests/support: the same
// pixels, z-buffer, rectangle, triangle flags and outline extent, bit for bit, over a few
// hundred random poses, orientations, scales, light settings and views at 16 and 32 bits.
#include <gtest/gtest.h>
#include <allegro.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "host/plugin.h"
#include "math/matrix3x4.h"
#include "model/g3d_object.h"
#include "render/lighting.h"
#include "script/global_settings.h"
#include "support/model_fixtures.h"
#include "support/reference_pipeline.h"

using namespace solidar;

namespace {

constexpr int Width = 320, Height = 200;
constexpr int CasesPerDepth = 150;
const char *const JeepPath = "/usr/share/assimp/models/MS3D/jeep1.ms3d";

struct Drawing {
    std::vector<uint8_t> pixels;  // bitmap rows, then z-buffer rows
    int rect[4];
    std::vector<int32_t> flags;
    int extent[4];
};

class RenderOracleTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        model_fixtures::InitAllegroForTextures();
        set_color_depth(GetParam());
        const std::string command = std::string(SOLIDAR_MAKE_SAMPLES_PATH) + " " + dir.path() + " > /dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0);
        ASSERT_EQ(hero.LoadModel(dir.File("hero.ms3d").c_str()), 1) << errorMessage;
        ASSERT_EQ(hero.LoadAnimation(0, 0, 90, dir.File("hero.ms3d").c_str()), 1) << errorMessage;
        ASSERT_EQ(jeep.LoadModel(JeepPath), 1) << errorMessage;
        bitmap = create_bitmap(Width, Height);
        zbuffer = create_zbuffer(bitmap);
        set_zbuffer(zbuffer);
        set_projection_viewport(0, 0, Width, Height);
        screenWidth = Width;
        screenHeight = Height;
        colourDepth = GetParam();
        GlobalSettings = GlobalSettingsRecord{};
        Clear();
    }
    void TearDown() override {
        destroy_zbuffer(zbuffer);
        destroy_bitmap(bitmap);
    }

    void Clear() {
        clear_to_color(bitmap, makecol(255, 0, 255));
        clear_zbuffer(zbuffer, 0);
    }

    Drawing Take(const G3DObject &model, const int rect[4], const int extent[4]) const {
        Drawing d;
        const size_t row = size_t(Width) * size_t((GetParam() + 7) / 8);
        for (int y = 0; y < Height; ++y) d.pixels.insert(d.pixels.end(), bitmap->line[y], bitmap->line[y] + row);
        for (int y = 0; y < Height; ++y)
            d.pixels.insert(d.pixels.end(), zbuffer->line[y], zbuffer->line[y] + Width * sizeof(float));
        std::memcpy(d.rect, rect, sizeof d.rect);
        std::memcpy(d.extent, extent, sizeof d.extent);
        for (int32_t t = 0; t < model.triangleCount; ++t) d.flags.push_back(model.triangles[t].renderFlags);
        return d;
    }

    model_fixtures::TempDir dir;
    G3DObject hero, jeep;
    BITMAP *bitmap = nullptr;
    BITMAP *zbuffer = nullptr;
};

TEST_P(RenderOracleTest, SamePictureFlagsAndRectanglesAsTheStraightforwardPipeline) {
    std::mt19937 random(GetParam());
    auto uniform = [&](float low, float high) { return std::uniform_real_distribution<float>(low, high)(random); };
    auto pick = [&](int count) { return int(random() % unsigned(count)); };
    int drawn = 0, clipped = 0, outlined = 0;
    for (int n = 0; n < CasesPerDepth; ++n) {
        SCOPED_TRACE(testing::Message() << "case " << n);
        G3DObject &model = pick(2) ? hero : jeep;
        if (&model == &hero) hero.UpdatePose(0, uniform(-2, 92));
        // Light modes above 3 draw as eDisable; light colour black means the translucency blender.
        ApplyLightMode(pick(5));
        ApplyLightColor(pick(2) ? 0 : pick(256), pick(256), pick(256));
        GlobalSettings.ambientLight = uniform(0, 1);
        GlobalSettings.globalLightLevel = uniform(0, 1);
        GlobalSettings.globalLightDirection = {uniform(-1, 1), uniform(-1, 1), uniform(-1, 1)};
        for (int8_t &band : GlobalSettings.celShadingMap) band = int8_t(pick(3) ? pick(101) : pick(256));
        GlobalSettings.drawBackFaces = uint8_t(pick(2));
        model.SetOrientation(uniform(-3.2f, 3.2f), uniform(-3.2f, 3.2f), uniform(-3.2f, 3.2f));
        model.scale = uniform(0.05f, 4);
        if (pick(2)) {
            MatrixTranslation(GlobalSettings.viewMatrix, Vector3{0, 0, 150});
            // Near enough, now and then, to cross the near plane and the sides.
            model.position = {uniform(-150, 150), uniform(-100, 100), uniform(-170, 50)};
        } else {
            GlobalSettings.cameraHeight = uniform(1, 120);
            GlobalSettings.cameraRotation = uniform(-60, 60);
            GlobalSettings.cameraFov = uniform(30, 120);
            RebuildCamera();
            model.position = {uniform(-150, 150), uniform(-20, 20), uniform(-20, 300)};
        }
        const int width = 1 + pick(4);

        int rect[4], extent[4];
        model.Render(bitmap, rect[0], rect[1], rect[2], rect[3]);
        model.DrawOutline(bitmap, zbuffer, width, extent[0], extent[1], extent[2], extent[3]);
        const Drawing ours = Take(model, rect, extent);
        Clear();
        reference_pipeline::Recording recording;
        reference_pipeline::Render(model, bitmap, rect[0], rect[1], rect[2], rect[3], &recording);
        reference_pipeline::Extent e{Width, -1, Height, -1};
        reference_pipeline::DrawOutlineLines(bitmap, zbuffer, Width, Height,
                                             reference_pipeline::OutlineLines(model, width), &e);
        const int referenceExtent[4] = {e.left, e.right, e.top, e.bottom};
        const Drawing reference = Take(model, rect, referenceExtent);
        Clear();

        ASSERT_EQ(std::vector<int>(ours.rect, ours.rect + 4), std::vector<int>(reference.rect, reference.rect + 4));
        ASSERT_EQ(ours.flags, reference.flags);
        ASSERT_TRUE(ours.pixels == reference.pixels) << "pictures or z-buffers differ";
        ASSERT_EQ(std::vector<int>(ours.extent, ours.extent + 4),
                  std::vector<int>(reference.extent, reference.extent + 4));
        drawn += rect[0] <= rect[1];
        outlined += extent[0] <= extent[1];
        for (const reference_pipeline::Polygon &p : recording.polygons)
            if (p.count != 3) {
                ++clipped;
                break;
            }
    }
    // The cases must reach what they are for: drawing, clipping and outlines.
    EXPECT_GT(drawn, CasesPerDepth / 3);
    EXPECT_GT(clipped, CasesPerDepth / 10) << clipped;
    EXPECT_GT(outlined, CasesPerDepth / 3);
}

INSTANTIATE_TEST_SUITE_P(Depths, RenderOracleTest, ::testing::Values(16, 32));

}  // namespace
