// Texture images named by model files. Allegro's image readers trust the size and colour
// map an image's header declares, and loadpng leaks its bitmap on damaged data, so every
// image is checked here first: a regular file, a format whose header is read here, a
// declared size of at most MaxTextureSide on each side and, for PNG, image data that
// libpng decodes. JPEG files are decoded here with libjpeg (jpgalleg is not safe on
// damaged files).
#pragma once

#include <string>

struct BITMAP;

namespace solidar {

// 4096 is plenty for a character texture: a 4096 x 4096 texture alone takes 64 MB.
constexpr int MaxTextureSide = 4096;

// The image at path as a bitmap of the current colour depth (Allegro's load_bitmap, or
// libjpeg for JPEG), or null with refusal saying why (also when it cannot be read).
BITMAP *LoadTextureImage(const char *path, std::string &refusal);

}  // namespace solidar
