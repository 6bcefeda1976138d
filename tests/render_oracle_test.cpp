// Render and DrawOutline against the straightforward pipeline kept in tests/support: the same
// pixels, z-buffer, rectangle, triangle flags and outline extent, bit for bit, over a few
// hundred random poses, orientations, scales, light settings and views at 16 and 32 bits,
// the sample character now and then with its simplified mesh shown.
#include <gtest/gtest.h>
#include <allegro.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "math/matrix3x4.h"
#include "model/allegro_startup.h"
#include "model/g3d_object.h"
#include "model/simplified_mesh.h"
#include "render/lighting.h"
#include "render/line_steps.h"
#include "render/outline.h"
#include "render/render_pipeline.h"
#include "state/screen.h"
#include "support/allocation_counter.h"
#include "support/reference_pipeline.h"
#include "support/temp_dir.h"

using namespace solidar;

namespace {

constexpr int Width = 320, Height = 200;
// The suite runs once per colour depth, so the random comparison covers 300 cases in all.
constexpr int CasesPerDepth = 150;
const char *const JeepPath = "/usr/share/assimp/models/MS3D/jeep1.ms3d";

// A copy of everything one render and its outline leave behind. It owns its data, so it stays
// valid after the bitmap is cleared and the model's flags are overwritten by the next render.
struct Drawing {
    std::vector<uint8_t> pixels;  // bitmap rows, then z-buffer rows
    std::vector<int> rect;
    std::vector<int32_t> flags;
    std::vector<int> extent;
};

// As a vector the rectangle can be compared by ASSERT_EQ, which prints the four numbers on a
// mismatch.
std::vector<int> Values(const PixelRect &r) { return {r.left, r.right, r.top, r.bottom}; }

class RenderOracleTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        StartAllegro();
        // create_bitmap and makecol follow the current colour depth, so it has to be set before
        // the bitmap is made and cleared.
        set_color_depth(GetParam());
        const std::string command = std::string(SOLIDAR_MAKE_SAMPLES_PATH) + " " + dir.path() + " > /dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0);
        ASSERT_EQ(hero.LoadModel(dir.File("hero.ms3d").c_str()), 1) << errorMessage;
        ASSERT_EQ(hero.LoadAnimation(0, 0, 90, dir.File("hero.ms3d").c_str()), 1) << errorMessage;
        ASSERT_EQ(jeep.LoadModel(JeepPath), 1) << errorMessage;
        bitmap = create_bitmap(Width, Height);
        zbuffer = create_zbuffer(bitmap);
        // Allegro's z-buffered polygon routines write to one global z-buffer, which this call
        // selects.
        set_zbuffer(zbuffer);
        set_projection_viewport(0, 0, Width, Height);
        Clear();
    }
    void TearDown() override {
        destroy_zbuffer(zbuffer);
        destroy_bitmap(bitmap);
    }

    // Both passes must start from this same state. Allegro's z-buffer holds 1/z, so 0 means
    // infinitely far and anything drawn is nearer.
    void Clear() {
        clear_to_color(bitmap, makecol(255, 0, 255));
        clear_zbuffer(zbuffer, 0);
    }

    RenderTarget Target() const { return RenderTarget{bitmap, zbuffer, Width, Height, ScreenProjection()}; }

    Drawing Take(const G3DObject &model, const PixelRect &rect, const PixelRect &extent) const {
        Drawing d;
        // Bytes per bitmap row, with the depth rounded up to whole bytes: (16 + 7) / 8 = 2 gives
        // 640, and 32 bits gives 1280.
        const size_t row = size_t(Width) * size_t((GetParam() + 7) / 8);
        for (int y = 0; y < Height; ++y) d.pixels.insert(d.pixels.end(), bitmap->line[y], bitmap->line[y] + row);
        for (int y = 0; y < Height; ++y)
            d.pixels.insert(d.pixels.end(), zbuffer->line[y], zbuffer->line[y] + Width * sizeof(float));
        d.rect = Values(rect);
        d.extent = Values(extent);
        // The flags live in the model and not in the target, so they must be taken before the next
        // render of the same model.
        for (int32_t t = 0; t < model.triangleCount; ++t) d.flags.push_back(model.triangles[t].renderFlags);
        return d;
    }

    TempDir dir;
    G3DObject hero, jeep;
    RenderSettings settings;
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
        if (&model == &hero) {
            // Now and then the simplified mesh, drawn from the fewer vertices it names.
            ShowSimplifiedMesh(hero, pick(3) == 0);
            hero.UpdatePose(0, uniform(-2, 92));
        }
        // Light modes above 3 draw as eDisable; light colour black means the translucency blender.
        for (int8_t &band : settings.celShadingMap) band = int8_t(pick(3) ? pick(101) : pick(256));
        ApplyLightMode(settings, pick(5));
        ApplyLightColor(settings, pick(2) ? 0 : pick(256), pick(256), pick(256));
        settings.ambientLight = uniform(0, 1);
        settings.globalLightLevel = uniform(0, 1);
        settings.globalLightDirection = {uniform(-1, 1), uniform(-1, 1), uniform(-1, 1)};
        settings.drawBackFaces = uint8_t(pick(2));
        model.SetOrientation(uniform(-3.2f, 3.2f), uniform(-3.2f, 3.2f), uniform(-3.2f, 3.2f));
        model.scale = uniform(0.05f, 4);
        if (pick(2)) {
            BuildFixedView(settings.viewMatrix);
            // Near enough, now and then, to cross the near plane and the sides.
            model.position = {uniform(-150, 150), uniform(-100, 100), uniform(-170, 50)};
        } else {
            CameraSettings camera;
            camera.cameraHeight = uniform(1, 120);
            camera.cameraRotation = uniform(-60, 60);
            camera.cameraFov = uniform(30, 120);
            BuildCameraMatrix(camera, settings.viewMatrix);
            model.position = {uniform(-150, 150), uniform(-20, 20), uniform(-20, 300)};
        }
        const int width = 1 + pick(4);

        const RenderTarget target = Target();
        const PixelRect rect = Render(model, settings, target);
        const Drawing ours = Take(model, rect, DrawOutline(model, target, width));
        Clear();
        reference_pipeline::Recording recording;
        const PixelRect referenceRect = reference_pipeline::Render(model, settings, target, &recording);
        PixelRect extent{Width, -1, Height, -1};
        reference_pipeline::DrawOutlineLines(target, reference_pipeline::OutlineLines(model, target.projection, width),
                                             &extent);
        const Drawing reference = Take(model, referenceRect, extent);
        Clear();

        ASSERT_EQ(ours.rect, reference.rect);
        ASSERT_EQ(ours.flags, reference.flags);
        ASSERT_TRUE(ours.pixels == reference.pixels) << "pictures or z-buffers differ";
        ASSERT_EQ(ours.extent, reference.extent);
        drawn += !rect.Empty();
        outlined += !extent.Empty();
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

// A render and an outline of a loaded model, lit in every mode, take all they need from
// what the load sized.
TEST_P(RenderOracleTest, RenderAndOutlineAllocateNothing) {
    BuildFixedView(settings.viewMatrix);
    hero.SetOrientation(0, 2.5f, 0);
    hero.UpdatePose(0, 7.5f);
    const RenderTarget target = Target();
    // Read after the pose and the target are set up, so that only the loop below is measured.
    const long before = allocationCount;
    for (int mode = eDisable; mode <= eCelShading; ++mode) {
        ApplyLightMode(settings, mode);
        Render(hero, settings, target);
        DrawOutline(hero, target, 3);
        Clear();
    }
    EXPECT_EQ(allocationCount, before);
}

// The parameter is the colour depth in bits, which SetUp passes to set_color_depth and Take uses
// for the row size.
INSTANTIATE_TEST_SUITE_P(Depths, RenderOracleTest, ::testing::Values(16, 32));

// The outline decides most pixels by bounds over a whole edge instead of testing each: here
// against the plain test at every pixel, over single back faces placed at random (steep in
// depth, across the screen's sides and the near plane, 1 to 4 lines wide) on z-buffers that
// hold, along each line, the edge's own depth as the test forms it and the floats either side.
TEST(OutlineDepthOracle, ThresholdsDecidedAsThePlainTestDecidesThem) {
    StartAllegro();
    BITMAP *bitmap = create_bitmap_ex(32, Width, Height);
    BITMAP *zbuffer = create_zbuffer(bitmap);
    const RenderTarget target{bitmap, zbuffer, Width, Height, Projection{160, 100, 160, 100}};
    std::mt19937 random(23);
    auto uniform = [&](float low, float high) { return std::uniform_real_distribution<float>(low, high)(random); };
    G3DObject model;
    model.vertexCount = 3;
    model.posedVertices.reset(new Vector3[3]);
    model.triangleCount = 1;
    model.triangles.reset(new Triangle[1]());
    for (int k = 0; k < 3; ++k) model.triangles[0].vertexIndices[k] = k;
    model.triangles[0].renderFlags = InView | BackFacing;
    MatrixIdentity(model.modelViewMatrix);
    int written = 0, hidden = 0;
    for (int n = 0; n < 400; ++n) {
        SCOPED_TRACE(testing::Message() << "case " << n);
        for (int k = 0; k < 3; ++k) {
            const float z = n % 5 == 0 ? uniform(-0.5f, 3) : uniform(0.3f, 3);
            model.posedVertices[k] = {uniform(-1.6f, 1.6f) * std::fabs(z), uniform(-1.6f, 1.6f) * std::fabs(z), z};
        }
        const int width = 1 + int(random() % 4);
        const std::vector<reference_pipeline::OutlineLine> lines =
            reference_pipeline::OutlineLines(model, target.projection, width);
        clear_zbuffer(zbuffer, 0);
        for (const reference_pipeline::OutlineLine &line : lines)
            solidar::StepLine(line.xa, line.ya, line.xb, line.yb, [&](int x, int y) {
                if (x < 0 || x >= Width || y < 0 || y >= Height) return;
                // The pixel test's own depth of the edge at this pixel.
                const int64_t dx = int64_t(line.x1) - x, dy = int64_t(line.y1) - y;
                const float z = line.z1 + std::sqrt(float(dx * dx + dy * dy)) * line.dz / line.length;
                const float edge = 1.0f / z * 1.003f;
                const float choices[] = {0.0f, edge, std::nextafter(edge, 0.0f), std::nextafter(edge, 1e30f),
                                         edge * 0.999f, edge * 1.001f};
                reinterpret_cast<float *>(zbuffer->line[y])[x] = choices[random() % 6];
            });
        clear_to_color(bitmap, 0xff00ff);
        const PixelRect ours = DrawOutline(model, target, width);
        std::vector<uint32_t> oursPixels;
        for (int y = 0; y < Height; ++y)
            oursPixels.insert(oursPixels.end(), reinterpret_cast<uint32_t *>(bitmap->line[y]),
                              reinterpret_cast<uint32_t *>(bitmap->line[y]) + Width);
        clear_to_color(bitmap, 0xff00ff);
        PixelRect reference{Width, -1, Height, -1};
        reference_pipeline::DrawOutlineLines(target, lines, &reference);
        std::vector<uint32_t> referencePixels;
        for (int y = 0; y < Height; ++y)
            referencePixels.insert(referencePixels.end(), reinterpret_cast<uint32_t *>(bitmap->line[y]),
                                   reinterpret_cast<uint32_t *>(bitmap->line[y]) + Width);
        ASSERT_TRUE(oursPixels == referencePixels);
        ASSERT_EQ(Values(ours), Values(reference));
        for (const reference_pipeline::OutlineLine &line : lines)
            solidar::StepLine(line.xa, line.ya, line.xb, line.yb, [&](int x, int y) {
                if (x < 0 || x >= Width || y < 0 || y >= Height) return;
                const bool black = reinterpret_cast<uint32_t *>(bitmap->line[y])[x] == 0;
                written += black;
                hidden += !black;
            });
    }
    // Both sides of the thresholds are reached.
    EXPECT_GT(written, 1000);
    EXPECT_GT(hidden, 1000);
    destroy_zbuffer(zbuffer);
    destroy_bitmap(bitmap);
}

}  // namespace
