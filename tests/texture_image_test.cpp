// Texture images are checked before Allegro's readers see them: headers that lie about
// the size, damaged PNG data, files that are not regular files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "model/texture_image.h"
#include "support/model_fixtures.h"

using namespace solidar;
using namespace model_fixtures;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadBytes(const std::string &path) {
    Bytes bytes;
    if (std::FILE *f = std::fopen(path.c_str(), "rb")) {
        int c;
        while ((c = std::fgetc(f)) != EOF) bytes.push_back(uint8_t(c));
        std::fclose(f);
    }
    return bytes;
}

// An image of w x h in the format of name's extension, written by Allegro, with noise so
// that a compressed format cannot hold it in a few bytes.
Bytes SavedImage(const TempDir &dir, const std::string &name, int w, int h) {
    InitAllegroForTextures();
    BITMAP *bitmap = create_bitmap_ex(32, w, h);
    unsigned state = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            state = state * 1664525u + 1013904223u;
            putpixel(bitmap, x, y, int(state >> 8) & 0xFFFFFF);
        }
    save_bitmap(dir.File(name).c_str(), bitmap, nullptr);
    destroy_bitmap(bitmap);
    return ReadBytes(dir.File(name));
}

void PutLittle16(Bytes &b, size_t at, uint32_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
void PutLittle32(Bytes &b, size_t at, uint32_t v) {
    PutLittle16(b, at, v);
    PutLittle16(b, at + 2, v >> 16);
}
void PutBig16(Bytes &b, size_t at, uint32_t v) {
    b[at] = uint8_t(v >> 8);
    b[at + 1] = uint8_t(v);
}
void PutBig32(Bytes &b, size_t at, uint32_t v) {
    PutBig16(b, at, v >> 16);
    PutBig16(b, at + 2, v);
}

// Offset of the first frame header of a JPEG file (its marker's first byte).
size_t JpegFrame(const Bytes &b) {
    for (size_t i = 2; i + 1 < b.size(); ++i)
        if (b[i] == 0xFF && b[i + 1] == 0xC0) return i;
    return 0;
}

// A 4 x 2 run-length TGA: a run of four pixels, then four raw pixels.
Bytes RunLengthTga() {
    Bytes b(18, 0);
    b[2] = 10;
    PutLittle16(b, 12, 4);
    PutLittle16(b, 14, 2);
    b[16] = 24;
    // One byte at a time: GCC 12 warns wrongly about inserting a list at the end.
    for (int v : {0x83, 10, 20, 30, 0x03}) b.push_back(uint8_t(v));
    for (int i = 0; i < 4; ++i)
        for (int v : {40 * i, 90, 200}) b.push_back(uint8_t(v));
    return b;
}

std::string Declares(int64_t w, int64_t h) {
    return "declares " + std::to_string(w) + "x" + std::to_string(h) + "; textures are limited to 4096 on a side";
}

TEST(TextureImage, EveryFormatLoadsAtItsSize) {
    TempDir dir;
    for (const char *name : {"a.bmp", "a.pcx", "a.tga", "a.png", "a.jpg", "upper.PNG"}) {
        SavedImage(dir, name, 24, 10);
        std::string refusal;
        BITMAP *bitmap = LoadTextureImage(dir.File(name).c_str(), refusal);
        ASSERT_NE(bitmap, nullptr) << name << ": " << refusal;
        EXPECT_EQ(bitmap->w, 24) << name;
        EXPECT_EQ(bitmap->h, 10) << name;
        EXPECT_EQ(refusal, "") << name;
        destroy_bitmap(bitmap);
    }
    const std::pair<const char *, Bytes> written[] = {{"a.lbm", solidar_authoring::WriteIlbm(16, 2)},
                                                      {"rle.tga", RunLengthTga()}};
    for (const auto &[name, bytes] : written) {
        std::string refusal;
        BITMAP *bitmap = LoadTextureImage(dir.Write(name, bytes).c_str(), refusal);
        ASSERT_NE(bitmap, nullptr) << name << ": " << refusal;
        EXPECT_EQ(bitmap->h, 2) << name;
        destroy_bitmap(bitmap);
    }
}

TEST(TextureImage, SidesUpTo4096AreAccepted) {
    TempDir dir;
    SavedImage(dir, "wide.bmp", 4096, 1);
    SavedImage(dir, "wider.bmp", 4097, 1);
    std::string refusal;
    BITMAP *wide = LoadTextureImage(dir.File("wide.bmp").c_str(), refusal);
    ASSERT_NE(wide, nullptr) << refusal;
    destroy_bitmap(wide);
    EXPECT_EQ(LoadTextureImage(dir.File("wider.bmp").c_str(), refusal), nullptr);
    EXPECT_EQ(refusal, Declares(4097, 1));
}

// Headers that lie about the size, palettes longer than Allegro's 256 entries, offsets
// past the end of the file (Allegro steps to them byte by byte), pixels cut short (Allegro
// would leave old memory in the texture), and run-length compression, whose decoders in
// Allegro write past their memory.
TEST(TextureImage, HeadersThatLieAreRefused) {
    TempDir dir;
    const Bytes bmp = SavedImage(dir, "s.bmp", 16, 16), pcx = SavedImage(dir, "s.pcx", 16, 16),
                tga = SavedImage(dir, "s.tga", 16, 16), png = SavedImage(dir, "s.png", 16, 16),
                jpg = SavedImage(dir, "s.jpg", 16, 16);
    const struct {
        const char *name;
        Bytes base;
        std::function<void(Bytes &)> lie;
        std::string refusal;
    } cases[] = {
        {"huge.bmp", bmp, [](Bytes &b) { PutLittle32(b, 18, 20000), PutLittle32(b, 22, 20000); }, Declares(20000, 20000)},
        {"top-down.bmp", bmp, [](Bytes &b) { PutLittle32(b, 22, 0x80000000u); }, Declares(16, 2147483648)},
        {"empty.bmp", bmp, [](Bytes &b) { PutLittle32(b, 18, 0); }, Declares(0, 16)},
        {"huge.pcx", pcx, [](Bytes &b) { PutLittle16(b, 8, 65534), PutLittle16(b, 10, 65534); }, Declares(65535, 65535)},
        {"backwards.pcx", pcx, [](Bytes &b) { PutLittle16(b, 4, 20); }, Declares(-4, 16)},
        {"huge.tga", tga, [](Bytes &b) { PutLittle16(b, 12, 65535), PutLittle16(b, 14, 65535); }, Declares(65535, 65535)},
        {"huge.png", png, [](Bytes &b) { PutBig32(b, 16, 20000), PutBig32(b, 20, 20000), b.resize(200); },
         Declares(20000, 20000)},
        {"huge.jpg", jpg, [](Bytes &b) { PutBig16(b, JpegFrame(b) + 5, 20000), PutBig16(b, JpegFrame(b) + 7, 20000); },
         Declares(20000, 20000)},
        {"huge.lbm", solidar_authoring::WriteIlbm(16, 2), [](Bytes &b) { PutBig16(b, 20, 5000), PutBig16(b, 22, 5000); }, Declares(5000, 5000)},
        {"second.lbm", solidar_authoring::WriteIlbm(16, 2, 5000, 16), [](Bytes &) {}, Declares(5000, 16)},
        {"short.png", png, [](Bytes &b) { b.resize(20); }, "damaged image header"},
        {"no-frame.jpg", jpg, [](Bytes &b) { b[JpegFrame(b) + 1] = 0xDA; }, "damaged image header"},
        {"not-a.bmp", png, [](Bytes &) {}, "damaged image header"},
        {"cut.png", SavedImage(dir, "n.png", 64, 64), [](Bytes &b) { b.resize(b.size() / 2); }, "damaged PNG image data"},
        {"flipped.png", SavedImage(dir, "n.png", 64, 64), [](Bytes &b) { b[b.size() / 2] ^= 0x55; }, "damaged PNG image data"},
        {"cut.jpg", SavedImage(dir, "n.jpg", 64, 64), [](Bytes &b) { b.resize(b.size() / 2); }, "damaged JPEG image data"},
        {"flipped.jpg", SavedImage(dir, "n.jpg", 64, 64), [](Bytes &b) { b[b.size() / 2] ^= 0x55; }, "damaged JPEG image data"},
        {"palette.tga", tga, [](Bytes &b) { b[1] = 1, PutLittle16(b, 5, 300); }, "damaged image header"},
        {"palette.lbm", solidar_authoring::WriteIlbm(16, 2), [](Bytes &b) { PutBig32(b, 44, 800); }, "damaged image header"},
        {"cut.bmp", bmp, [](Bytes &b) { b.pop_back(); }, "the image data is cut short"},
        {"cut.tga", tga, [](Bytes &b) { b.resize(b.size() - 3); }, "the image data is cut short"},
        {"cut.lbm", solidar_authoring::WriteIlbm(16, 2), [](Bytes &b) { PutBig32(b, 820, 31), b.resize(816 + 8 + 31); },
         "the image data is cut short"},
        {"no-bits.bmp", bmp, [](Bytes &b) { b[28] = 0; }, "damaged image header"},
        {"far.bmp", bmp, [](Bytes &b) { PutLittle32(b, 10, 0x7F000036); }, "damaged image header"},
        {"long-chunk.lbm", solidar_authoring::WriteIlbm(16, 2), [](Bytes &b) { PutBig32(b, 820, 0x40000000); },
         "damaged image header"},
        {"no-body.lbm", solidar_authoring::WriteIlbm(16, 2), [](Bytes &b) { b.resize(816); }, "damaged image header"},
        {"rle8.bmp", bmp, [](Bytes &b) { b[30] = 1; }, "run-length compressed BMP and LBM images are not read"},
        {"upside.bmp", bmp, [](Bytes &b) { PutLittle32(b, 22, uint32_t(-16)); }, "top-down BMP images are not read"},
        {"rle.tga", tga, [](Bytes &b) { b[2] = 10; }, "damaged image header"},  // runs that do not fit
        {"crossing.tga", RunLengthTga(), [](Bytes &b) { b[18] = 0x84; }, "damaged image header"},
        {"rle.lbm", solidar_authoring::WriteIlbm(16, 2), [](Bytes &b) { b[30] = 1; },
         "run-length compressed BMP and LBM images are not read"},
        {"narrow.lbm", solidar_authoring::WriteIlbm(8, 2), [](Bytes &) {}, "LBM images must be a multiple of 16 pixels wide"},
    };
    for (const auto &c : cases) {
        Bytes bytes = c.base;
        c.lie(bytes);
        std::string refusal;
        EXPECT_EQ(LoadTextureImage(dir.Write(c.name, bytes).c_str(), refusal), nullptr) << c.name;
        EXPECT_EQ(refusal, c.refusal) << c.name;
    }
}

// Every byte of a small image of every format set to values a damaged file holds: the
// image is read or refused, and nothing is written out of bounds or leaked (the
// sanitizers and the allocator's own checks watch). Before the checks, such damage made
// Allegro's BMP, TGA and LBM readers and jpgalleg write outside their memory and loadpng
// and jpgalleg leak.
TEST(TextureImage, DamageAnywhereIsReadOrRefusedSafely) {
    TempDir dir;
    InitAllegroForTextures();
    std::vector<std::pair<std::string, Bytes>> images;
    for (const char *name : {"a.bmp", "a.pcx", "a.tga", "a.png", "a.jpg"}) images.push_back({name, SavedImage(dir, name, 8, 6)});
    set_color_depth(8);  // paletted files
    BITMAP *paletted = create_bitmap(8, 6);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) putpixel(paletted, x, y, (x * 7 + y * 3) & 255);
    PALETTE palette;
    for (int i = 0; i < 256; ++i) palette[i] = RGB{uint8_t(i / 4), uint8_t(63 - i / 4), uint8_t(i % 64), 0};
    for (const char *name : {"p.bmp", "p.pcx", "p.tga"}) {
        save_bitmap(dir.File(name).c_str(), paletted, palette);
        images.push_back({name, ReadBytes(dir.File(name))});
    }
    destroy_bitmap(paletted);
    set_color_depth(32);
    images.push_back({"a.lbm", solidar_authoring::WriteIlbm(16, 6)});
    images.push_back({"r.tga", RunLengthTga()});
    int loaded = 0, refused = 0;
    for (const auto &[name, bytes] : images) {
        ASSERT_FALSE(bytes.empty()) << name;
        for (size_t at = 0; at < bytes.size(); ++at) {
            // Headers and pixels: the colour maps between them hold only colours.
            if (at >= 160 && at + 96 < bytes.size()) continue;
            for (uint8_t value : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
                Bytes damaged = bytes;
                damaged[at] = value;
                std::string refusal;
                BITMAP *bitmap = LoadTextureImage(dir.Write("damaged" + name.substr(1), damaged).c_str(), refusal);
                if (bitmap) {
                    ++loaded;
                    destroy_bitmap(bitmap);
                } else {
                    ++refused;
                }
            }
        }
    }
    EXPECT_GT(loaded, 0);
    EXPECT_GT(refused, 0);
}

// Small paletted images of 4 x 2 pixels as their formats store them: rows of indices and a
// colour map of the given number of entries (entry i is grey 10 i).
Bytes PalettedBmp(int bits, int entries, std::vector<int> indices) {
    Bytes b(54 + 4 * entries, 0);
    b[0] = 'B', b[1] = 'M';
    PutLittle32(b, 10, uint32_t(b.size()));
    PutLittle32(b, 14, 40);
    PutLittle32(b, 18, 4);
    PutLittle32(b, 22, 2);
    PutLittle16(b, 26, 1);
    PutLittle16(b, 28, uint32_t(bits));
    for (int i = 0; i < entries; ++i) b[54 + 4 * i] = b[55 + 4 * i] = b[56 + 4 * i] = uint8_t(10 * i);
    for (int y = 0; y < 2; ++y) {
        uint32_t row = 0;  // a row of four indices fits 32 bits at every depth
        for (int x = 0; x < 4; ++x) row |= uint32_t(indices[size_t(4 * y + x)]) << (32 - bits * (x + 1));
        for (int k = 3; k >= 0; --k) b.push_back(uint8_t(row >> (8 * k)));
    }
    return b;
}

// Type 1 (uncompressed) or 9 (run-length: one raw packet a row) with 24-bit map entries.
Bytes PalettedTga(int type, int entries, std::vector<int> indices, int entryBits = 24) {
    Bytes b(18, 0);
    b[1] = 1, b[2] = uint8_t(type);
    PutLittle16(b, 5, uint32_t(entries));
    b[7] = uint8_t(entryBits);
    PutLittle16(b, 12, 4);
    PutLittle16(b, 14, 2);
    b[16] = 8;
    for (int i = 0; i < entries * ((entryBits + 7) / 8); ++i) b.push_back(uint8_t(10 * (i / 3)));
    for (int y = 0; y < 2; ++y) {
        if (type == 9) b.push_back(0x03);
        for (int x = 0; x < 4; ++x) b.push_back(uint8_t(indices[size_t(4 * y + x)]));
    }
    return b;
}

// 8 bits a plane, one plane: row 0 raw, row 1 a run of one index; then the 256-colour map
// when withMap.
Bytes PalettedPcx(std::vector<int> indices, bool withMap, int bytesPerLine = 4) {
    Bytes b(128, 0);
    b[0] = 10, b[1] = 5, b[2] = 1, b[3] = 8;
    PutLittle16(b, 8, 3);
    PutLittle16(b, 10, 1);
    b[65] = 1;
    PutLittle16(b, 66, uint32_t(bytesPerLine));
    for (int x = 0; x < bytesPerLine; ++x) b.push_back(uint8_t(indices[size_t(x % 4)]));
    b.push_back(uint8_t(0xC0 | bytesPerLine));
    b.push_back(uint8_t(indices[4]));
    if (withMap) {
        b.push_back(12);
        for (int i = 0; i < 768; ++i) b.push_back(uint8_t(10 * (i / 3)));
    }
    return b;
}

// Allegro fills a paletted image's colours only as far as its colour map goes, and reads
// PCX data as long as there is any: whatever memory held would show in the texture.
TEST(TextureImage, EveryPixelComesFromTheFile) {
    TempDir dir;
    InitAllegroForTextures();
    const std::vector<int> low = {0, 1, 1, 0, 1, 1, 1, 1}, third = {0, 1, 2, 1, 2, 2, 2, 2};
    const std::vector<int> past = {0, 1, 5, 1, 1, 1, 1, 1}, pcxHigh = {0, 1, 20, 3, 2, 2, 2, 2};
    const struct {
        const char *name;
        Bytes bytes;
        const char *refusal;  // null = loads
    } cases[] = {
        {"two.bmp", PalettedBmp(8, 2, low), nullptr},
        {"one-bit.bmp", PalettedBmp(1, 2, low), nullptr},
        {"four-bit.bmp", PalettedBmp(4, 3, third), nullptr},
        {"past.bmp", PalettedBmp(8, 2, past), "colour indices past the end of its palette"},
        {"past-four-bit.bmp", PalettedBmp(4, 2, third), "colour indices past the end of its palette"},
        {"no-map.bmp", PalettedBmp(8, 0, low), "colour indices past the end of its palette"},
        {"two.tga", PalettedTga(1, 2, low), nullptr},
        {"past.tga", PalettedTga(1, 2, past), "colour indices past the end of its palette"},
        {"runs.tga", PalettedTga(9, 3, third), nullptr},
        {"past-runs.tga", PalettedTga(9, 2, third), "colour indices past the end of its palette"},
        {"entries15.tga", PalettedTga(1, 2, low, 15), "damaged image header"},
        {"mapped.pcx", PalettedPcx(pcxHigh, true), nullptr},
        {"sixteen.pcx", PalettedPcx(third, false), nullptr},  // the header's 16 colours serve
        {"past.pcx", PalettedPcx(pcxHigh, false), "colour indices past the end of its palette"},
        // Allegro asks for a bitmap of some four billion rows where its long has 64 bits.
        {"top-down.bmp", [&] { Bytes b = PalettedBmp(8, 2, low); PutLittle32(b, 22, uint32_t(-2)); return b; }(),
         sizeof(long) > 4 ? "top-down BMP images are not read" : nullptr},
        // OS/2 sides are unsigned: 65 520 rows, not 16 stored top-down.
        {"os2.bmp", [] { Bytes b = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 26, 0, 0, 0, 12, 0, 0, 0, 2, 0, 0xF0, 0xFF, 1, 0, 24, 0};
                         b.resize(26 + 8 * 16, 0x40);
                         return b; }(),
         "declares 2x65520; textures are limited to 4096 on a side"},
        {"narrow.pcx", PalettedPcx(third, true, 2), "rows of fewer bytes than the image is wide"},
    };
    for (const auto &c : cases) {
        std::string refusal;
        BITMAP *bitmap = LoadTextureImage(dir.Write(c.name, c.bytes).c_str(), refusal);
        EXPECT_EQ(bitmap != nullptr, c.refusal == nullptr) << c.name << ": " << refusal;
        if (c.refusal) {
            EXPECT_EQ(refusal, c.refusal) << c.name;
        }
        if (bitmap) destroy_bitmap(bitmap);
    }
    // Cut anywhere in its data, a PCX image is refused.
    const Bytes whole = PalettedPcx(third, false);
    for (size_t size = 129; size < whole.size(); ++size) {
        std::string refusal;
        EXPECT_EQ(LoadTextureImage(dir.Write("cut.pcx", Bytes(whole.begin(), whole.begin() + long(size))).c_str(), refusal),
                  nullptr)
            << size;
        EXPECT_EQ(refusal, "the image data is cut short") << size;
    }
}

TEST(TextureImage, OnlyRegularFilesOfKnownFormatsAreOpened) {
    TempDir dir;
    std::filesystem::create_directories(dir.File("folder.bmp"));
    ASSERT_EQ(mkfifo(dir.File("pipe.png").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", dir.File("zero.tga"));
    SavedImage(dir, "a.bmp", 4, 4);
    std::filesystem::copy_file(dir.File("a.bmp"), dir.File("a.gif"));
    const struct {
        const char *name;
        const char *refusal;
    } cases[] = {
        {"folder.bmp", "cannot be opened as a regular file"},
        {"pipe.png", "cannot be opened as a regular file"},
        {"zero.tga", "cannot be opened as a regular file"},
        {"missing.pcx", "cannot be opened as a regular file"},
        {"a.gif", "not an image format Solidar reads (bmp, lbm, pcx, tga, png, jpg)"},
        {"noextension", "not an image format Solidar reads (bmp, lbm, pcx, tga, png, jpg)"},
    };
    for (const auto &c : cases) {
        std::string refusal;
        EXPECT_EQ(LoadTextureImage(dir.File(c.name).c_str(), refusal), nullptr) << c.name;
        EXPECT_EQ(refusal, c.refusal) << c.name;
    }
}

}  // namespace
