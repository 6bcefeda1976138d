// The hidden-polygon test Render puts before Allegro's polygon calls, against Allegro itself:
// at the least z-buffer depth for which a polygon is said hidden, drawing it must write
// nothing (its depth margin is never beaten, over thin, steep, large and many-cornered
// polygons, lit, textured and flat, with and without a clip rectangle); scenes drawn without
// the polygons said hidden keep their pictures byte for byte; and the cases the test leaves
// alone are left alone.
#include <allegro.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "model/allegro_startup.h"
#include "render/hidden_polygon.h"

namespace {

using solidar::PolygonHidden;

float NearestDepth(const BITMAP *zbuffer) {
    float nearest = 0;
    for (int y = 0; y < zbuffer->h; ++y)
        for (int x = 0; x < zbuffer->w; ++x) nearest = std::max(nearest, reinterpret_cast<const float *>(zbuffer->line[y])[x]);
    return nearest;
}
using solidar::TriangleHidden;

constexpr int Width = 48, Height = 40;

struct HiddenCase {
    const char *name;
    int depth;
    int type;
    bool clipRectangle;  // a clip rectangle inside the bitmap, else the whole bitmap
};

const HiddenCase Cases[] = {
    {"flat32", 32, POLYTYPE_FLAT, false},        {"ptex32", 32, POLYTYPE_PTEX, false},
    {"ptexlit32", 32, POLYTYPE_PTEX_LIT, false}, {"ptexlit16_clipped", 16, POLYTYPE_PTEX_LIT, true},
    {"flat16_clipped", 16, POLYTYPE_FLAT, true},
};

// The shapes whose depths Allegro's arithmetic bends most: a middle row a pixel or two wide
// under a long edge, edges climbing a row over several hundred pixels, triangles as wide as
// the bitmap and past its sides, corners on the pixel grid, and plain small ones; depths near the eye and far, with spreads of a factor
// up to a thousand.
enum Shape { Small, Thin, Level, Wide, OnGrid, ShapeCount };

class HiddenPolygon : public ::testing::TestWithParam<HiddenCase> {
protected:
    void SetUp() override {
        solidar::StartAllegro();
        const HiddenCase &c = GetParam();
        bitmap = create_bitmap_ex(c.depth, Width, Height);
        zbuffer = create_zbuffer(bitmap);
        texture = create_bitmap_ex(c.depth, 8, 8);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) putpixel(texture, x, y, makecol_depth(c.depth, 30 * x, 200 - 20 * y, 90));
        if (c.clipRectangle) set_clip_rect(bitmap, 4, 3, 39, 33);
        set_zbuffer(zbuffer);
        set_trans_blender(0, 0, 0, 0);
        clear_to_color(bitmap, 0);
        clear_zbuffer(zbuffer, 0);
    }
    void TearDown() override {
        destroy_zbuffer(zbuffer);
        destroy_bitmap(texture);
        destroy_bitmap(bitmap);
    }

    std::vector<uint8_t> Picture() const {
        const size_t row = size_t(Width) * size_t((GetParam().depth + 7) / 8);
        std::vector<uint8_t> picture;
        for (int y = 0; y < Height; ++y) {
            picture.insert(picture.end(), bitmap->line[y], bitmap->line[y] + row);
            picture.insert(picture.end(), zbuffer->line[y], zbuffer->line[y] + Width * sizeof(float));
        }
        return picture;
    }
    void FillDepth(float depth) {
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x) reinterpret_cast<float *>(zbuffer->line[y])[x] = depth;
    }
    void Draw(std::vector<V3D_f> &corners) {
        const int type = POLYTYPE_ZBUF | GetParam().type;
        BITMAP *t = GetParam().type == POLYTYPE_FLAT ? nullptr : texture;
        if (corners.size() == 3) {
            triangle3d_f(bitmap, type, t, &corners[0], &corners[1], &corners[2]);
        } else {
            std::vector<V3D_f *> pointers;
            for (V3D_f &v : corners) pointers.push_back(&v);
            polygon3d_f(bitmap, type, t, int(pointers.size()), pointers.data());
        }
    }
    bool Hidden(std::vector<V3D_f> &corners) const {
        if (corners.size() == 3) return TriangleHidden(corners[0], corners[1], corners[2], bitmap, zbuffer);
        std::vector<V3D_f *> pointers;
        for (V3D_f &v : corners) pointers.push_back(&v);
        return PolygonHidden(int(pointers.size()), pointers.data(), bitmap, zbuffer);
    }

    static float Depth(std::mt19937 &random) {
        std::uniform_real_distribution<float> exponent(-1.0f, 2.0f);  // 0.1 to 100
        return std::pow(10.0f, exponent(random));
    }
    // Flat polygons have one depth across in Allegro's own clipping at the top (see the
    // coverage test); the corners' depths vary for every type here: the hidden test keeps
    // away from that top clipping itself.
    static V3D_f Corner(std::mt19937 &random, float x, float y) {
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        std::uniform_int_distribution<int> colour(0, 255);
        return V3D_f{x, y, Depth(random), unit(random) * 8, unit(random) * 8, colour(random)};
    }

    std::vector<V3D_f> RandomTriangle(std::mt19937 &random, Shape shape) {
        std::uniform_real_distribution<float> anywhere(-4.0f, Width + 4.0f), unit(0.0f, 1.0f), near(-3.0f, 3.0f);
        std::uniform_int_distribution<int> grid(-4, 2 * Width + 4);
        const float x0 = anywhere(random), y0 = anywhere(random);
        std::vector<V3D_f> t;
        switch (shape) {
            case Small:
                t = {Corner(random, x0, y0), Corner(random, x0 + near(random), y0 + near(random)),
                     Corner(random, x0 + near(random), y0 + near(random))};
                break;
            case Thin: {
                // The middle corner a pixel or a little more off the long edge.
                const float x1 = anywhere(random), y1 = anywhere(random), along = unit(random);
                const float length = std::hypot(x1 - x0, y1 - y0) + 1e-3f, off = 1.0f + 0.5f * unit(random);
                t = {Corner(random, x0, y0), Corner(random, x1, y1),
                     Corner(random, x0 + along * (x1 - x0) - off * (y1 - y0) / length,
                            y0 + along * (y1 - y0) + off * (x1 - x0) / length)};
                break;
            }
            case Level: {
                // An edge climbing a row over 600 to 1000 pixels, near the bound of the test.
                const float run = 20.0f + 25.0f * unit(random), rise = run / (600.0f + 400.0f * unit(random));
                const float x = 2.0f + 0.4f * x0 * 0.5f;
                t = {Corner(random, x, y0), Corner(random, x + run, y0 + rise),
                     Corner(random, x + run * unit(random), y0 + (unit(random) < 0.5f ? -1.0f : 1.0f) * (2.0f + 8.0f * unit(random)))};
                break;
            }
            case Wide:
                t = {Corner(random, anywhere(random), anywhere(random)), Corner(random, anywhere(random), anywhere(random)),
                     Corner(random, anywhere(random), anywhere(random))};
                break;
            default:
                t = {Corner(random, grid(random) * 0.5f, grid(random) * 0.5f),
                     Corner(random, grid(random) * 0.5f, grid(random) * 0.5f),
                     Corner(random, grid(random) * 0.5f, grid(random) * 0.5f)};
                break;
        }
        return t;
    }

    // A convex polygon of 4 to 8 corners around a point, as the clipper leaves them.
    std::vector<V3D_f> RandomPolygon(std::mt19937 &random) {
        std::uniform_real_distribution<float> anywhere(-4.0f, Width + 4.0f), radius(1.0f, 30.0f), unit(0.0f, 1.0f);
        std::uniform_int_distribution<int> count(4, 8);
        const float cx = anywhere(random), cy = anywhere(random), rx = radius(random), ry = radius(random);
        const int n = count(random);
        std::vector<float> angles(static_cast<size_t>(n));
        for (float &a : angles) a = unit(random) * 6.2831853f;
        std::sort(angles.begin(), angles.end());
        std::vector<V3D_f> p;
        for (float a : angles) p.push_back(Corner(random, cx + rx * std::cos(a), cy + ry * std::sin(a)));
        return p;
    }

    // The margin is never beaten: behind a z-buffer a step short of the nearest depth Allegro
    // writes for the polygon, it is not said hidden. Counts the polygons the test took on.
    void ExpectMarginHolds(std::vector<V3D_f> &corners, int index, int &tested) {
        FillDepth(1e6f);
        if (!Hidden(corners)) return;
        ++tested;
        FillDepth(0);
        Draw(corners);
        const float nearest = NearestDepth(zbuffer);
        if (nearest == 0) return;
        FillDepth(std::nextafter(nearest, 0.0f));
        std::string where;
        for (const V3D_f &v : corners)
            where += " (" + std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z) + ")";
        ASSERT_FALSE(Hidden(corners)) << "polygon " << index << " drawn at " << nearest << ":" << where;
    }

    BITMAP *bitmap = nullptr, *zbuffer = nullptr, *texture = nullptr;
};

TEST_P(HiddenPolygon, TriangleNotSaidHiddenBehindLessThanItsNearestDrawnDepth) {
    std::mt19937 random(41);
    int tested[ShapeCount] = {};
    for (int i = 0; i < 5000; ++i) {
        const Shape shape = Shape(i % ShapeCount);
        std::vector<V3D_f> t = RandomTriangle(random, shape);
        ASSERT_NO_FATAL_FAILURE(ExpectMarginHolds(t, i, tested[shape]));
    }
    // Every shape reached the test, not only the easy ones.
    for (int s = 0; s < ShapeCount; ++s) EXPECT_GT(tested[s], 200) << "shape " << s;
}

TEST_P(HiddenPolygon, PolygonNotSaidHiddenBehindLessThanItsNearestDrawnDepth) {
    std::mt19937 random(43);
    int tested = 0;
    for (int i = 0; i < 2000; ++i) {
        std::vector<V3D_f> p = RandomPolygon(random);
        ASSERT_NO_FATAL_FAILURE(ExpectMarginHolds(p, i, tested));
    }
    EXPECT_GT(tested, 800);
}

// Triangles and polygons piled up in order, many just behind what is drawn already: drawing
// only those not said hidden gives the same picture, and some were said hidden.
TEST_P(HiddenPolygon, ScenesWithoutTheHiddenPolygonsKeepTheirPictures) {
    std::mt19937 random(47);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    int hidden = 0;
    for (int round = 0; round < 60; ++round) {
        std::vector<std::vector<V3D_f>> scene;
        for (int k = 0; k < 200; ++k) {
            std::vector<V3D_f> p = k % 4 == 3 ? RandomPolygon(random) : RandomTriangle(random, Shape(k % ShapeCount));
            if (k > 0 && unit(random) < 0.5f) {
                // Just behind an earlier one: the same place, a whisker farther.
                const std::vector<V3D_f> &earlier = scene[size_t(random() % scene.size())];
                const float behind = 1.0f + std::pow(10.0f, -1.0f - 5.0f * unit(random));
                p = earlier;
                for (V3D_f &v : p) v.z *= behind;
            }
            scene.push_back(p);
        }
        clear_to_color(bitmap, 0);
        clear_zbuffer(zbuffer, 0);
        for (std::vector<V3D_f> &p : scene) Draw(p);
        const std::vector<uint8_t> everything = Picture();
        clear_to_color(bitmap, 0);
        clear_zbuffer(zbuffer, 0);
        for (std::vector<V3D_f> &p : scene) {
            if (Hidden(p)) {
                ++hidden;
                continue;
            }
            Draw(p);
        }
        ASSERT_EQ(Picture(), everything) << "round " << round;
    }
    EXPECT_GT(hidden, 150);
}

// Triangles found drawing past their corners' nearest depth on a screen-sized bitmap (by up
// to 0.15 %: thin ones whose middle row is a pixel or two wide under a long edge): a test
// without a margin, or with too small a one, says them hidden behind what they draw over.
TEST(HiddenPolygonMargin, TrianglesThatDrawNearerThanTheirCorners) {
    solidar::StartAllegro();
    BITMAP *bitmap = create_bitmap_ex(32, 640, 480);
    BITMAP *zbuffer = create_zbuffer(bitmap);
    BITMAP *texture = create_bitmap_ex(32, 8, 8);
    clear_to_color(texture, 0x406080);
    set_zbuffer(zbuffer);
    struct Found {
        int type;
        V3D_f a, b, c;
    };
    const Found found[] = {
        {POLYTYPE_FLAT, {252.122f, 299.268f, 2.66919f, 0, 0, 0}, {133.919f, 44.3666f, 15.2533f, 0, 0, 0},
         {137.473f, 49.6514f, 2.77329f, 0, 0, 0}},
        {POLYTYPE_FLAT, {469.886f, 98.8091f, 0.322643f, 0, 0, 0}, {58.0317f, 428.776f, 0.311553f, 0, 0, 0},
         {441.796f, 119.202f, 7.50068f, 0, 0, 0}},
    };
    for (const Found &f : found) {
        V3D_f a = f.a, b = f.b, c = f.c;
        clear_zbuffer(zbuffer, 0);
        triangle3d_f(bitmap, POLYTYPE_ZBUF | f.type, texture, &a, &b, &c);
        const float nearest = NearestDepth(zbuffer);
        const float corner = float(1.0 / std::min({a.z, b.z, c.z}));
        ASSERT_GT(nearest, corner);
        clear_zbuffer(zbuffer, std::nextafter(nearest, 0.0f));
        EXPECT_FALSE(TriangleHidden(a, b, c, bitmap, zbuffer)) << a.x << ", " << a.y;
        clear_zbuffer(zbuffer, 1e6f);
        EXPECT_TRUE(TriangleHidden(a, b, c, bitmap, zbuffer)) << a.x << ", " << a.y;
    }
    destroy_bitmap(texture);
    destroy_zbuffer(zbuffer);
    destroy_bitmap(bitmap);
}

INSTANTIATE_TEST_SUITE_P(Types, HiddenPolygon, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<HiddenCase> &p) { return std::string(p.param.name); });

// What the test leaves to Allegro whatever the z-buffer holds, and what it drops because
// Allegro would draw nothing of it.
TEST(HiddenPolygonLimits, AnswersOutsideItsBounds) {
    solidar::StartAllegro();
    BITMAP *bitmap = create_bitmap_ex(32, Width, Height);
    BITMAP *zbuffer = create_zbuffer(bitmap);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) reinterpret_cast<float *>(zbuffer->line[y])[x] = 1e6f;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Limit {
        const char *name;
        V3D_f a, b, c;
        bool clip;
        BITMAP *zBuffer;
        bool hidden;
    };
    const Limit limits[] = {
        {"covered", {5, 5, 2, 0, 0, 0}, {30, 8, 3, 0, 0, 0}, {12, 30, 4, 0, 0, 0}, true, zbuffer, true},
        {"no z-buffer", {5, 5, 2, 0, 0, 0}, {30, 8, 3, 0, 0, 0}, {12, 30, 4, 0, 0, 0}, true, nullptr, false},
        {"no clipping", {5, 5, 2, 0, 0, 0}, {30, 8, 3, 0, 0, 0}, {12, 30, 4, 0, 0, 0}, false, zbuffer, false},
        {"above the clip rectangle", {5, -3, 2, 0, 0, 0}, {30, 8, 3, 0, 0, 0}, {12, 30, 4, 0, 0, 0}, true, zbuffer, false},
        {"middle row under a pixel", {5, 5, 2, 0, 0, 0}, {20, 20.5f, 3, 0, 0, 0}, {35, 35, 4, 0, 0, 0}, true, zbuffer, false},
        {"edge too level", {2, 10, 2, 0, 0, 0}, {46, 10.02f, 3, 0, 0, 0}, {12, 30, 4, 0, 0, 0}, true, zbuffer, false},
        {"corner behind the eye", {5, 5, -2, 0, 0, 0}, {30, 8, 3, 0, 0, 0}, {12, 30, 4, 0, 0, 0}, true, zbuffer, false},
        {"corner not a number", {5, nan, 2, 0, 0, 0}, {30, 8, 3, 0, 0, 0}, {12, 30, 4, 0, 0, 0}, true, zbuffer, false},
        {"depth not a number", {5, 5, nan, 0, 0, 0}, {30, 8, 3, 0, 0, 0}, {12, 30, 4, 0, 0, 0}, true, zbuffer, false},
        {"corner far off", {5, 5, 2, 0, 0, 0}, {3e7f, 8, 3, 0, 0, 0}, {12, 30, 4, 0, 0, 0}, true, zbuffer, false},
        {"right of the bitmap", {50, 5, 2, 0, 0, 0}, {90, 8, 3, 0, 0, 0}, {60, 30, 4, 0, 0, 0}, true, zbuffer, false},
    };
    for (const Limit &l : limits) {
        bitmap->clip = l.clip;
        EXPECT_EQ(TriangleHidden(l.a, l.b, l.c, bitmap, l.zBuffer), l.hidden) << l.name;
        V3D_f corners[3] = {l.a, l.b, l.c};
        V3D_f *pointers[3] = {&corners[0], &corners[1], &corners[2]};
        // Polygons take the same answers but for the triangle's own bounds.
        const bool triangleOnly = std::string(l.name) == "above the clip rectangle" ||
                                  std::string(l.name) == "middle row under a pixel" || std::string(l.name) == "edge too level";
        EXPECT_EQ(PolygonHidden(3, pointers, bitmap, l.zBuffer), triangleOnly || l.hidden) << l.name;
    }
    destroy_zbuffer(zbuffer);
    destroy_bitmap(bitmap);
}

}  // namespace
