// The one calling convention of registered script functions.
//
// Every argument is a pointer or a 32-bit int; a float travels as its IEEE bit pattern
// in an int. Every result is a pointer or a 32-bit int. The engine calls a function of
// N arguments as ScriptFunctionN, passing each argument widened to intptr_t; a caller
// that expects an int keeps the low 32 bits of the result.
#pragma once

#include <cstdint>
#include <cstring>

using ScriptFunction0 = intptr_t (*)();
using ScriptFunction1 = intptr_t (*)(intptr_t);
using ScriptFunction2 = intptr_t (*)(intptr_t, intptr_t);
using ScriptFunction3 = intptr_t (*)(intptr_t, intptr_t, intptr_t);
using ScriptFunction4 = intptr_t (*)(intptr_t, intptr_t, intptr_t, intptr_t);
using ScriptFunction5 = intptr_t (*)(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t);

inline int32_t FloatToScriptBits(float value) {
    int32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

inline float ScriptBitsToFloat(int32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The 32-bit int of an argument slot, whatever the caller widened it with.
inline int32_t ScriptIntArgument(intptr_t slot) { return static_cast<int32_t>(slot); }

inline float ScriptFloatArgument(intptr_t slot) { return ScriptBitsToFloat(static_cast<int32_t>(slot)); }

inline intptr_t ScriptFloatResult(float value) { return FloatToScriptBits(value); }
