/*
 * Draws the background and the four area masks of a test room and saves them into one directory.
 * The background is written first and freed before the masks are made, and the first failure ends
 * the work, leaving files already written in place.
 */
#include <allegro.h>
#include <loadpng.h>

#include "pictures.h"

namespace {

// A negative floorTop leaves the whole mask at 0.
bool SaveMask(const std::string &path, int width, int height, int floorTop, std::string *error) {
    BITMAP *mask = create_bitmap_ex(8, width, height);
    if (!mask) {
        *error = path + ": out of memory";
        return false;
    }
    clear_to_color(mask, 0);
    if (floorTop >= 0) rectfill(mask, 0, floorTop, width - 1, height - 1, 1);
    PALETTE palette;
    // Allegro's palette channels run from 0 to 63, so the 256 grey steps are divided by 4: entry
    // 255 becomes 63.
    for (int i = 0; i < PAL_SIZE; ++i) palette[i].r = palette[i].g = palette[i].b = i / 4;
    const bool saved = save_bmp(path.c_str(), mask, palette) == 0;
    destroy_bitmap(mask);
    if (!saved) *error = path + ": cannot write";
    return saved;
}

}  // namespace

// When striped, each channel of rgb may be at most 223, because the stripes add 32.
bool WriteRoomPictures(const std::string &dir, int width, int height, const int rgb[3],
                       int floorTop, bool striped, std::string *error) {
    BITMAP *back = create_bitmap_ex(24, width, height);
    if (!back) {
        *error = "out of memory for the background";
        return false;
    }
    clear_to_color(back, makecol24(rgb[0], rgb[1], rgb[2]));
    if (striped) {
        // Exact in 16 bits as well: steps of 8 in red and blue, 4 in green.
        const int stripe = makecol24(rgb[0] + 32, rgb[1] + 32, rgb[2] + 32);
        // Stripes are 8 pixels wide, at 0 to 7, 40 to 47 and so on; rectfill clips one that
        // crosses the right edge.
        for (int x = 0; x < width; x += 40) rectfill(back, x, 0, x + 7, height - 1, stripe);
    }
    const std::string backPath = dir + "/back.png";
    const bool saved = save_png(backPath.c_str(), back, nullptr) == 0;
    destroy_bitmap(back);
    if (!saved) {
        *error = backPath + ": cannot write";
        return false;
    }
    return SaveMask(dir + "/walk.bmp", width, height, floorTop, error) &&
           SaveMask(dir + "/hot.bmp", width, height, -1, error) &&
           SaveMask(dir + "/reg.bmp", width, height, -1, error) &&
           SaveMask(dir + "/wb.bmp", width, height, -1, error);
}
