#include "solidar/frame_writers.h"

#include <allegro.h>
#include <fcntl.h>
#include <loadpng.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include "pixel_format.h"

PngWriter::~PngWriter() {
    if (copy_) destroy_bitmap(copy_);
}

bool PngWriter::Save(const std::string &path, BITMAP *frame, std::string *error) {
    // The frame, the copy and save_png's reading of it, all in the engine's formats.
    standin::EngineLayout layout;
    // The copy is remade only when the frame size changes. Its depth can stay, because
    // transparent_ is set once, in the constructor.
    if (copy_ && (copy_->w != frame->w || copy_->h != frame->h)) {
        destroy_bitmap(copy_);
        copy_ = nullptr;
    }
    if (!copy_) copy_ = create_bitmap_ex(transparent_ ? 32 : 24, frame->w, frame->h);
    if (!copy_) {
        *error = path + ": out of memory for the frame copy";
        return false;
    }
    if (transparent_) {
        const int depth = bitmap_color_depth(frame);
        // Packed at the frame's own depth, so that it compares directly with what getpixel
        // returns.
        const int transparent = standin::EnginePixel(depth, TransparentRed, TransparentGreen, TransparentBlue);
        for (int y = 0; y < frame->h; ++y)
            for (int x = 0; x < frame->w; ++x) {
                int pixel = getpixel(frame, x, y);
                const standin::Channels c = standin::EngineChannels(depth, pixel);
                putpixel(copy_, x, y, standin::EnginePixel32(c.r, c.g, c.b, pixel == transparent ? 0 : 255));
            }
    } else {
        // blit converts from the frame's depth to the copy's 24 bits.
        blit(frame, copy_, 0, 0, 0, 0, frame->w, frame->h);
    }
    if (save_png(path.c_str(), copy_, nullptr) != 0) {
        *error = path + ": cannot write the PNG file";
        return false;
    }
    return true;
}

GifWriter::~GifWriter() {
    if (gif_) {
        int code = 0;
        // A failure here goes unreported; a caller that needs to know calls Close first.
        EGifCloseFile(gif_, &code);
    }
}

int GifWriter::Delay(int frame, int fps) {
    // Rounds the time at which a frame ends, not its length, so rounding errors do not add up. At
    // 30 fps the ends are 3, 7 and 10, which gives delays of 3, 4 and 3.
    auto end = [fps](int f) { return std::lround(100.0 * f / fps); };
    return static_cast<int>(end(frame + 1) - end(frame));
}

bool GifWriter::Open(const std::string &path, int width, int height, int fps, std::string *error) {
    path_ = path;
    fps_ = fps;
    // Opened here rather than by giflib, which would make the file readable by its owner only.
    int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (file < 0) {
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    int code = 0;
    gif_ = EGifOpenFileHandle(file, &code);
    if (!gif_) {
        // No GIF handle has taken over the descriptor yet; once one has, EGifCloseFile closes it.
        close(file);
        *error = path + ": " + GifErrorString(code);
        return false;
    }
    // Must come before the screen descriptor, since that call writes the version stamp. Extension
    // blocks need GIF89.
    EGifSetGifVersion(gif_, true);
    // The screen has no global colour map: every frame brings its own.
    static const GifByteType loopForever[] = {1, 0, 0};
    if (EGifPutScreenDesc(gif_, width, height, 8, 0, nullptr) == GIF_ERROR ||
        EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
        EGifPutExtensionBlock(gif_, 11, "NETSCAPE2.0") == GIF_ERROR ||
        EGifPutExtensionBlock(gif_, 3, loopForever) == GIF_ERROR || EGifPutExtensionTrailer(gif_) == GIF_ERROR) {
        *error = path + ": " + GifErrorString(gif_->Error);
        return false;
    }
    // Add fills one entry per pixel with no bounds check, so a frame may not have more pixels than
    // the size given here.
    size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    red_.resize(pixels);
    green_.resize(pixels);
    blue_.resize(pixels);
    indices_.resize(pixels);
    return true;
}

bool GifWriter::Add(BITMAP *frame, std::string *error) {
    int depth = bitmap_color_depth(frame);
    size_t i = 0;
    for (int y = 0; y < frame->h; ++y) {
        for (int x = 0; x < frame->w; ++x, ++i) {
            const standin::Channels c = standin::EngineChannels(depth, getpixel(frame, x, y));
            red_[i] = static_cast<GifByteType>(c.r);
            green_[i] = static_cast<GifByteType>(c.g);
            blue_[i] = static_cast<GifByteType>(c.b);
        }
    }
    int colours = 256;
    GifColorType palette[256];
    if (GifQuantizeBuffer(static_cast<unsigned>(frame->w), static_cast<unsigned>(frame->h), &colours, red_.data(),
                          green_.data(), blue_.data(), indices_.data(), palette) == GIF_ERROR) {
        *error = path_ + ": cannot reduce the frame to 256 colours";
        return false;
    }
    // GifMakeMapObject accepts only powers of two, so all 256 entries go in even when quantising
    // used fewer.
    ColorMapObject *map = GifMakeMapObject(256, palette);
    GraphicsControlBlock control = {};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.DelayTime = Delay(frames_++, fps_);
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    size_t length = EGifGCBToExtension(&control, extension);
    // The control block applies to the image after it, so it is written first. A null map stops
    // the chain before anything is written.
    bool ok = map && EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) != GIF_ERROR &&
              EGifPutImageDesc(gif_, 0, 0, frame->w, frame->h, false, map) != GIF_ERROR;
    for (int y = 0; ok && y < frame->h; ++y)
        ok = EGifPutLine(gif_, indices_.data() + static_cast<size_t>(y) * static_cast<size_t>(frame->w), frame->w) != GIF_ERROR;
    // giflib copied the map for the image, so this one is freed whether or not the writing worked.
    GifFreeMapObject(map);
    if (!ok) *error = path_ + ": " + GifErrorString(gif_->Error);
    return ok;
}

bool GifWriter::Close(std::string *error) {
    if (!gif_) return true;
    int code = 0;
    bool ok = EGifCloseFile(gif_, &code) != GIF_ERROR;
    // Cleared whatever the result, so that the destructor does not close the file again.
    gif_ = nullptr;
    if (!ok) *error = path_ + ": " + GifErrorString(code);
    return ok;
}
