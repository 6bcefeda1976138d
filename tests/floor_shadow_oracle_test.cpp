// DrawFloorShadow against the face-by-face drawing kept in tests/support: the same pixels and
// rectangle, bit for bit, over random poses, orientations, positions and lights (straight
// down and slanting) of the sample character (closed) and the jeep (mostly open) at 16 and
// 32 bits, some of them across the screen's edges and the near plane.
#include <gtest/gtest.h>
#include <allegro.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "model/allegro_startup.h"
#include "model/g3d_object.h"
#include "render/floor_shadow.h"
#include "state/screen.h"
#include "support/reference_floor_shadow.h"
#include "support/temp_dir.h"

using namespace solidar;

namespace {

constexpr int Width = 320, Height = 200;
constexpr int CasesPerDepth = 200;
// The jeep comes from outside the test's own folder. Where it isn't installed, SetUp fails the
// test; it does not skip it.
const char *const JeepPath = "/usr/share/assimp/models/MS3D/jeep1.ms3d";

class FloorShadowOracleTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        StartAllegro();
        // create_bitmap uses the current colour depth, so this has to come before the bitmap is
        // made.
        set_color_depth(GetParam());
        const std::string command = std::string(SOLIDAR_MAKE_SAMPLES_PATH) + " " + dir.path() + " > /dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0);
        ASSERT_EQ(hero.LoadModel(dir.File("hero.ms3d").c_str()), 1) << errorMessage;
        ASSERT_EQ(hero.LoadAnimation(0, 0, 90, dir.File("hero.ms3d").c_str()), 1) << errorMessage;
        ASSERT_EQ(jeep.LoadModel(JeepPath), 1) << errorMessage;
        // Each scratch is sized for one model and must be used only with that model.
        ASSERT_EQ(SizeShadowScratch(heroScratch, hero), 1);
        ASSERT_EQ(SizeShadowScratch(jeepScratch, jeep), 1);
        bitmap = create_bitmap(Width, Height);
        zbuffer = create_zbuffer(bitmap);
        ASSERT_EQ(SizeEdgeFillRows(fillRows, Width, Height), 1);
        Clear();
    }
    void TearDown() override {
        destroy_zbuffer(zbuffer);
        destroy_bitmap(bitmap);
    }

    // Both drawings of a case must start from the same picture and depths, or leftovers of the
    // first would show up in the second. In the z-buffer, 0 means infinitely far away.
    void Clear() {
        clear_to_color(bitmap, makecol(255, 0, 255));
        clear_zbuffer(zbuffer, 0);
    }

    std::vector<uint8_t> Pixels() const {
        std::vector<uint8_t> pixels;
        // Bytes per pixel are rounded up: 2 at 16 bits and 4 at 32, so a row takes 640 or 1280
        // bytes.
        const size_t row = size_t(Width) * size_t((GetParam() + 7) / 8);
        for (int y = 0; y < Height; ++y) pixels.insert(pixels.end(), bitmap->line[y], bitmap->line[y] + row);
        // The depths are compared as raw bytes too, so even a last-bit difference in a float
        // counts, whether or not it changes a pixel.
        for (int y = 0; y < Height; ++y)
            pixels.insert(pixels.end(), zbuffer->line[y], zbuffer->line[y] + Width * sizeof(float));
        return pixels;
    }

    TempDir dir;
    G3DObject hero, jeep;
    ShadowScratch heroScratch, jeepScratch;
    RenderSettings settings;
    // Null until SetUp makes them, because TearDown runs even when an ASSERT in SetUp has failed,
    // and destroy_bitmap does nothing on null.
    BITMAP *bitmap = nullptr;
    BITMAP *zbuffer = nullptr;
    EdgeFillRows fillRows;
};

std::vector<int> Values(const PixelRect &r) { return {r.left, r.right, r.top, r.bottom}; }

TEST_P(FloorShadowOracleTest, SamePixelsAndRectangleAsFaceByFace) {
    // Seeding with the depth repeats the same cases on each run of a build. Another compiler or
    // library may draw other numbers from the same seed.
    std::mt19937 random(GetParam());
    auto uniform = [&](float low, float high) { return std::uniform_real_distribution<float>(low, high)(random); };
    auto pick = [&](int count) { return int(random() % unsigned(count)); };
    int drawn = 0, crossing = 0;
    for (int n = 0; n < CasesPerDepth; ++n) {
        SCOPED_TRACE(testing::Message() << "case " << n);
        const bool isHero = pick(2);
        G3DObject &model = isHero ? hero : jeep;
        ShadowScratch &scratch = isHero ? heroScratch : jeepScratch;
        // Frames 0 to 90 were loaded in slot 0 of the hero only; the jeep has no animation to
        // pose.
        if (isHero) hero.UpdatePose(0, uniform(0, 90));
        // One light in three points straight down. Some slanting ones lie too flat to be followed:
        // (0.8, 0.5, 0.8) drops only about 24 degrees, and below 30 the shadow falls straight down
        // as well.
        settings.globalLightDirection =
            pick(3) ? Vector3{uniform(-0.8f, 0.8f), uniform(0.5f, 1), uniform(-0.8f, 0.8f)} : Vector3{0, 1, 0};
        model.SetOrientation(uniform(-0.5f, 0.5f), uniform(-3.2f, 3.2f), uniform(-0.5f, 0.5f));
        model.scale = (isHero ? 1.0f : 0.3f) * uniform(0.3f, 3);
        CameraSettings camera;
        camera.cameraHeight = uniform(10, 120);
        camera.cameraRotation = uniform(-40, 40);
        BuildCameraMatrix(camera, settings.viewMatrix);
        // Near enough, now and then, to cross the near plane and the screen's sides.
        model.position = {uniform(-250, 250), uniform(-10, 5), uniform(-80, 300)};

        const RenderTarget target{bitmap, zbuffer, Width, Height, ScreenProjection(), &fillRows};
        const PixelRect rect = DrawFloorShadow(model, settings, target, scratch);
        const std::vector<uint8_t> ours = Pixels();
        Clear();
        // The reference gets its closed flags from the same scratch, so this compares the drawing
        // and not how the flags were found.
        const PixelRect referenceRect = reference_floor_shadow::Draw(model, settings, target, scratch.closed.get());
        const std::vector<uint8_t> reference = Pixels();
        Clear();

        ASSERT_EQ(Values(rect), Values(referenceRect));
        // A plain comparison keeps gtest from printing both buffers, which hold 384000 bytes each
        // at 16 bits.
        ASSERT_TRUE(ours == reference) << "pictures differ";
        if (rect.Empty()) continue;
        ++drawn;
        bool inside = false, outside = false;
        // A vertex with a nonzero code counts as outside. The codes are those DrawFloorShadow left
        // for this case, so they must be read before the scratch is used again.
        for (int32_t v = 0; v < model.vertexCount; ++v) (scratch.vertices[v].code ? outside : inside) = true;
        crossing += inside && outside;
    }
    // The cases must reach what they are for: shadows, and faces filled both ways.
    EXPECT_GT(drawn, CasesPerDepth / 3);
    // With 200 cases the integer divisions give 66 and 10, so at least 67 shadows must be drawn
    // and at least 11 must have vertices on both sides.
    EXPECT_GT(crossing, CasesPerDepth / 20) << crossing;
}

INSTANTIATE_TEST_SUITE_P(Depths, FloorShadowOracleTest, ::testing::Values(16, 32));

}  // namespace
