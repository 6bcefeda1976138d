// Light values, blenders and the cel-shading map.
#pragma once

#include "math/vector3.h"
#include "model/g3d_object.h"
#include "render/render_settings.h"

namespace solidar {

// Light values 0-255 for the three corners of t in one lit mode: eFlat from the face in
// world space (posedVertices through modelMatrix), eGouraud and eCelShading from each
// corner's normal turned by rotationMatrix.
using CornerLight = void (*)(const RenderSettings &settings, const G3DObject &model, const Triangle &t,
                             int c[3]);
// The light of mode, or null for the modes without light values (eDisable, above 3).
CornerLight CornerLightFor(int mode);
// Diffuse term (>= 0) of a triangle from its corners in world space (eFlat).
float FaceLight(const RenderSettings &settings, const Vector3 &p0, const Vector3 &p1, const Vector3 &p2);
// v clamped to 0..255, truncated toward zero.
int Clamp255(float v);

// Installs the blenders of mode, then stores it (negative = 0, else its low byte).
void ApplyLightMode(RenderSettings &settings, int mode);
// Stores the low bytes of r, g, b and reinstalls the current mode's blenders with them.
void ApplyLightColor(RenderSettings &settings, int r, int g, int b);
void SetDefaultCelShadingMap(RenderSettings &settings);

// Allegro blenders: x = texel, y = blender colour, n = light value 0-255. The cel blenders
// read the cel-shading map of the settings that installed them last.
unsigned long LightBlend15(unsigned long x, unsigned long y, unsigned long n);
unsigned long LightBlend16(unsigned long x, unsigned long y, unsigned long n);
unsigned long LightBlend32(unsigned long x, unsigned long y, unsigned long n);
unsigned long CelBlend15(unsigned long x, unsigned long y, unsigned long n);
unsigned long CelBlend16(unsigned long x, unsigned long y, unsigned long n);
unsigned long CelBlend32(unsigned long x, unsigned long y, unsigned long n);

}  // namespace solidar
