#include "camera/camera.h"

#include <allegro.h>

#include <cmath>
#include <new>

#include "camera/linear_system.h"
#include "host/abort_game.h"
#include "host/plugin.h"
#include "script/global_settings.h"

namespace solidar {
namespace {

constexpr double DegreesToRadians = 0.017453292519943295;

// The floor points whose screen images fix the homography.
constexpr float ReferenceX[4] = {-100, 100, 90, -90};
constexpr float ReferenceZ[4] = {250, 250, 100, 100};

}  // namespace

void RebuildCamera() {
    const Vector3 angles = {static_cast<float>(GlobalSettings.cameraRotation * DegreesToRadians), 0, 0};

    // Focal scaling with a 4:3 aspect, and the eye one unit behind the view-space origin.
    Matrix3x4 projection;
    MatrixIdentity(projection);
    projection[11] = 1.0f;
    const float f = static_cast<float>(1.0 / std::tan(GlobalSettings.cameraFov * DegreesToRadians * 0.5));
    projection[5] = f;
    projection[0] = static_cast<float>(f * 0.75);

    Matrix3x4 &camera = GlobalSettings.cameraMatrix;
    MatrixRotationXYZ(camera, angles);
    camera[7] = camera[7] + GlobalSettings.cameraHeight;
    MatrixMultiplySafe(projection, camera, camera);

    ComputeFloorMapping(camera, GlobalSettings.floorMatrix);
    MatrixCopy(GlobalSettings.viewMatrix, camera);
}

namespace {

int SolveFloorMapping(const Matrix3x4 &camera, Matrix3x4 &out) {
    LinearSystem system(8);
    for (int i = 0; i < 4; ++i) {
        Vector3 v = {ReferenceX[i], 0, ReferenceZ[i]};
        MatrixTransformPointSafe(camera, v, v);
        const float w = 1.0f / v.z;
        const float sx = v.x * w * _persp_xscale_f + _persp_xoffset_f;
        const float sy = v.y * w * _persp_yscale_f + _persp_yoffset_f;
        const float x = ReferenceX[i];
        const float z = ReferenceZ[i];

        const float rowX[8] = {sx, sy, 1, 0, 0, 0, -sx * x, -sy * x};
        const float rowZ[8] = {0, 0, 0, sx, sy, 1, -sx * z, -sy * z};
        for (int j = 0; j < 8; ++j) {
            system.a[i + 1][j + 1] = rowX[j];
            system.a[i + 5][j + 1] = rowZ[j];
        }
        system.b[i + 1] = x;
        system.b[i + 5] = z;
    }

    // Every row holds a 1, so this cannot happen with the rows built above.
    if (!system.Solve()) {
        if (engine) AbortGame("At least 4 non-collinear points needed to infer projective transform.");
        return 0;
    }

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

}  // namespace

int ComputeFloorMapping(const Matrix3x4 &camera, Matrix3x4 &out) {
    try {
        return SolveFloorMapping(camera, out);
    } catch (const std::bad_alloc &) {
        if (engine) AbortGame(outOfMemoryMessage);
        return 0;
    }
}

Vector3 MapRoomToFloor(int32_t roomX, int32_t roomY) {
    // 64-bit products: a script may place a character anywhere an int reaches.
    const Vector3 p = {static_cast<float>(int64_t(roomX) * resolutionFactor),
                       static_cast<float>(int64_t(roomY) * resolutionFactor), 1};
    Vector3 q;
    MatrixTransformPoint(GlobalSettings.floorMatrix, p, q);
    const float w = 1.0f / q.z;
    const float z = w * q.y;
    if (z > 0) return {w * q.x, 0, z};
    // Above the horizon: mirror the point back in front of the camera.
    return {-q.x / q.z, 0, -z};
}

}  // namespace solidar
