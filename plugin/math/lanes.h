// Four floats worked as one (GCC's vector types: SSE on x86-64). Each lane does the scalar
// operations in their order, with no fused multiply-add and IEEE division, so that a loop
// in lanes gives the one-at-a-time loop's bits.
#pragma once

#include <cstdint>

namespace solidar {

typedef float Lanes __attribute__((vector_size(16)));
typedef int32_t LaneInts __attribute__((vector_size(16)));

}  // namespace solidar
