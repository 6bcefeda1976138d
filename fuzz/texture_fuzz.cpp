// Texture images of every format the plugin reads, as a model's material names them: read
// or refused, and every pixel of one read taken from the file (run the replay build under
// valgrind to see a pixel that is not: each pixel decides a branch here).
//
// Input: a control byte, then the file. Control byte: the format (bmp, lbm, pcx, tga, png,
// jpg) in bits 0-2, modulo 6; bit 3 16-bit (else 32-bit).
#include "fuzz_support.h"
#include "model/texture_image.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz_support::Init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const char *const names[] = {"texture.bmp", "texture.lbm", "texture.pcx",
                                        "texture.tga", "texture.png", "texture.jpg"};
    if (size < 1) return 0;
    set_color_depth(data[0] & 8 ? 16 : 32);
    const std::string path = fuzz_support::WriteInput(names[(data[0] & 7) % 6], data + 1, size - 1);
    std::string refusal;
    BITMAP *texture = solidar::LoadTextureImage(path.c_str(), refusal);
    if (!texture) return 0;
    int colours = 0;
    for (int y = 0; y < texture->h; ++y)
        for (int x = 0; x < texture->w; ++x)
            if (getpixel(texture, x, y) != 0) ++colours;
    destroy_bitmap(texture);
    return colours < 0;
}
