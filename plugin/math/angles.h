// The one home of pi and the degree factors: scripts give angles in degrees, everything
// inside works in radians.
#pragma once

namespace solidar {

constexpr double Pi = 3.141592653589793;
constexpr double HalfPi = Pi / 2;
constexpr double DegreesToRadians = Pi / 180;  // 0.017453292519943295
constexpr double RadiansToDegrees = 180 / Pi;  // 57.29577951308232

// Products in double, rounded once to float.
inline float ToRadians(float degrees) { return static_cast<float>(degrees * DegreesToRadians); }
inline float ToDegrees(float radians) { return static_cast<float>(radians * RadiansToDegrees); }

}  // namespace solidar
