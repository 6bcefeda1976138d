// The process-wide rendering settings shared by every 3-D character.
#pragma once

#include <cstdint>

#include "camera/camera.h"
#include "formats/shd_format.h"
#include "math/matrix3x4.h"
#include "math/vector3.h"

namespace solidar {

enum LightMode : int8_t { eDisable = 0, eFlat = 1, eGouraud = 2, eCelShading = 3 };

struct GlobalSettingsRecord : CameraSettings {
    uint8_t cameraMode = 0;
    Matrix3x4 viewMatrix{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}};
    Matrix3x4 cameraMatrix{};
    Matrix3x4 floorMatrix{};  // homography in the linear part; translation stays 0
    int8_t lightMode = eDisable;
    float ambientLight = 0.5f;
    float globalLightLevel = 1.0f;
    Vector3 globalLightDirection{0, 1, 1};  // not unit length until SetGlobalLight
    uint8_t lightColor[3] = {0, 0, 0};
    int32_t outlineWidth = 0;
    uint8_t drawBackFaces = 0;
    int8_t celShadingMap[CelShadingBands] = {};
};

extern GlobalSettingsRecord GlobalSettings;

}  // namespace solidar
