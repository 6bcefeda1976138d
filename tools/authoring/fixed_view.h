// The view a game without the camera draws its models in, as the tools size models by it:
// the model's origin FixedViewDistance units straight in front of the eye, drawn at the screen's centre;
// a point at height h and distance d from the eye is drawn h / d of half the screen's
// height above the centre. The tools measure against a 320x200 screen.
#pragma once

#include "camera/camera.h"

namespace solidar_authoring {

constexpr double FixedViewDistance = solidar::FixedViewDistance;
constexpr int ReferenceScreenWidth = 320;
constexpr int ReferenceScreenHeight = 200;

}  // namespace solidar_authoring
