// Damaged copies of real model files, as a disk error or a cut-off download leaves them:
// the file cut short, or one byte inverted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace damaged_models {

struct Damage {
    enum Kind { Cut, Flip } kind;
    size_t offset;  // Cut: the bytes kept; Flip: the byte inverted

    std::string Name() const { return (kind == Cut ? "cut-" : "flip-") + std::to_string(offset); }
};

inline std::vector<uint8_t> Damaged(std::vector<uint8_t> bytes, const Damage &damage) {
    if (damage.kind == Damage::Cut && damage.offset < bytes.size()) bytes.resize(damage.offset);
    if (damage.kind == Damage::Flip && damage.offset < bytes.size()) bytes[damage.offset] ^= 0xFF;
    return bytes;
}

// The damages tried on a file of size bytes: cut at each eighth, and a byte inverted in
// the middle of each of 16 equal stretches.
inline std::vector<Damage> DamagesOf(size_t size) {
    std::vector<Damage> damages;
    for (size_t k = 1; k < 8; ++k) damages.push_back({Damage::Cut, size * k / 8});
    for (size_t k = 0; k < 16; ++k) damages.push_back({Damage::Flip, size * (2 * k + 1) / 32});
    return damages;
}

}  // namespace damaged_models
