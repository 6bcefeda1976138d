/*
 * Checks the camera matrix and the screen-to-floor homography against hand-derived values on a
 * 320x200 screen. A test settles the camera settings first, then Build derives the matrix and,
 * from it, the floor mapping. Project takes world points to pixels through Allegro, and FloorOf
 * takes pixels back to the floor. With the default settings a floor point (X, 0, Z) lands at
 * column 160 + 120X / (Z + 1) and row 100 + 1000 / (Z + 1), the source of the numbers in the
 * default-camera tests.
 */
#include <gtest/gtest.h>
#include <allegro.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "camera/camera.h"
#include "math/matrix3x4.h"

using namespace solidar;

namespace {

struct ScreenPoint {
    float x, y;
};

// The reference floor points of the mapping, in their order.
const Vector3 kReference[4] = {{-100, 0, 250}, {100, 0, 250}, {90, 0, 100}, {-90, 0, 100}};

// A 320x200 screen, as set_projection_viewport(0, 0, 320, 200) leaves Allegro's projection.
constexpr Projection kScreen{160, 100, 160, 100};

class CameraTest : public ::testing::Test {
protected:
    // Project reads Allegro's global projection while Build passes kScreen, so the two must
    // describe the same screen or the round trips fail.
    void SetUp() override { set_projection_viewport(0, 0, 320, 200); }

    // The camera and floor matrices of the settings.
    void Build() {
        BuildCameraMatrix(settings, cameraMatrix);
        ASSERT_EQ(1, ComputeFloorMapping(cameraMatrix, kScreen, floorMatrix));
    }

    ScreenPoint Project(const Vector3 &world) const {
        Vector3 view;
        MatrixTransformPoint(cameraMatrix, world, view);
        ScreenPoint s;
        persp_project_f(view.x, view.y, view.z, &s.x, &s.y);
        return s;
    }

    // The floor point (X, Z) that the homography gives for a screen point.
    void FloorOf(const ScreenPoint &s, float &x, float &z) const {
        // The result is homogeneous: x and y carry X and Z multiplied by the weight in z, hence
        // the divisions. On the horizon that weight is 0, so callers keep off that row.
        Vector3 q;
        MatrixTransformPoint(floorMatrix, {s.x, s.y, 1}, q);
        x = q.x / q.z;
        z = q.y / q.z;
    }

    CameraSettings settings;
    Matrix3x4 cameraMatrix{};
    Matrix3x4 floorMatrix{};
};

}  // namespace

TEST_F(CameraTest, DefaultCameraProjectsReferencePoints) {
    Build();
    // P0 worked through: 160 - 120 * 100 / 251 = 112.19 and 100 + 1000 / 251 = 103.98.
    const ScreenPoint expected[4] = {{112.19f, 103.98f}, {207.81f, 103.98f}, {266.93f, 109.90f}, {53.07f, 109.90f}};
    for (int i = 0; i < 4; ++i) {
        const ScreenPoint s = Project(kReference[i]);
        EXPECT_NEAR(expected[i].x, s.x, 0.005f) << "P" << i;
        EXPECT_NEAR(expected[i].y, s.y, 0.005f) << "P" << i;
    }
}

TEST_F(CameraTest, FloorMappingReproducesReferencePoints) {
    Build();
    for (int i = 0; i < 4; ++i) {
        float x, z;
        FloorOf(Project(kReference[i]), x, z);
        EXPECT_NEAR(kReference[i].x, x, 0.01f) << "P" << i;
        EXPECT_NEAR(kReference[i].z, z, 0.01f) << "P" << i;
    }
    // The homography fills the first three columns, scaled so that its last entry is 1. The fourth
    // column would add a translation and stays 0.
    const Matrix3x4 &h = floorMatrix;
    EXPECT_EQ(1.0f, h[10]);
    EXPECT_EQ(0.0f, h[3]);
    EXPECT_EQ(0.0f, h[7]);
    EXPECT_EQ(0.0f, h[11]);
}

TEST_F(CameraTest, ScreenRowsMapToFloorDepth) {
    Build();
    const float depths[] = {20, 99, 250, 1000};
    const float columns[] = {0, 100, 160, 319};
    for (float depth : depths) {
        const float row = 100 + 1000 / (depth + 1);
        for (float column : columns) {
            float x, z;
            FloorOf({column, row}, x, z);
            // The tolerance grows with depth because rows crowd together near the horizon: depth
            // 1000 lies at row 100.999, less than a pixel below it.
            EXPECT_NEAR(depth, z, depth * 1e-4f) << "row " << row << " column " << column;
            EXPECT_NEAR((column - 160) * (depth + 1) / 120, x, 0.01f + depth * 1e-4f);
        }
    }
    // The horizon: the homogeneous weight vanishes along the whole row.
    for (float column : columns) {
        Vector3 q;
        MatrixTransformPoint(floorMatrix, {column, 100, 1}, q);
        EXPECT_NEAR(0.0f, q.z, 1e-5f) << "column " << column;
    }
}

TEST_F(CameraTest, MapScreenToFloorBelowAndAboveHorizon) {
    Build();
    // For (200, 110), Z + 1 is 1000 / 10 = 100, so Z is 99 and X is 40 * 100 / 120 = 33.3. For
    // (100, 80), Z + 1 is 1000 / -20 = -50, which gives (25, 0, -51) and, mirrored, (-25, 0, 51).
    struct Case {
        int screenX, screenY;
        Vector3 expected;
    } cases[] = {
        {160, 110, {0, 0, 99}},
        {200, 110, {100.0f / 3, 0, 99}},
        {160, 200, {0, 0, 9}},
        // Above the horizon the floor point lies behind the eye, (-100/3, 0, -101); it is mirrored.
        {200, 90, {100.0f / 3, 0, 101}},
        {100, 80, {-25, 0, 51}},
    };
    for (const Case &c : cases) {
        const Vector3 floor = MapScreenToFloor(floorMatrix, c.screenX, c.screenY);
        SCOPED_TRACE(testing::Message() << "screen " << c.screenX << "," << c.screenY);
        EXPECT_NEAR(c.expected.x, floor.x, 0.01f);
        EXPECT_EQ(0.0f, floor.y);
        EXPECT_NEAR(c.expected.z, floor.z, 0.01f);
    }
}

TEST_F(CameraTest, StraightDownTiltGivesAffineMapping) {
    // Seen from straight above, every floor point has view depth 1, so the weight no longer
    // depends on the pixel and its x and y coefficients vanish.
    settings.cameraRotation = 90;
    Build();
    EXPECT_NEAR(0.0f, floorMatrix[8], 1e-6f);
    EXPECT_NEAR(0.0f, floorMatrix[9], 1e-6f);
    for (const Vector3 &p : kReference) {
        float x, z;
        FloorOf(Project(p), x, z);
        EXPECT_NEAR(p.x, x, 0.01f);
        EXPECT_NEAR(p.z, z, 0.01f);
    }
}

TEST_F(CameraTest, CameraMatrixClosedForm) {
    struct Case {
        // f is 1 / tan(fov / 2), rounded to four decimals: a fov of 60 gives 1 / tan(30) = 1.7321.
        float height, tilt, fov, f;
    } cases[] = {
        {10, 0, 90, 1.0f},
        {10, 0, 60, 1.7321f},
        {25, 30, 70, 1.4281f},
        {0, -45, 120, 0.5774f},
    };
    for (const Case &c : cases) {
        settings = CameraSettings{c.height, c.tilt, c.fov};
        // Build also demands a floor mapping for each case. Height 0 works because it comes with a
        // tilt; untilted, the whole floor would project onto one row.
        Build();
        SCOPED_TRACE(testing::Message() << "height " << c.height << " tilt " << c.tilt << " fov " << c.fov);
        const float r = c.tilt * 0.017453292519943295f;
        const float f = c.f;
        const Matrix3x4 expected = {{0.75f * f, 0, 0, 0, 0, f * std::cos(r), -f * std::sin(r), f * c.height,
                                     0, std::sin(r), std::cos(r), 1}};
        // The tolerance scales with the entry because the rounding of f is multiplied by the
        // height, as in 1.4281 * 25.
        for (int i = 0; i < 12; ++i) EXPECT_NEAR(expected[i], cameraMatrix[i], 1e-4f * (1 + std::fabs(expected[i])));
    }
}

// Screen pixels come from the engine's conversion of script coordinates: the largest ones
// still give a finite floor point and heading.
TEST_F(CameraTest, ExtremeScreenPixelsMapToFiniteFloorPoints) {
    Build();
    const int32_t extremes[] = {std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min()};
    for (int32_t x : extremes) {
        for (int32_t y : extremes) {
            SCOPED_TRACE(testing::Message() << x << ", " << y);
            const Vector3 floor = MapScreenToFloor(floorMatrix, x, y);
            EXPECT_TRUE(std::isfinite(floor.x) && std::isfinite(floor.z));
            EXPECT_EQ(0.0f, floor.y);
            EXPECT_TRUE(std::isfinite(FloorHeading(floorMatrix, Vector3{0, 0, 50}, x, y)));
        }
    }
}
