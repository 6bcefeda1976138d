// Allegro's perspective projection as set_projection_viewport leaves it: a view-space point
// (x, y, z) lands on the screen at x / z · xScale + xOffset, y / z · yScale + yOffset. The
// render, the outline and the camera's floor mapping all project through it.
#pragma once

namespace solidar {

struct Projection {
    float xScale, yScale, xOffset, yOffset;
};

// Nothing nearer than this is drawn: nearer points would project without bound.
constexpr float NearPlane = 0.1f;

// The reciprocal first, then the products in this order: pictures depend on it.
inline void ProjectToScreen(const Projection &p, float x, float y, float z, float &sx, float &sy) {
    const float w = 1.0f / z;
    sx = x * w * p.xScale + p.xOffset;
    sy = y * w * p.yScale + p.yOffset;
}

}  // namespace solidar
