// Little-endian, packed output: the counterpart of ByteCursor, for the records the plugin
// writes (saved games) and the files the tools write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace solidar {

// Stores v little-endian in the 4 bytes at at.
inline void StoreU32(uint8_t *at, uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = uint8_t(v >> (8 * i));
}

class ByteWriter {
public:
    void U8(uint8_t v) { bytes_.push_back(v); }
    void U16(uint16_t v) {
        U8(uint8_t(v));
        U8(uint8_t(v >> 8));
    }
    void U32(uint32_t v) {
        U16(uint16_t(v));
        U16(uint16_t(v >> 16));
    }
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void F32(float v) {
        uint32_t u;
        std::memcpy(&u, &v, sizeof u);
        U32(u);
    }
    // Any vector of three floats x, y, z.
    template <typename Vector>
    void V3(const Vector &v) {
        F32(v.x);
        F32(v.y);
        F32(v.z);
    }
    void Zeros(size_t n) { bytes_.insert(bytes_.end(), n, 0); }
    void Text(const char *text) { Append(text, std::strlen(text)); }
    void Append(const char *data, size_t n) { bytes_.insert(bytes_.end(), data, data + n); }
    // text in a zero-filled field, cut so that a terminator remains
    void Field(const std::string &text, size_t size) {
        size_t n = text.size() < size ? text.size() : size - 1;
        bytes_.insert(bytes_.end(), text.begin(), text.begin() + n);
        Zeros(size - n);
    }
    // Overwrites 4 bytes written earlier at offset (a length known only at the end).
    void PatchU32(size_t offset, uint32_t v) { StoreU32(bytes_.data() + offset, v); }
    size_t Size() const { return bytes_.size(); }
    const std::vector<uint8_t> &Bytes() const { return bytes_; }
    std::vector<uint8_t> Take() { return std::move(bytes_); }

private:
    std::vector<uint8_t> bytes_;
};

}  // namespace solidar
