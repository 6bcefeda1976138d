// The perspective camera and the mapping from room coordinates onto its floor plane.
#pragma once

#include <cstdint>

#include "math/matrix3x4.h"
#include "math/vector3.h"

namespace solidar {

// Recomputes cameraMatrix and floorMatrix from the camera settings and Allegro's projection;
// in camera mode copies cameraMatrix into viewMatrix.
void RebuildCamera();
// Fills the homography elements of out from the camera; returns 1. 0 only after ending
// the game through the engine (out then unchanged), which the rows built here rule out.
int ComputeFloorMapping(const Matrix3x4 &camera, Matrix3x4 &out);
// The floor point (y = 0) that the camera shows at a screen pixel; a point above the
// horizon is mirrored back in front of the camera.
Vector3 MapScreenToFloor(int32_t screenX, int32_t screenY);

}  // namespace solidar
