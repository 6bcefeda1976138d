/*
 * Builds view matrices from the camera settings and inverts the camera's view of the floor, so
 * that a screen pixel can be traced back to a floor point. The matrix from BuildCameraMatrix goes
 * into ComputeFloorMapping, whose result MapScreenToFloor and FloorHeading then read. Nothing is
 * cached here, so a change of camera or projection calls for a new mapping before either is used.
 */
#include "camera/camera.h"

#include <cmath>

#include "camera/linear_system.h"
#include "math/angles.h"

namespace solidar {
namespace {

// The floor points whose screen images fix the homography.
constexpr float ReferenceX[4] = {-100, 100, 90, -90};
// No three of the four points lie on one line; otherwise they would not determine the mapping.
constexpr float ReferenceZ[4] = {250, 250, 100, 100};

// The homogeneous floor point (x·w, z·w, w) under a screen pixel.
Vector3 FloorHomogeneous(const Matrix3x4 &floorMatrix, int32_t screenX, int32_t screenY) {
    const Vector3 p = {static_cast<float>(screenX), static_cast<float>(screenY), 1};
    Vector3 q;
    MatrixTransformPoint(floorMatrix, p, q);
    return q;
}

}  // namespace

void BuildFixedView(Matrix3x4 &view, float xScale) {
    MatrixTranslation(view, Vector3{0, 0, FixedViewDistance});
    view[0] = xScale;
}

void BuildCameraMatrix(const CameraSettings &settings, Matrix3x4 &camera, float xScale) {
    const Vector3 angles = {static_cast<float>(settings.cameraRotation * DegreesToRadians), 0, 0};
    Matrix3x4 focal;
    MatrixIdentity(focal);
    focal[11] = 1.0f;
    // A field of view of 90 degrees gives 1 / tan(45°) = 1; a narrower one gives a larger factor
    // and so a larger picture.
    const float f = static_cast<float>(1.0 / std::tan(settings.cameraFov * DegreesToRadians * 0.5));
    focal[5] = f;
    focal[0] = static_cast<float>(f * double(xScale));

    MatrixRotationXYZ(camera, angles);
    camera[7] = camera[7] + settings.cameraHeight;
    MatrixMultiplySafe(focal, camera, camera);
}

float FixedViewXScale(const CameraSettings &settings, const Projection &projection) {
    // With scales of 160 for x and 100 for y this is 0.625, and 0.625 · 160 = 100 pixels a unit,
    // as for y.
    return settings.squarePixels ? projection.yScale / projection.xScale : 1.0f;
}

float CameraXScale(const CameraSettings &settings, const Projection &projection) {
    return settings.squarePixels ? projection.yScale / projection.xScale : 0.75f;
}

int ComputeFloorMapping(const Matrix3x4 &camera, const Projection &projection, Matrix3x4 &out) {
    LinearSystem system(8);
    for (int i = 0; i < 4; ++i) {
        Vector3 v = {ReferenceX[i], 0, ReferenceZ[i]};
        MatrixTransformPoint(camera, v, v);
        float sx, sy;
        ProjectToScreen(projection, v.x, v.y, v.z, sx, sy);
        const float x = ReferenceX[i];
        const float z = ReferenceZ[i];

        // From x = (h1·sx + h2·sy + h3) / (h7·sx + h8·sy + 1), multiplied out so that it is linear
        // in h; rowZ does the same for z with h4 to h6.
        const float rowX[8] = {sx, sy, 1, 0, 0, 0, -sx * x, -sy * x};
        const float rowZ[8] = {0, 0, 0, sx, sy, 1, -sx * z, -sy * z};
        for (int j = 0; j < 8; ++j) {
            system.a[i + 1][j + 1] = rowX[j];
            system.a[i + 5][j + 1] = rowZ[j];
        }
        system.b[i + 1] = x;
        system.b[i + 5] = z;
    }
    if (!system.Solve()) return 0;

    out[0] = system.x[1];
    out[1] = system.x[2];
    out[2] = system.x[3];
    out[4] = system.x[4];
    out[5] = system.x[5];
    out[6] = system.x[6];
    out[8] = system.x[7];
    out[9] = system.x[8];
    out[10] = 1.0f;
    return 1;
}

Vector3 MapScreenToFloor(const Matrix3x4 &floorMatrix, int32_t screenX, int32_t screenY) {
    const Vector3 q = FloorHomogeneous(floorMatrix, screenX, screenY);
    const float w = 1.0f / q.z;
    const float z = w * q.y;
    if (z > 0) return {w * q.x, 0, z};
    // Both coordinates change sign: q = (2, -4, 0.02) means x = 100, z = -200 and returns (-100,
    // 0, 200).
    return {-q.x / q.z, 0, -z};
}

double FloorHeading(const Matrix3x4 &floorMatrix, const Vector3 &from, int32_t screenX, int32_t screenY) {
    const Vector3 q = FloorHomogeneous(floorMatrix, screenX, screenY);
    // The branch below tests the floor point's own z, not dz, so the model's position does not
    // affect it.
    const float w = 1 / q.z;
    const float dx = w * q.x - from.x;
    const float dz = w * q.y - from.z;
    // atan2 in double: the float overload rounds before pi/2 is added, which ruins headings near 0.
    return w * q.y > 0 ? std::atan2(double(dz), double(dx)) + HalfPi
                       : std::atan2(-double(dz), -double(dx)) + HalfPi;
}

}  // namespace solidar
