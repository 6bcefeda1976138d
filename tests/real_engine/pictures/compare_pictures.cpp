/*
 * Measures how far two screenshots differ and converts pictures to PNG. ComparePictures loads both
 * files as 24-bit bitmaps, refuses different sizes, finds in each the area unlike its corner
 * pixel, then compares pixel by pixel while turning the first bitmap into the difference picture.
 * Functions return false with the reason in error only for failures; pictures that merely differ
 * are a success, and the caller judges the counts.
 */
#include <allegro.h>
#include <loadpng.h>

#include <algorithm>
#include <cstdlib>

#include "pictures.h"

namespace {

// Copied to 24 bits whatever the file holds, so both sides compare in plain red, green, blue.
BITMAP *Load(const std::string &path, std::string *error) {
    // Without this Allegro may convert the picture to the current colour depth while loading, and
    // small differences could be lost or made.
    set_color_conversion(COLORCONV_NONE);
    BITMAP *loaded = load_bitmap(path.c_str(), nullptr);
    if (!loaded) {
        *error = path + ": cannot read the picture";
        return nullptr;
    }
    BITMAP *copy = create_bitmap_ex(24, loaded->w, loaded->h);
    if (copy) blit(loaded, copy, 0, 0, 0, 0, loaded->w, loaded->h);
    destroy_bitmap(loaded);
    if (!copy) *error = path + ": out of memory";
    return copy;
}

// The largest of the three channel differences, not their sum: (10, 20, 30) against (12, 20, 25)
// gives 5.
int Distance(int p, int q) {
    return std::max({std::abs(getr24(p) - getr24(q)), std::abs(getg24(p) - getg24(q)),
                     std::abs(getb24(p) - getb24(q))});
}

void Covers(BITMAP *picture, int box[4]) {
    const int background = getpixel(picture, 0, 0);
    // Starts inside out so that the first pixel found sets all four sides. A picture of one colour
    // keeps right and bottom at -1.
    box[0] = picture->w;
    box[1] = picture->h;
    box[2] = box[3] = -1;
    for (int y = 0; y < picture->h; ++y)
        for (int x = 0; x < picture->w; ++x)
            if (getpixel(picture, x, y) != background) {
                box[0] = std::min(box[0], x);
                box[1] = std::min(box[1], y);
                box[2] = std::max(box[2], x);
                box[3] = std::max(box[3], y);
            }
}

}  // namespace

bool ComparePictures(const std::string &first, const std::string &second, const CompareOptions &options,
                     const std::string &diffPath, PictureDifference *difference,
                     std::string *error) {
    BITMAP *a = Load(first, error);
    if (!a) return false;
    BITMAP *b = Load(second, error);
    if (!b) {
        destroy_bitmap(a);
        return false;
    }
    bool ok = true;
    if (a->w != b->w || a->h != b->h) {
        *error = first + " is " + std::to_string(a->w) + "x" + std::to_string(a->h) + ", " + second +
                 " is " + std::to_string(b->w) + "x" + std::to_string(b->h);
        ok = false;
    } else {
        *difference = PictureDifference{};
        // Both areas must be taken before the loop below, which paints over the first picture.
        Covers(a, difference->firstCovers);
        Covers(b, difference->secondCovers);
        int *box = difference->box;
        box[0] = a->w;
        box[1] = a->h;
        for (int y = 0; y < a->h; ++y)
            for (int x = 0; x < a->w; ++x) {
                const int p = getpixel(a, x, y);
                // With secondDown 2 and 200 rows, row 10 is compared with row 12 and row 199 with
                // row 199 again.
                const int q = getpixel(b, x, std::clamp(y + options.secondDown, 0, b->h - 1));
                int d = Distance(p, q);
                // With the swap allowed, (200, 10, 30) against (30, 10, 200) counts as 0 instead
                // of 170.
                if (options.swapRedBlue) d = std::min(d, Distance(makecol24(getb24(p), getg24(p), getr24(p)), q));
                difference->largest = std::max(difference->largest, d);
                if (d > options.tolerance) {
                    ++difference->pixels;
                    box[0] = std::min(box[0], x);
                    box[1] = std::min(box[1], y);
                    box[2] = std::max(box[2], x);
                    box[3] = std::max(box[3], y);
                    // The pixel was already read into p and is not read again, so the first bitmap
                    // can serve as the output.
                    putpixel(a, x, y, makecol24(255, 255, 255));
                } else {
                    putpixel(a, x, y, makecol24(getr24(p) / 3, getg24(p) / 3, getb24(p) / 3));
                }
            }
        // Left and top still hold the picture's size when nothing differed; this brings back the
        // empty box 0, 0, -1, -1.
        if (difference->pixels == 0) box[0] = box[1] = 0;
        if (!diffPath.empty() && save_png(diffPath.c_str(), a, nullptr) != 0) {
            *error = diffPath + ": cannot write";
            ok = false;
        }
    }
    destroy_bitmap(a);
    destroy_bitmap(b);
    return ok;
}

bool ConvertToPng(const std::string &in, const std::string &out, std::string *error) {
    set_color_conversion(COLORCONV_NONE);
    BITMAP *picture = load_bitmap(in.c_str(), nullptr);
    if (!picture) {
        *error = in + ": cannot read the picture";
        return false;
    }
    BITMAP *copy = create_bitmap_ex(24, picture->w, picture->h);
    bool ok = copy != nullptr;
    if (copy) {
        blit(picture, copy, 0, 0, 0, 0, picture->w, picture->h);
        ok = save_png(out.c_str(), copy, nullptr) == 0;
        destroy_bitmap(copy);
    }
    destroy_bitmap(picture);
    if (!ok) *error = out + ": cannot write";
    return ok;
}
