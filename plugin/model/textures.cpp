#include <allegro.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "model/model_build.h"
#include "model/texture_image.h"

namespace solidar {

namespace {

// Allegro's UTF-8 functions step over a sequence by its lead byte alone (reading past the
// terminator of a cut sequence) and loop for ever on lead bytes above 0xF4, so a name from
// a file reaches them only when it is well-formed.
bool SafeForAllegro(const char *text) {
    if (get_uformat() != U_UTF8) return true;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p != 0;) {
        unsigned char lead = *p++;
        int continuation = lead < 0x80 ? 0 : lead < 0xC0 ? -1 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : lead < 0xF5 ? 3 : -1;
        if (continuation < 0) return false;
        for (; continuation > 0; --continuation, ++p)
            if ((*p & 0xC0) != 0x80) return false;
    }
    return true;
}

int NextPowerOfTwo(int n) {
    int p = 1;
    while (p < n) p <<= 1;
    return p;
}

// Allegro's textured polygons need power-of-two sides and read past other textures
// (or crash): stretch such a texture once, so texel coordinates scale to the new size.
BITMAP *WithPowerOfTwoSides(BITMAP *texture) {
    if (!texture) return nullptr;
    const int w = NextPowerOfTwo(texture->w);
    const int h = NextPowerOfTwo(texture->h);
    if (w == texture->w && h == texture->h) return texture;
    BITMAP *stretched = create_bitmap_ex(bitmap_color_depth(texture), w, h);
    if (stretched) stretch_blit(texture, stretched, 0, 0, texture->w, texture->h, 0, 0, w, h);
    destroy_bitmap(texture);
    return stretched;
}

}  // namespace

BITMAP *LoadModelTexture(const char *modelPath, const char *storedName, bool fileNameOnly,
                         TextureDescription &texture) {
    texture.path.clear();
    texture.refusal.clear();
    if (!SafeForAllegro(storedName) || !SafeForAllegro(modelPath)) {
        texture.refusal = "the name is not valid UTF-8";
        return nullptr;
    }
    std::vector<char> name(storedName, storedName + std::strlen(storedName) + 1);
    std::replace(name.begin(), name.end(), '\\', '/');  // names written on Windows
    const char *fileName = fileNameOnly ? get_filename(name.data()) : name.data();
    // Room for the model's folder and the whole name: nothing is cut.
    const size_t size = std::strlen(modelPath) + name.size() + 1;
    std::vector<char> full(size, 0);
    replace_filename(full.data(), modelPath, fileName, int(size));
    texture.path = full.data();
    BITMAP *bitmap = WithPowerOfTwoSides(LoadTextureImage(full.data(), texture.refusal));
    if (!bitmap && texture.refusal.empty()) texture.refusal = "not enough memory for its power-of-two sides";
    return bitmap;
}

}  // namespace solidar
