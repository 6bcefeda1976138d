// What a render reads besides the model and the target: the view, the light and what to
// draw. The plugin keeps one set of them in its global settings.
#pragma once

#include <cstdint>

#include "formats/shd_format.h"
#include "math/matrix3x4.h"
#include "math/vector3.h"

namespace solidar {

enum LightMode : int8_t { eDisable = 0, eFlat = 1, eGouraud = 2, eCelShading = 3 };

struct RenderSettings {
    Matrix3x4 viewMatrix{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}};
    int8_t lightMode = eDisable;
    float ambientLight = 0.5f;
    float globalLightLevel = 1.0f;
    Vector3 globalLightDirection{0, 1, 1};  // not unit length until SetGlobalLight
    uint8_t lightColor[3] = {0, 0, 0};
    int32_t outlineWidth = 0;
    uint8_t drawBackFaces = 0;
    int8_t celShadingMap[CelShadingBands] = {};
};

}  // namespace solidar
