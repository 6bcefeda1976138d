// Light values, blenders and the cel-shading map.
#pragma once

#include "math/vector3.h"
#include "model/g3d_object.h"
#include "render/render_settings.h"

namespace solidar {

// What the light of the settings' mode (1 to 3) needs of every vertex, once per render, with
// the model's matrices built: eGouraud and eCelShading the light value 0-255 of its posed
// normal turned by rotationMatrix (in render.vertices), eFlat its posed position in world
// space through modelMatrix (in render.worldVertices). The model's scratch must be sized.
void LightVertices(const RenderSettings &settings, G3DObject &model);
// eFlat: the light value 0-255 of t from its corners in world space (after LightVertices).
int FaceLightValue(const RenderSettings &settings, const G3DObject &model, const Triangle &t);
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

// For a render in eCelShading: installs the cel blend as a table lookup for the settings'
// map (the same pixels as CelBlend15, 16 and 32), rebuilding the table only when the map
// has changed since it was made.
void InstallCelShadingTable(const RenderSettings &settings);
unsigned long CelTableBlend15(unsigned long x, unsigned long y, unsigned long n);
unsigned long CelTableBlend16(unsigned long x, unsigned long y, unsigned long n);
unsigned long CelTableBlend32(unsigned long x, unsigned long y, unsigned long n);

}  // namespace solidar
