// The coverage test Render puts before triangle3d_f against triangle3d_f itself: over many
// random small, thin and grid-aligned triangles, at both clip settings Render meets and the
// polygon types it draws, a triangle is said to fill a pixel exactly when Allegro writes one,
// and a picture drawn only through the triangles said to fill is the same, byte for byte.
#include <allegro.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "model/allegro_startup.h"
#include "render/triangle_coverage.h"

namespace {

using solidar::TriangleFillsPixel;

constexpr int Side = 24;

struct CoverageCase {
    const char *name;
    int depth;
    int type;
    bool clipRectangle;  // a clip rectangle inside the bitmap, else the whole bitmap
};

const CoverageCase Cases[] = {
    {"flat32", 32, POLYTYPE_FLAT, false},
    {"ptex32", 32, POLYTYPE_PTEX, false},
    {"ptexlit32", 32, POLYTYPE_PTEX_LIT, false},
    {"flat16_clipped", 16, POLYTYPE_FLAT, true},
    {"ptexlit16", 16, POLYTYPE_PTEX_LIT, false},
    {"ptex32_clipped", 32, POLYTYPE_PTEX, true},
};

// The shapes that fall between pixels: a corner within a few pixels of the first, a sliver
// along a long edge, and corners on the pixel grid and its half steps (the ties of the
// ceilings), some of them a little off the bitmap.
enum Shape { Small, Thin, OnGrid, ShapeCount };

class TriangleCoverage : public ::testing::TestWithParam<CoverageCase> {
protected:
    void SetUp() override {
        solidar::StartAllegro();
        const CoverageCase &c = GetParam();
        bitmap = create_bitmap_ex(c.depth, Side, Side);
        zbuffer = create_zbuffer(bitmap);
        texture = create_bitmap_ex(c.depth, 8, 8);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                putpixel(texture, x, y, makecol_depth(c.depth, 40 + 25 * x, 200 - 20 * y, 90));
        if (c.clipRectangle) set_clip_rect(bitmap, 3, 5, 18, 21);
        set_zbuffer(zbuffer);
        set_trans_blender(0, 0, 0, 0);
        Clear();
    }
    void TearDown() override {
        destroy_zbuffer(zbuffer);
        destroy_bitmap(texture);
        destroy_bitmap(bitmap);
    }

    void Clear() {
        clear_to_color(bitmap, 0);
        clear_zbuffer(zbuffer, 0);
    }
    std::vector<uint8_t> Picture() const {
        const size_t row = size_t(Side) * size_t((GetParam().depth + 7) / 8);
        std::vector<uint8_t> picture;
        for (int y = 0; y < Side; ++y) {
            picture.insert(picture.end(), bitmap->line[y], bitmap->line[y] + row);
            picture.insert(picture.end(), zbuffer->line[y], zbuffer->line[y] + Side * sizeof(float));
        }
        return picture;
    }
    void Draw(V3D_f t[3]) {
        const int type = POLYTYPE_ZBUF | GetParam().type;
        triangle3d_f(bitmap, type, GetParam().type == POLYTYPE_FLAT ? nullptr : texture, &t[0], &t[1], &t[2]);
    }

    // Corners of the given shape, at depths in front of a cleared z-buffer.
    void RandomTriangle(std::mt19937 &random, Shape shape, V3D_f t[3]) {
        std::uniform_real_distribution<float> anywhere(-3.0f, Side + 3.0f), near(-2.5f, 2.5f),
            sliver(-0.6f, 0.6f), depth(1.0f, 50.0f), unit(0.0f, 1.0f);
        std::uniform_int_distribution<int> grid(-4, 2 * Side + 4), colour(0, 255);
        for (int i = 0; i < 3; ++i) t[i] = V3D_f{0, 0, depth(random), unit(random) * 8, unit(random) * 8, colour(random)};
        // Allegro clips a flat polygon's rows at the top of the clip rectangle but not its
        // depths, so that a slanted one reaching above it can fail its own depth test: level
        // ones keep the comparison to what is filled.
        if (GetParam().type == POLYTYPE_FLAT) t[1].z = t[2].z = t[0].z;
        t[0].x = anywhere(random);
        t[0].y = anywhere(random);
        switch (shape) {
            case Small:
                for (int i = 1; i < 3; ++i) {
                    t[i].x = t[0].x + near(random);
                    t[i].y = t[0].y + near(random);
                }
                break;
            case Thin: {
                t[1].x = anywhere(random);
                t[1].y = anywhere(random);
                const float along = unit(random);
                t[2].x = t[0].x + along * (t[1].x - t[0].x) + sliver(random);
                t[2].y = t[0].y + along * (t[1].y - t[0].y) + sliver(random);
                break;
            }
            default:
                for (int i = 0; i < 3; ++i) {
                    t[i].x = grid(random) * 0.5f;
                    t[i].y = grid(random) * 0.5f;
                }
                // Nudged by a unit of the last place of 16.16, or not at all.
                if (unit(random) < 0.5f) t[1].y += (unit(random) < 0.5f ? 1 : -1) / 65536.0f;
                break;
        }
    }

    BITMAP *bitmap = nullptr, *zbuffer = nullptr, *texture = nullptr;
};

TEST_P(TriangleCoverage, FillsPixelExactlyWhenAllegroWritesOne) {
    std::mt19937 random(23);
    const std::vector<uint8_t> empty = Picture();
    int filled = 0, unfilled = 0;
    for (int i = 0; i < 30000; ++i) {
        V3D_f t[3];
        RandomTriangle(random, Shape(i % ShapeCount), t);
        const bool predicted = TriangleFillsPixel(t[0], t[1], t[2], bitmap);
        Draw(t);
        const bool written = Picture() != empty;
        ASSERT_EQ(predicted, written) << "triangle " << i << ": (" << t[0].x << ", " << t[0].y << ") (" << t[1].x
                                      << ", " << t[1].y << ") (" << t[2].x << ", " << t[2].y << ")";
        (written ? filled : unfilled) += 1;
        if (written) Clear();
    }
    // Both answers were asked for often: the shapes reach both sides of the rule.
    EXPECT_GT(filled, 1000);
    EXPECT_GT(unfilled, 1000);
}

TEST_P(TriangleCoverage, PictureIsTheSameWithoutTheTrianglesThatFillNothing) {
    std::mt19937 random(5);
    for (int round = 0; round < 40; ++round) {
        std::vector<V3D_f> corners(3 * 300);
        for (size_t i = 0; i < corners.size(); i += 3) RandomTriangle(random, Shape(i / 3 % ShapeCount), &corners[i]);
        Clear();
        for (size_t i = 0; i < corners.size(); i += 3) Draw(&corners[i]);
        const std::vector<uint8_t> everything = Picture();
        Clear();
        for (size_t i = 0; i < corners.size(); i += 3)
            if (solidar::TriangleMayFillPixel(corners[i], corners[i + 1], corners[i + 2], bitmap)) Draw(&corners[i]);
        ASSERT_EQ(Picture(), everything) << "round " << round;
    }
}

INSTANTIATE_TEST_SUITE_P(Types, TriangleCoverage, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<CoverageCase> &p) { return std::string(p.param.name); });

}  // namespace
