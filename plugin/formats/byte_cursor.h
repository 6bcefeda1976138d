// A bounded little-endian reader over a file held in memory. Every read checks the bytes
// left first; a read that does not fit returns false, reads nothing and leaves the cursor
// where it was, so a reader refuses a damaged file without ever touching bytes it lacks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "math/vector3.h"

namespace solidar {

class ByteCursor {
public:
    ByteCursor(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    explicit ByteCursor(const std::vector<uint8_t> &bytes) : ByteCursor(bytes.data(), bytes.size()) {}

    size_t Offset() const { return offset_; }
    size_t Remaining() const { return size_ - offset_; }
    // True when count records of recordSize bytes each lie ahead (no overflow).
    bool Fits(size_t count, size_t recordSize) const {
        return recordSize == 0 || count <= Remaining() / recordSize;
    }

    bool Skip(size_t n) {
        if (n > Remaining()) return false;
        offset_ += n;
        return true;
    }
    // Compares the next bytes with text (no terminator) and steps over them on a match.
    bool Expect(const char *text) {
        size_t n = std::strlen(text);
        if (n > Remaining() || std::memcmp(data_ + offset_, text, n) != 0) return false;
        offset_ += n;
        return true;
    }
    bool ReadU8(uint8_t &out) {
        if (Remaining() < 1) return false;
        out = data_[offset_++];
        return true;
    }
    bool ReadI8(int8_t &out) {
        uint8_t u;
        if (!ReadU8(u)) return false;
        out = static_cast<int8_t>(u);
        return true;
    }
    bool ReadU16(uint16_t &out) {
        if (Remaining() < 2) return false;
        out = static_cast<uint16_t>(data_[offset_] | data_[offset_ + 1] << 8);
        offset_ += 2;
        return true;
    }
    bool ReadI16(int16_t &out) {
        uint16_t u;
        if (!ReadU16(u)) return false;
        out = static_cast<int16_t>(u);
        return true;
    }
    bool ReadU32(uint32_t &out) {
        if (Remaining() < 4) return false;
        const uint8_t *p = data_ + offset_;
        out = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        offset_ += 4;
        return true;
    }
    bool ReadI32(int32_t &out) {
        uint32_t u;
        if (!ReadU32(u)) return false;
        out = static_cast<int32_t>(u);
        return true;
    }
    bool ReadF32(float &out) {
        uint32_t u;
        if (!ReadU32(u)) return false;
        std::memcpy(&out, &u, sizeof out);
        return true;
    }
    bool ReadVector3(Vector3 &out) {
        if (Remaining() < 12) return false;
        return ReadF32(out.x) && ReadF32(out.y) && ReadF32(out.z);
    }
    // The text of a field of fieldSize bytes: up to its first zero, or the whole field
    // when the text fills it. False when the field does not fit.
    bool ReadString(size_t fieldSize, std::string &out) {
        if (fieldSize > Remaining()) return false;
        const char *text = reinterpret_cast<const char *>(data_ + offset_);
        const void *end = std::memchr(text, 0, fieldSize);
        out.assign(text, end ? static_cast<const char *>(end) - text : fieldSize);
        offset_ += fieldSize;
        return true;
    }
    // The bytes of the next field, without moving; only valid when Fits(1, n).
    const uint8_t *Peek() const { return data_ + offset_; }

private:
    const uint8_t *data_;
    size_t size_;
    size_t offset_ = 0;
};

// Reads a regular file (formats/regular_file.h) into bytes, at most its first maxBytes: each
// reader passes the largest size its format can use and never looks further. False when
// the file cannot be opened or read or is not a regular file.
bool ReadFileBytes(const char *path, size_t maxBytes, std::vector<uint8_t> &bytes);

}  // namespace solidar
