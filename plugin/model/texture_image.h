// Texture images named by model files. Allegro's image readers trust the size an image's
// header declares (and loadpng leaks its bitmap on a damaged file), so every image is
// checked here first: a regular file, a format whose header is read here, a declared size
// of at most MaxTextureSide on each side and, for PNG, image data that decodes.
#pragma once

#include <string>

struct BITMAP;

namespace solidar {

// 4096 is plenty for a character texture: a 4096 x 4096 texture alone takes 64 MB.
constexpr int MaxTextureSide = 4096;

// The image at path loaded with Allegro's load_bitmap in the current colour depth, or
// null with refusal saying why (also when Allegro cannot read it).
BITMAP *LoadTextureImage(const char *path, std::string &refusal);

}  // namespace solidar
