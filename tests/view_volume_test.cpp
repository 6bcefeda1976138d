// The view-volume tests four points at a time against the one-point tests Render's pictures
// were first made with: points on, inside and beyond each plane, at the near plane, behind
// the eye, at zero, infinite and not a number, in every lane.
#include <allegro.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "model/allegro_startup.h"
#include "render/view_volume.h"

namespace {

using solidar::DrawableArea;
using solidar::Lanes;
using solidar::LaneInts;

constexpr float infinity = std::numeric_limits<float>::infinity();
const float notANumber = std::nanf("");

// x, y, z of a view-space point; the same numbers serve as sx, sy, z of a projected one.
struct Point {
    float x, y, z;
};

const Point Points[] = {
    {0, 0, 1},        {1, 0, 1},          {1.0001f, 0, 1},     {-1, 0, 1},         {-1.0001f, 0, 1},
    {0, 1, 1},        {0, 1.0001f, 1},    {0, -1, 1},          {0, -1.0001f, 1},   {0, 0, solidar::NearPlane},
    {0, 0, 0.0999f},  {0, 0, 0},          {0, 0, -0.0f},       {2, 3, -1},         {-2, -3, -1},
    {5, -5, 2},       {infinity, 0, 1},        {0, -infinity, 1},        {0, 0, infinity},        {notANumber, 0, 1},
    {0, notANumber, 1},      {0, 0, notANumber},        {-640, -480, 1},     {-640.01f, 0, 1},   {1280, 960, 1},
    {1280.1f, 0, 1},  {0, 960.1f, 1},     {0, -480.1f, 1},     {0, 0, std::numeric_limits<float>::max()},
    {0, 0, -infinity},     {300, 200, 1e-30f}, {-0.0f, -0.0f, 0.5f},
};

TEST(ViewVolumeLanes, ClipCodesAndDrawableBitsAreTheOnePointAnswers) {
    solidar::StartAllegro();
    BITMAP *bitmap = create_bitmap_ex(32, 640, 480);
    ASSERT_NE(bitmap, nullptr);
    const DrawableArea area(bitmap);
    const int count = sizeof Points / sizeof Points[0];
    // Every point in every lane: four points starting at each one in turn.
    for (int first = 0; first < count; ++first) {
        Lanes x, y, z;
        for (int k = 0; k < 4; ++k) {
            const Point &p = Points[(first + k) % count];
            x[k] = p.x;
            y[k] = p.y;
            z[k] = p.z;
        }
        const LaneInts codes = solidar::ClipCodes(x, y, z), drawable = solidar::Drawable(x, y, z, area);
        for (int k = 0; k < 4; ++k) {
            const V3D_f v{x[k], y[k], z[k], 0, 0, 0};
            EXPECT_EQ(codes[k], solidar::ClipCode(v)) << "(" << x[k] << ", " << y[k] << ", " << z[k] << ")";
            EXPECT_EQ(drawable[k], int(solidar::Drawable(v, area))) << "(" << x[k] << ", " << y[k] << ", " << z[k] << ")";
        }
    }
    destroy_bitmap(bitmap);
}

}  // namespace
