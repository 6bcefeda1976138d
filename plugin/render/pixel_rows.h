// Reading and writing raw pixels of a bitmap row at each depth, for the loops that touch
// every pixel of a rectangle and cannot afford getpixel's checks.
#pragma once

#include <algorithm>
#include <cstdint>

namespace solidar {

struct Pixels16 {
    static constexpr int Bytes = 2;
    static uint32_t Read(const uint8_t *row, int x) { return reinterpret_cast<const uint16_t *>(row)[x]; }
    static void Write(uint8_t *row, int x, uint32_t p) { reinterpret_cast<uint16_t *>(row)[x] = uint16_t(p); }
    static void Fill(uint8_t *row, int from, int to, uint32_t p) {
        std::fill(reinterpret_cast<uint16_t *>(row) + from, reinterpret_cast<uint16_t *>(row) + to, uint16_t(p));
    }
};

// Allegro keeps 24-bit pixels as three bytes, lowest first.
struct Pixels24 {
    static constexpr int Bytes = 3;
    static uint32_t Read(const uint8_t *row, int x) {
        const uint8_t *p = row + 3 * x;
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    }
    static void Write(uint8_t *row, int x, uint32_t p) {
        uint8_t *q = row + 3 * x;
        q[0] = uint8_t(p);
        q[1] = uint8_t(p >> 8);
        q[2] = uint8_t(p >> 16);
    }
    static void Fill(uint8_t *row, int from, int to, uint32_t p) {
        for (int x = from; x < to; ++x) Write(row, x, p);
    }
};

struct Pixels32 {
    static constexpr int Bytes = 4;
    static uint32_t Read(const uint8_t *row, int x) { return reinterpret_cast<const uint32_t *>(row)[x]; }
    static void Write(uint8_t *row, int x, uint32_t p) { reinterpret_cast<uint32_t *>(row)[x] = p; }
    static void Fill(uint8_t *row, int from, int to, uint32_t p) {
        std::fill(reinterpret_cast<uint32_t *>(row) + from, reinterpret_cast<uint32_t *>(row) + to, p);
    }
};

// Calls visit with a value of the pixel type of depth (15 and 16, 24 or 32 bits); false, and
// nothing called, for any other depth.
template <typename Visit>
bool WithPixelsOfDepth(int depth, Visit visit) {
    switch (depth) {
        case 15:
        case 16: visit(Pixels16{}); return true;
        case 24: visit(Pixels24{}); return true;
        case 32: visit(Pixels32{}); return true;
        default: return false;
    }
}

}  // namespace solidar
