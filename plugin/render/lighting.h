// Light values, blenders and the cel-shading map.
#pragma once

#include "math/vector3.h"
#include "model/g3d_object.h"

namespace solidar {

// Diffuse term (>= 0) of a triangle from its corners in world space (eFlat).
float FaceLight(const Vector3 &p0, const Vector3 &p1, const Vector3 &p2);
// Light values 0-255 for the three corners of t, for light modes 1 to 3.
void ComputeLightValues(const G3DObject &model, const Triangle &t, float faceLight, int c[3]);
// v clamped to 0..255, truncated toward zero.
int Clamp255(float v);

// Installs the blenders of mode, then stores it (negative = 0, else its low byte).
void ApplyLightMode(int mode);
// Stores the low bytes of r, g, b and reinstalls the current mode's blenders with them.
void ApplyLightColor(int r, int g, int b);
void SetDefaultCelShadingMap();

// Allegro blenders: x = texel, y = blender colour, n = light value 0-255.
unsigned long LightBlend15(unsigned long x, unsigned long y, unsigned long n);
unsigned long LightBlend16(unsigned long x, unsigned long y, unsigned long n);
unsigned long LightBlend32(unsigned long x, unsigned long y, unsigned long n);
unsigned long CelBlend15(unsigned long x, unsigned long y, unsigned long n);
unsigned long CelBlend16(unsigned long x, unsigned long y, unsigned long n);
unsigned long CelBlend32(unsigned long x, unsigned long y, unsigned long n);

}  // namespace solidar
