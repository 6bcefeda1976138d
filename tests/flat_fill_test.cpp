// Flat convex polygons as the floor shadow fills them: pixels by their centres, shared edges
// filled once, clipped to the area given, nothing for corners that are not numbers; and
// rectangles as rectfill fills them.
#include <allegro.h>
#include <gtest/gtest.h>

#include <cmath>

#include "render/flat_fill.h"
#include "support/model_fixtures.h"
#include "support/plugin_harness.h"

namespace {

using solidar::FillConvexPolygon;

class FlatFill : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        model_fixtures::InitAllegroForTextures();
        bitmap = create_bitmap_ex(GetParam(), 40, 30);
        clear_to_color(bitmap, 0);
    }
    void TearDown() override { destroy_bitmap(bitmap); }

    // Each polygon adds 1 to the pixels it fills (the raw value is the count so far + 1).
    void Add(std::initializer_list<float> xs, std::initializer_list<float> ys, int width = 40, int height = 30) {
        ++layer;
        float x[16], y[16];
        int n = 0;
        for (float v : xs) x[n++] = v;
        n = 0;
        for (float v : ys) y[n++] = v;
        // Fill a fresh bitmap and add it to the counts.
        BITMAP *one = create_bitmap_ex(GetParam(), bitmap->w, bitmap->h);
        clear_to_color(one, 0);
        FillConvexPolygon(one, width, height, x, y, n, 1);
        for (int py = 0; py < bitmap->h; ++py)
            for (int px = 0; px < bitmap->w; ++px)
                if (getpixel(one, px, py) != 0) putpixel(bitmap, px, py, getpixel(bitmap, px, py) + 1);
        destroy_bitmap(one);
    }
    int Count(int value) {
        int count = 0;
        for (int py = 0; py < bitmap->h; ++py)
            for (int px = 0; px < bitmap->w; ++px) count += getpixel(bitmap, px, py) == value;
        return count;
    }

    BITMAP *bitmap = nullptr;
    int layer = 0;
};

// A 10 x 8 rectangle on pixel edges, cut along a diagonal and as a fan of a pentagon and
// a triangle: 80 pixels, each filled exactly once.
TEST_P(FlatFill, NeighboursShareTheirEdgesPixelByPixel) {
    Add({2, 12, 12}, {3, 3, 11});
    Add({2, 12, 2}, {3, 11, 11});
    EXPECT_EQ(Count(1), 80);
    EXPECT_EQ(Count(2), 0);
    EXPECT_EQ(getpixel(bitmap, 2, 3), 1);
    EXPECT_EQ(getpixel(bitmap, 11, 10), 1);
    EXPECT_EQ(getpixel(bitmap, 12, 10), 0);
    EXPECT_EQ(getpixel(bitmap, 11, 11), 0);

    clear_to_color(bitmap, 0);
    Add({20, 30, 30, 25, 20}, {5, 5, 12, 15, 12});  // a convex pentagon
    Add({20, 25, 20}, {12, 15, 15});                // the corner under it
    Add({25, 30, 30}, {15, 12, 15});
    EXPECT_EQ(Count(1), 100);
    EXPECT_EQ(Count(2), 0);
}

// Centres decide: a sliver thinner than a pixel between centres fills nothing, one across
// a centre fills that pixel; the area given clips; NaN and far-off corners fill nothing.
TEST_P(FlatFill, CentresClippingAndBadCorners) {
    Add({5.6f, 6.4f, 6.4f}, {5.6f, 5.6f, 6.4f});
    EXPECT_EQ(Count(1), 0);
    Add({5.3f, 6.7f, 6.7f}, {5.2f, 5.2f, 6.6f});
    EXPECT_EQ(Count(1), 1);
    EXPECT_EQ(getpixel(bitmap, 6, 5), 1);

    clear_to_color(bitmap, 0);
    Add({-10, 50, 50, -10}, {-10, -10, 50, 50}, 20, 10);
    EXPECT_EQ(Count(1), 200);
    EXPECT_EQ(getpixel(bitmap, 19, 9), 1);
    EXPECT_EQ(getpixel(bitmap, 20, 9), 0);

    clear_to_color(bitmap, 0);
    Add({1, NAN, 10}, {1, 1, 10});
    Add({1, 1e9f, 10}, {1, 1, 10});
    Add({1, 10, 10}, {1, 1, 1});  // no area
    EXPECT_EQ(Count(0), 40 * 30);
}

// A rectangle fills what rectfill would: both sides included, kept to the bitmap.
TEST_P(FlatFill, RectanglesFillAsRectfillDoes) {
    const solidar::PixelRect cases[] = {
        {3, 9, 2, 7}, {-5, 4, -3, 2}, {35, 60, 25, 40}, {-100, 100, -100, 100}, {9, 3, 2, 7}, {3, 9, 7, 2},
        {40, 50, 0, 5}, {0, 5, 30, 31}, {6, 6, 4, 4}};
    BITMAP *expected = create_bitmap_ex(GetParam(), bitmap->w, bitmap->h);
    for (const solidar::PixelRect &r : cases) {
        clear_to_color(bitmap, 1);
        clear_to_color(expected, 1);
        solidar::FillRectangle(bitmap, r, 2);
        if (!r.Empty()) rectfill(expected, r.left, r.top, r.right, r.bottom, 2);
        for (int y = 0; y < bitmap->h; ++y)
            for (int x = 0; x < bitmap->w; ++x)
                ASSERT_EQ(getpixel(bitmap, x, y), getpixel(expected, x, y))
                    << r.left << " " << r.right << " " << r.top << " " << r.bottom << " at " << x << "," << y;
    }
    destroy_bitmap(expected);
}

INSTANTIATE_TEST_SUITE_P(Depths, FlatFill, ::testing::Values(15, 16, 24, 32));

}  // namespace
