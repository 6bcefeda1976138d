// Four floats worked as one (GCC's vector types: SSE on x86-64). Each lane does the scalar
// operations in their order, with no fused multiply-add and IEEE division, so that a loop
// in lanes gives the one-at-a-time loop's bits.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace solidar {

typedef float Lanes __attribute__((vector_size(16)));
typedef int32_t LaneInts __attribute__((vector_size(16)));

// Four floats from memory of any alignment.
inline Lanes LoadLanes(const void *p) {
    Lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Each lane's IEEE square root, as std::sqrt gives it.
inline Lanes LanesSquareRoot(Lanes v) {
#if defined(__SSE__)
    return reinterpret_cast<Lanes>(_mm_sqrt_ps(reinterpret_cast<__m128>(v)));
#else
    for (int l = 0; l < 4; ++l) v[l] = std::sqrt(v[l]);
    return v;
#endif
}

}  // namespace solidar
