// The pictures the plugin hands over, written as the host got them: PATH.pix holds the
// size, the depth, the picture's vertical offset and every pixel's raw value (what the
// comparison reads), PATH.bmp the same for the eye.
#define ALLEGRO_NO_MAGIC_MAIN
#include <allegro.h>

#include <stdio.h>

#include "host.h"

void WritePicture(BITMAP *bitmap, int yOffset, const char *path) {
    char name[512];
    snprintf(name, sizeof name, "%s.pix", path);
    FILE *file = fopen(name, "wb");
    if (!file) Fail("cannot write %s", name);
    fprintf(file, "SOLIDARPIX %d %d %d %d\n", bitmap->w, bitmap->h, bitmap_color_depth(bitmap), yOffset);
    for (int y = 0; y < bitmap->h; ++y) {
        for (int x = 0; x < bitmap->w; ++x) {
            uint32_t value = (uint32_t)getpixel(bitmap, x, y);
            unsigned char bytes[4] = {value & 255, (value >> 8) & 255, (value >> 16) & 255, value >> 24};
            fwrite(bytes, 1, 4, file);
        }
    }
    if (fclose(file) != 0) Fail("cannot write %s", name);
    snprintf(name, sizeof name, "%s.bmp", path);
    if (save_bitmap(name, bitmap, NULL) != 0) Fail("cannot write %s", name);
}

bool SamePicture(BITMAP *a, BITMAP *b) {
    if (!a || !b) return a == b;
    if (a->w != b->w || a->h != b->h || bitmap_color_depth(a) != bitmap_color_depth(b)) return false;
    for (int y = 0; y < a->h; ++y)
        for (int x = 0; x < a->w; ++x)
            if (getpixel(a, x, y) != getpixel(b, x, y)) return false;
    return true;
}
