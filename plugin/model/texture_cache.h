// Textures shared by every model of the game: one bitmap per image file and colour depth,
// however many materials and models name it, destroyed with its last user.
#pragma once

#include <cstdint>
#include <string>

struct BITMAP;

namespace solidar {

// What a texture not yet held would add, told before it is read: false refuses the load.
// bytes is the size of the bitmap it would become.
using TextureAdmission = bool (*)(void *context, int64_t bytes);

enum class TextureResult { Loaded, Refused, NotAdmitted };

// The texture at path, shared with every user of the same file, or loaded (stretched to
// power-of-two sides) when nobody holds it; admit is asked first. Each Loaded result is
// one use, given back with ReleaseTexture. refusal says why on Refused.
TextureResult AcquireTexture(const char *path, TextureAdmission admit, void *context, BITMAP *&bitmap,
                             std::string &refusal);
// One use less; the last one destroys the bitmap, as it does a bitmap the cache never held.
// Null is ignored.
void ReleaseTexture(BITMAP *bitmap);

// The memory of a texture bitmap's pixels.
int64_t TextureBytes(const BITMAP *bitmap);
// Of every texture held.
int64_t CachedTextureBytes();

}  // namespace solidar
