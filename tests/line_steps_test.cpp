// The outline's own line walk against Allegro's do_line: the same points in the same order.
#include <allegro.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <utility>
#include <vector>

#include "render/line_steps.h"
#include "support/model_fixtures.h"

namespace {

using Points = std::vector<std::pair<int, int>>;
Points *allegroPoints = nullptr;

void RecordPoint(BITMAP *, int x, int y, int) { allegroPoints->emplace_back(x, y); }

Points AllegroLine(BITMAP *bitmap, int x1, int y1, int x2, int y2) {
    Points points;
    allegroPoints = &points;
    do_line(bitmap, x1, y1, x2, y2, 0, RecordPoint);
    allegroPoints = nullptr;
    return points;
}

Points SteppedLine(int x1, int y1, int x2, int y2) {
    Points points;
    solidar::StepLine(x1, y1, x2, y2, [&points](int x, int y) { points.emplace_back(x, y); });
    return points;
}

class LineSteps : public ::testing::Test {
protected:
    void SetUp() override {
        model_fixtures::InitAllegroForTextures();
        bitmap = create_bitmap_ex(32, 1, 1);
    }
    void TearDown() override { destroy_bitmap(bitmap); }
    BITMAP *bitmap = nullptr;
};

// Every line between two points of a small square: all octants, the diagonals, the ties
// of the error term and the single point.
TEST_F(LineSteps, EveryShortLineMatchesDoLine) {
    constexpr int R = 9;
    for (int x1 = -R; x1 <= R; ++x1)
        for (int y1 = -R; y1 <= R; ++y1)
            for (int x2 = -R; x2 <= R; ++x2)
                for (int y2 = -R; y2 <= R; ++y2)
                    ASSERT_EQ(SteppedLine(x1, y1, x2, y2), AllegroLine(bitmap, x1, y1, x2, y2))
                        << "(" << x1 << ", " << y1 << ") to (" << x2 << ", " << y2 << ")";
}

// Long lines far from the origin, as a wide outline's shifted copies of an edge clipped at
// the near plane can be.
TEST_F(LineSteps, LongLinesFarOffMatchDoLine) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> origin(-4194304, 4194304), length(-3000, 3000);
    for (int i = 0; i < 2000; ++i) {
        const int x1 = origin(random), y1 = origin(random);
        const int x2 = x1 + length(random), y2 = y1 + length(random);
        ASSERT_EQ(SteppedLine(x1, y1, x2, y2), AllegroLine(bitmap, x1, y1, x2, y2))
            << "(" << x1 << ", " << y1 << ") to (" << x2 << ", " << y2 << ")";
    }
}

// The points of StepLine whose coordinate along the longer axis lies in the band, and those
// StepLineWithin visits, stored only there: lines millions of points long are compared.
std::pair<Points, Points> BandAndWithin(int x1, int y1, int x2, int y2, int left, int top, int right, int bottom) {
    const bool alongX = std::abs(x2 - x1) >= std::abs(y2 - y1);
    Points band, within;
    solidar::StepLine(x1, y1, x2, y2, [&](int x, int y) {
        const int c = alongX ? x : y;
        if (c >= (alongX ? left : top) && c < (alongX ? right : bottom)) band.emplace_back(x, y);
    });
    solidar::StepLineWithin(x1, y1, x2, y2, left, top, right, bottom,
                            [&within](int x, int y) { within.emplace_back(x, y); });
    return {band, within};
}

// A line is stepped only across the screen (its columns, or its rows for a steep line),
// from the state the whole walk would have there: a damaged saved game once put outline
// edges millions of pixels long off a 320x200 screen, each stepped point by point.
TEST(LineStepsWithin, OnlyTheBandIsSteppedAsTheWholeLineSteps) {
    const struct {
        int x1, y1, x2, y2;
    } lines[] = {
        {-4194304, -1000, 4194304, 1500}, {4194304, 700, -4194304, -300}, {100, -4194304, 120, 4194304},
        {130, 4194304, 90, -4194304},     {4194304, 4194304, -4194304, -4194304}, {-5000, 50, -10, 60},
        {319, 0, 5000, 3},                {-3000, 199, 0, 190},            {10, 10, 10, 10},
        {-7, 400, 2, -400},
    };
    for (const auto &l : lines) {
        auto [band, within] = BandAndWithin(l.x1, l.y1, l.x2, l.y2, 0, 0, 320, 200);
        EXPECT_EQ(within, band) << "(" << l.x1 << ", " << l.y1 << ") to (" << l.x2 << ", " << l.y2 << ")";
        EXPECT_LE(within.size(), 320u);
    }
    // Every short line against a small band: each octant and tie of the error term entered
    // at each offset.
    constexpr int R = 7;
    for (int x1 = -R; x1 <= R; ++x1)
        for (int y1 = -R; y1 <= R; ++y1)
            for (int x2 = -R; x2 <= R; ++x2)
                for (int y2 = -R; y2 <= R; ++y2) {
                    auto [band, within] = BandAndWithin(x1, y1, x2, y2, -2, -3, 3, 2);
                    ASSERT_EQ(within, band) << "(" << x1 << ", " << y1 << ") to (" << x2 << ", " << y2 << ")";
                }
}

}  // namespace
