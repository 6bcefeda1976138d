#include "model/texture_cache.h"

#include <allegro.h>

#include <string>
#include <utility>
#include <vector>

#include "formats/regular_file.h"
#include "model/texture_image.h"

namespace solidar {

namespace {

// A file is the same file while its identity, size and time of change stay; a bitmap
// loads in the colour depth Allegro is set to.
struct TextureKey {
    FileIdentity file;
    int depth;
    std::string path;  // only where the file system numbers no files
    bool operator==(const TextureKey &o) const { return file == o.file && depth == o.depth && path == o.path; }
};

struct CachedTexture {
    TextureKey key;
    BITMAP *bitmap;
    int32_t uses;
    int64_t bytes;
};

std::vector<CachedTexture> cache;
int64_t cachedBytes = 0;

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

int64_t BitmapBytes(int w, int h, int depth) { return int64_t(w) * h * ((depth + 7) / 8); }

}  // namespace

int64_t TextureBytes(const BITMAP *bitmap) {
    return bitmap ? BitmapBytes(bitmap->w, bitmap->h, bitmap_color_depth(const_cast<BITMAP *>(bitmap))) : 0;
}

int64_t CachedTextureBytes() { return cachedBytes; }

TextureResult AcquireTexture(const char *path, TextureAdmission admit, void *context, BITMAP *&bitmap,
                             std::string &refusal) {
    bitmap = nullptr;
    refusal.clear();
    FileIdentity file;
    if (!RegularFileIdentity(path, file)) {
        refusal = "cannot be opened as a regular file";
        return TextureResult::Refused;
    }
    TextureKey key{file, get_color_depth(), file.file == 0 ? std::string(path) : std::string()};
    for (CachedTexture &entry : cache)
        if (entry.key == key) {
            ++entry.uses;
            bitmap = entry.bitmap;
            return TextureResult::Loaded;
        }
    int width = 0, height = 0;
    if (DeclaredTextureSize(path, width, height) &&
        !admit(context, BitmapBytes(NextPowerOfTwo(width), NextPowerOfTwo(height), key.depth)))
        return TextureResult::NotAdmitted;
    cache.reserve(cache.size() + 1);  // a shortage here leaves no bitmap behind
    BITMAP *loaded = WithPowerOfTwoSides(LoadTextureImage(path, refusal));
    if (!loaded) {
        if (refusal.empty()) refusal = "not enough memory for its power-of-two sides";
        return TextureResult::Refused;
    }
    cache.push_back(CachedTexture{std::move(key), loaded, 1, TextureBytes(loaded)});
    cachedBytes += cache.back().bytes;
    bitmap = loaded;
    return TextureResult::Loaded;
}

void ReleaseTexture(BITMAP *bitmap) {
    if (!bitmap) return;
    for (size_t n = 0; n < cache.size(); ++n) {
        if (cache[n].bitmap != bitmap) continue;
        if (--cache[n].uses == 0) {
            cachedBytes -= cache[n].bytes;
            destroy_bitmap(bitmap);
            cache.erase(cache.begin() + long(n));
        }
        return;
    }
    destroy_bitmap(bitmap);  // made for one model alone, never shared
}

}  // namespace solidar
