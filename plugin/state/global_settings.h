// The process-wide settings shared by every 3-D character: the camera's and the render's,
// and the matrices of the camera.
#pragma once

#include <cstdint>

#include "camera/camera.h"
#include "math/matrix3x4.h"
#include "render/render_settings.h"

namespace solidar {

struct GlobalSettingsRecord : CameraSettings, RenderSettings {
    uint8_t cameraMode = 0;
    Matrix3x4 cameraMatrix{};
    Matrix3x4 floorMatrix{};  // homography in the linear part; translation stays 0
};

extern GlobalSettingsRecord GlobalSettings;

}  // namespace solidar
