#include "solidar/frame_writers.h"

#include <allegro.h>
#include <loadpng.h>

PngWriter::~PngWriter() {
    if (copy_) destroy_bitmap(copy_);
}

bool PngWriter::Save(const std::string &path, BITMAP *frame, std::string *error) {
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
        const int key = makecol_depth(depth, TransparentRed, TransparentGreen, TransparentBlue);
        for (int y = 0; y < frame->h; ++y)
            for (int x = 0; x < frame->w; ++x) {
                int pixel = getpixel(frame, x, y);
                int alpha = pixel == key ? 0 : 255;
                putpixel(copy_, x, y, makeacol32(getr_depth(depth, pixel), getg_depth(depth, pixel),
                                                getb_depth(depth, pixel), alpha));
            }
    } else {
        blit(frame, copy_, 0, 0, 0, 0, frame->w, frame->h);
    }
    if (save_png(path.c_str(), copy_, nullptr) != 0) {
        *error = path + ": cannot write the PNG file";
        return false;
    }
    return true;
}
