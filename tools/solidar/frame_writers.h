// Writing what the engine shows: PNG files of single frames and animated GIFs.
#pragma once

#include <gif_lib.h>

#include <string>
#include <vector>

struct BITMAP;

// The sprite transparent colour: the engine never draws it from a sprite, so on a
// background of it every pixel of it is background.
constexpr int TransparentRed = 255, TransparentGreen = 0, TransparentBlue = 255;

// PNG files from frames of any depth. loadpng writes a 32-bit bitmap's fourth byte as alpha,
// so frames go through a copy: 24-bit and opaque, or 32-bit with the transparent colour
// made fully transparent.
class PngWriter {
public:
    explicit PngWriter(bool transparent = false) : transparent_(transparent) {}
    ~PngWriter();
    PngWriter(const PngWriter &) = delete;
    PngWriter &operator=(const PngWriter &) = delete;

    bool Save(const std::string &path, BITMAP *frame, std::string *error);

private:
    bool transparent_;
    BITMAP *copy_ = nullptr;  // sized at the first frame
};
