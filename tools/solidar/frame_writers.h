// Writing what the engine shows: PNG files of single frames and animated GIFs, from
// bitmaps in the engine's pixel formats (the stand-in's screen and pictures made of it).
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

// An animated GIF that loops for ever, each frame quantised to its own 256 colours. A
// frame shows for the whole centiseconds that keep the frames on their times at fps, so
// 40 frames a second alternate 3 and 2 centiseconds.
class GifWriter {
public:
    GifWriter() = default;
    ~GifWriter();  // closes the file, complete or not
    GifWriter(const GifWriter &) = delete;
    GifWriter &operator=(const GifWriter &) = delete;

    bool Open(const std::string &path, int width, int height, int fps, std::string *error);
    bool Add(BITMAP *frame, std::string *error);
    bool Close(std::string *error);

    // The delay of frame (from 0) at fps, in centiseconds.
    static int Delay(int frame, int fps);

private:
    std::string path_;
    GifFileType *gif_ = nullptr;
    int fps_ = 0;
    int frames_ = 0;
    std::vector<GifByteType> red_, green_, blue_, indices_;
};
