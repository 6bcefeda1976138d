// Texture images named by model files. Allegro's image readers trust the size and colour
// map an image's header declares, and loadpng leaks its bitmap on damaged data, so every
// image is checked here first: a regular file, a format whose header is read here, a
// declared size of at most MaxTextureSide on each side and, for PNG, image data that
// libpng decodes. JPEG files are decoded here with libjpeg (jpgalleg is not safe on
// damaged files).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct BITMAP;

namespace solidar {

// 4096 is plenty for a character texture: a 4096 x 4096 texture alone takes 64 MB.
constexpr int MaxTextureSide = 4096;

// The image at path as a bitmap of the current colour depth (Allegro's load_bitmap, or
// libjpeg for JPEG), or null with refusal saying why (also when it cannot be read).
BITMAP *LoadTextureImage(const char *path, std::string &refusal);

// The sides the image at path declares, when its header can be read and they are within
// MaxTextureSide; false otherwise (LoadTextureImage then says why).
bool DeclaredTextureSize(const char *path, int &width, int &height);

enum class ImageFormat { Unknown, Bmp, Lbm, Pcx, Tga, Png, Jpg };

// The format load_bitmap would read the file as: told by the text after the last '.'.
ImageFormat ImageFormatOf(const char *path);

// The same checks with sides of at most maxSide, for tools that scale larger images down.
BITMAP *LoadCheckedImage(const char *path, ImageFormat format, int maxSide, std::string &refusal);

// A PNG or JPEG image held in memory (a JPEG told by its first bytes), checked the same way.
BITMAP *LoadCheckedImage(const uint8_t *bytes, size_t size, int maxSide, std::string &refusal);

}  // namespace solidar
