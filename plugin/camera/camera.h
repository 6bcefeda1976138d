// The fixed front view, the perspective camera and the mapping from room coordinates onto
// its floor plane (y = 0): functions of the camera settings and the screen's projection.
#pragma once

#include <cstdint>

#include "camera/projection.h"
#include "math/matrix3x4.h"
#include "math/vector3.h"

namespace solidar {

struct CameraSettings {
    float cameraHeight = 10.0f;
    float cameraRotation = 0.0f;  // degrees of tilt
    float cameraFov = 90.0f;      // degrees
    uint8_t squarePixels = 0;     // 1: both views give x as many pixels a unit as y
};

// Without the camera every model stands this far in front of the eye; xScale narrows x.
constexpr float FixedViewDistance = 150.0f;
void BuildFixedView(Matrix3x4 &view, float xScale = 1.0f);

// The camera matrix: tilted by cameraRotation, raised by cameraHeight, focal scaling of
// cameraFov with x scaled by xScale more (0.75: a 4:3 aspect), and the eye one unit behind
// the view-space origin.
void BuildCameraMatrix(const CameraSettings &settings, Matrix3x4 &camera, float xScale = 0.75f);

// The x scales of the two views on the screen of projection. The projection maps the view
// volume onto the whole screen, its width and its height alike; with square pixels x is
// scaled by the projection's y scale over its x scale, so that a unit across is as many
// pixels as a unit up and the height stays. Otherwise the fixed view keeps x as it is and
// the camera gives it a 4:3 aspect.
float FixedViewXScale(const CameraSettings &settings, const Projection &projection);
float CameraXScale(const CameraSettings &settings, const Projection &projection);
// Fills the homography elements of out (its translation stays as it was) that take the
// screen points of the camera's floor back to the floor; returns 1. 0 when the reference
// points admit no mapping (out then unchanged), which the rows built here rule out.
int ComputeFloorMapping(const Matrix3x4 &camera, const Projection &projection, Matrix3x4 &out);

// The floor is seen in screen space: the engine turns room positions into screen pixels
// (scrolled, and multiplied up for low-resolution coordinates) before they come here.
// The floor point that the camera shows at a screen pixel; a point above the horizon is
// mirrored back in front of the camera.
Vector3 MapScreenToFloor(const Matrix3x4 &floorMatrix, int32_t screenX, int32_t screenY);
// The heading (radians about y) that turns a model standing at from toward the floor point
// under a screen pixel; above the horizon it turns away from it.
double FloorHeading(const Matrix3x4 &floorMatrix, const Vector3 &from, int32_t screenX, int32_t screenY);

}  // namespace solidar
