// The process-wide settings shared by every 3-D character: the camera's, the render's and
// the shadow's, the matrices of the camera, and how models turn and change animation.
#pragma once

#include <cstdint>

#include "camera/camera.h"
#include "math/matrix3x4.h"
#include "render/floor_shadow.h"
#include "render/render_settings.h"

namespace solidar {

constexpr int32_t MaxAnimationBlend = 100;  // engine frames

struct GlobalSettingsRecord : CameraSettings, RenderSettings, ShadowSettings {
    uint8_t cameraMode = 0;
    Matrix3x4 cameraMatrix{};
    Matrix3x4 floorMatrix{};  // homography in the linear part; translation stays 0
    float turnSpeed = 0.0f;      // degrees per engine frame toward a new heading; 0 = at once
    int32_t animationBlend = 0;  // engine frames of a cross-fade between animations; 0 = cut
    uint8_t levelOfDetail = 0;   // 1: a character drawn small draws its simplified mesh
};

extern GlobalSettingsRecord GlobalSettings;

}  // namespace solidar
