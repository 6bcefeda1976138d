#include "model/texture_image.h"

#include <allegro.h>
#include <loadpng.h>
#include <png.h>

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>  // after <cstdio>: it uses FILE and size_t without declaring them

#include "formats/regular_file.h"
#include "model/names.h"

namespace solidar {

namespace {

// Far more segments, fill bytes and chunks than any image writer puts before the picture:
// a header walk ends within them, however long the file.
constexpr int MaxHeaderSteps = 4096;

bool ReadAt(std::FILE *file, long offset, uint8_t *out, size_t n) {
    return std::fseek(file, offset, SEEK_SET) == 0 && std::fread(out, 1, n, file) == n;
}

long SizeOf(std::FILE *file) { return std::fseek(file, 0, SEEK_END) == 0 ? std::ftell(file) : -1; }

uint32_t Little16(const uint8_t *p) { return p[0] | uint32_t(p[1]) << 8; }
uint32_t Little32(const uint8_t *p) { return Little16(p) | Little16(p + 2) << 16; }
uint32_t Big16(const uint8_t *p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t Big32(const uint8_t *p) { return Big16(p) << 16 | Big16(p + 2); }

// What a header declares; the readers below give false for a header that is cut short
// or not of its format. Allegro's decoders of run-length compressed BMP and LBM data write
// outside their memory when the runs do not fit it, so such images are not read; TGA runs
// are checked instead.
// (Valgrind shows what Allegro's readers do outside their memory; AddressSanitizer does
// not see into the library.)
struct DeclaredSize {
    int64_t width = 0, height = 0;
    bool runLength = false;
    // Allegro's 64-bit builds read a BMP's height as 32 unsigned bits in a 64-bit long, so a
    // top-down image (negative height) asks them for some 4 thousand million rows.
    bool topDown = false;
    // Where the pixels of an uncompressed image end (0 = not known): a file cut shorter
    // leaves pixels that Allegro never writes, whatever memory held before.
    uint64_t dataEnd = 0;
    // A paletted image: Allegro fills its palette only as far as the file's colour map
    // goes, and a pixel naming an entry past it takes whatever memory held there. Rows of
    // indexBits-bit indices, rowBytes apart from dataStart; 0 = not paletted, or checked
    // where it is read.
    int indexBits = 0;
    uint64_t dataStart = 0;
    uint64_t rowBytes = 0;
    int64_t paletteEntries = 0;
};

bool Fits(int64_t side, int maxSide) { return side >= 1 && side <= maxSide; }

bool BmpSize(std::FILE *file, int maxSide, DeclaredSize &size) {
    uint8_t h[34];
    if (!ReadAt(file, 0, h, 26) || h[0] != 'B' || h[1] != 'M') return false;
    uint32_t bits;
    const bool os2 = Little32(h + 14) == 12;
    if (os2) {  // OS/2 header: 16-bit sides, never compressed
        // Allegro reads these sides unsigned: a "negative" one is a side of over 32 767.
        size.width = Little16(h + 18);
        size.height = Little16(h + 20);
        bits = Little16(h + 24);
    } else {
        if (!ReadAt(file, 0, h, sizeof h)) return false;
        size.width = int32_t(Little32(h + 18));
        size.height = int32_t(Little32(h + 22));
        bits = Little16(h + 28);
        const uint32_t compression = Little32(h + 30);
        size.runLength = compression == 1 || compression == 2;  // RLE8, RLE4
    }
    if (size.height < 0) {  // stored top-down
        size.height = -size.height;
        size.topDown = true;
    }
    // Allegro reads only these depths; of any other it would leave the bitmap as it found
    // its memory.
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
    if (!size.runLength && Fits(size.width, maxSide) && Fits(size.height, maxSide)) {  // rows padded to 32 bits
        size.rowBytes = uint64_t(size.width * bits + 31) / 32 * 4;
        size.dataStart = Little32(h + 10);
        size.dataEnd = size.dataStart + size.rowBytes * uint64_t(size.height);
    }
    if (bits <= 8) {
        // Allegro reads the colour map from the end of the header to the pixels, an entry
        // of 4 bytes (3 in an OS/2 file) at a time, the last one possibly short of its pad.
        const int64_t mapBytes = int64_t(Little32(h + 10)) - (os2 ? 26 : 54);
        for (int64_t at = 0; at + 3 <= mapBytes && size.paletteEntries < 256; ++size.paletteEntries)
            at += at + 3 < mapBytes && !os2 ? 4 : 3;
        size.indexBits = int(bits);
    }
    // Allegro steps to the pixels byte by byte: an offset past the end would take it
    // billions of steps.
    return Little32(h + 10) <= uint64_t(SizeOf(file));
}

bool PcxSize(std::FILE *file, DeclaredSize &size) {
    uint8_t h[12];
    if (!ReadAt(file, 0, h, sizeof h) || h[0] != 10) return false;
    size.width = int64_t(Little16(h + 8)) - Little16(h + 4) + 1;
    size.height = int64_t(Little16(h + 10)) - Little16(h + 6) + 1;
    return true;
}

enum class PcxData { Whole, CutShort, NarrowRows, PastPalette };

// Walks the run-length data of a PCX image as Allegro's reader does, row by row (a run
// ends with its row), and finds what it would leave unwritten: rows of fewer bytes than
// the image is wide, data that ends before the last row (the reader would take the end of
// the file for data), or, in an 8-bit image without the 256-colour map that may follow the
// data, indices past the 16 colours of the header.
PcxData PcxDataFits(std::FILE *file, int64_t width, int64_t height) {
    uint8_t h[128];
    if (!ReadAt(file, 0, h, sizeof h)) return PcxData::CutShort;
    const int planes = h[65];
    const int64_t bytesPerLine = Little16(h + 66);
    if (h[3] != 8 || (planes != 1 && planes != 3)) return PcxData::Whole;  // Allegro refuses it
    if (bytesPerLine < width) return PcxData::NarrowRows;
    int maxIndex = 0;
    for (int64_t y = 0; y < height; ++y) {
        for (int64_t x = 0; x < bytesPerLine * planes;) {
            int c = std::fgetc(file), count = 1;
            if (c == EOF) return PcxData::CutShort;
            if ((c & 0xC0) == 0xC0) {
                count = c & 0x3F;
                if ((c = std::fgetc(file)) == EOF) return PcxData::CutShort;
            }
            if (planes == 1 && count > 0 && x < width) maxIndex = std::max(maxIndex, c);
            x += count;
        }
    }
    if (planes == 3 || maxIndex < 16) return PcxData::Whole;
    for (int c; (c = std::fgetc(file)) != EOF;)
        if (c == 12) return PcxData::Whole;  // the reader takes what follows for the map
    return PcxData::PastPalette;
}

// Run-length packets of a TGA image (types 9 to 11) that each stay within one row and
// together fill the image exactly, all in the file: Allegro's decoder writes a packet that
// crosses a row, or runs past the image, outside its memory.
// In a colour-mapped image each pixel is an index, which must be below paletteEntries.
bool TgaRunsFit(std::FILE *file, const uint8_t *h, long dataStart, int64_t width, int64_t height,
                int64_t paletteEntries, bool &indicesFit) {
    const int pixelBytes = (h[16] + 7) / 8;
    if (pixelBytes < 1 || pixelBytes > 4) return false;
    if (std::fseek(file, dataStart, SEEK_SET) != 0) return false;
    uint8_t pixel[4 * 128];
    for (int64_t row = 0; row < height; ++row) {
        for (int64_t left = width; left > 0;) {
            const int packet = std::fgetc(file);
            if (packet == EOF || (packet & 0x7F) + 1 > left) return false;
            const int count = (packet & 0x7F) + 1;
            const size_t bytes = size_t(pixelBytes) * (packet & 0x80 ? 1 : count);
            if (std::fread(pixel, 1, bytes, file) != bytes) return false;
            if (h[2] == 9)
                for (size_t n = 0; n < bytes; ++n) indicesFit = indicesFit && pixel[n] < paletteEntries;
            left -= count;
        }
    }
    return true;
}

// Allegro reads a colour map into a palette of 256 entries, whatever length it declares.
bool TgaSize(std::FILE *file, DeclaredSize &size) {
    uint8_t h[18];
    if (!ReadAt(file, 0, h, sizeof h)) return false;
    if (h[1] != 0 && Little16(h + 3) + Little16(h + 5) > 256) return false;
    // Allegro reads map entries of these sizes only, and leaves any other unwritten.
    if (h[1] == 1 && h[7] != 16 && h[7] != 24 && h[7] != 32) return false;
    size.width = Little16(h + 12);
    size.height = Little16(h + 14);
    const long dataStart = 18 + long(h[0]) + (h[1] != 0 ? long(Little16(h + 5)) * ((h[7] + 7) / 8) : 0);
    // Allegro puts the map's first entry at index 0, whatever first index it declares.
    const int64_t entries = Little16(h + 5);
    if (h[2] >= 9) {
        bool indicesFit = true;
        if (!TgaRunsFit(file, h, dataStart, size.width, size.height, entries, indicesFit)) return false;
        if (!indicesFit) size.paletteEntries = -1;  // no index can be that low
        return true;
    }
    size.dataEnd = uint64_t(dataStart) + uint64_t(size.width * size.height) * ((h[16] + 7) / 8);
    if (h[2] == 1) {
        size.indexBits = 8;
        size.dataStart = uint64_t(dataStart);
        size.rowBytes = uint64_t(size.width);
        size.paletteEntries = entries;
    }
    return true;
}

bool PngSize(std::FILE *file, DeclaredSize &size) {
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    uint8_t h[24];
    if (!ReadAt(file, 0, h, sizeof h) || std::memcmp(h, signature, 8) != 0 ||
        std::memcmp(h + 12, "IHDR", 4) != 0)
        return false;
    size.width = Big32(h + 16);
    size.height = Big32(h + 20);
    return true;
}

// Walks the markers to the first frame header; its sides are what the decoder allocates.
bool JpgSize(std::FILE *file, DeclaredSize &size) {
    uint8_t b[5];
    if (!ReadAt(file, 0, b, 2) || b[0] != 0xFF || b[1] != 0xD8) return false;
    long offset = 2;
    for (int step = 0; step < MaxHeaderSteps; ++step) {
        if (!ReadAt(file, offset, b, 1) || b[0] != 0xFF) return false;
        do {  // fill bytes
            if (!ReadAt(file, ++offset, b, 1) || ++step == MaxHeaderSteps) return false;
        } while (b[0] == 0xFF);
        const uint8_t marker = b[0];
        ++offset;
        if (marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7)) continue;
        if (marker == 0xD9 || marker == 0xDA) return false;  // no frame before the data
        if (!ReadAt(file, offset, b, 2) || Big16(b) < 2) return false;
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
                           marker != 0xCC;
        if (frame) {
            if (!ReadAt(file, offset + 2, b, 5)) return false;
            size.height = Big16(b + 1);
            size.width = Big16(b + 3);
            return true;
        }
        offset += Big16(b);
    }
    return false;
}

// Every bitmap header before the body counts: a later one would replace an earlier one.
bool LbmSize(std::FILE *file, int maxSide, DeclaredSize &size) {
    uint8_t h[12];
    if (!ReadAt(file, 0, h, sizeof h) || std::memcmp(h, "FORM", 4) != 0) return false;
    // Every chunk up to the body must lie in the file: Allegro steps over them byte by byte.
    const long fileSize = SizeOf(file);
    bool found = false;
    int planes = 0;
    long offset = 12;
    for (int step = 0;; ++step) {
        if (step == MaxHeaderSteps || !ReadAt(file, offset, h, 8)) return false;
        const uint32_t length = Big32(h + 4);
        if (offset + 8 + long(length) > fileSize) return false;
        if (std::memcmp(h, "BODY", 4) == 0) {
            // Each row holds every plane in whole 16-bit words.
            if (!size.runLength && Fits(size.width, maxSide) && Fits(size.height, maxSide))
                size.dataEnd = uint64_t(offset) + 8 + uint64_t((size.width + 15) / 16 * 2) * planes * uint64_t(size.height);
            break;
        }
        // Allegro reads a colour map into a palette of 256 entries, whatever its length.
        if (std::memcmp(h, "CMAP", 4) == 0 && length > 3 * 256) return false;
        if (std::memcmp(h, "BMHD", 4) == 0) {
            uint8_t header[11];
            if (length < sizeof header || !ReadAt(file, offset + 8, header, sizeof header)) return false;
            size.width = std::max<int64_t>(size.width, Big16(header));
            size.height = std::max<int64_t>(size.height, Big16(header + 2));
            size.runLength = size.runLength || header[10] != 0;
            planes = header[8] + (header[9] == 1);  // a mask is one plane more
            found = true;
        }
        offset += 8 + long(length) + long(length & 1);
    }
    return found;
}

bool ReadDeclaredSize(ImageFormat format, std::FILE *file, int maxSide, DeclaredSize &size) {
    switch (format) {
        case ImageFormat::Bmp: return BmpSize(file, maxSide, size);
        case ImageFormat::Lbm: return LbmSize(file, maxSide, size);
        case ImageFormat::Pcx: return PcxSize(file, size);
        case ImageFormat::Tga: return TgaSize(file, size);
        case ImageFormat::Png: return PngSize(file, size);
        case ImageFormat::Jpg: return JpgSize(file, size);
        case ImageFormat::Unknown: break;
    }
    return false;
}

[[noreturn]] void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarning(png_structp, png_const_charp) {}

// Decodes every row into one scratch row. loadpng leaks the whole bitmap when libpng
// finds the data damaged, so damage must be found before it reads the file.
bool PngDecodes(std::FILE *file, int maxSide) {
    std::rewind(file);
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    png_bytep volatile row = nullptr;  // kept across libpng's longjmp
    bool decoded = false;
    if (info && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_user_limits(png, png_uint_32(maxSide), png_uint_32(maxSide));
        png_read_info(png, info);
        const int passes = png_set_interlace_handling(png);
        png_read_update_info(png, info);
        row = static_cast<png_bytep>(png_malloc(png, png_get_rowbytes(png, info)));
        const png_uint_32 height = png_get_image_height(png, info);
        for (int pass = 0; pass < passes; ++pass)
            for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, row, nullptr);
        png_read_end(png, nullptr);
        decoded = true;
    }
    if (row) png_free(png, row);
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    return decoded;
}

struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void JpegError(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegErrors *>(info->err)->jump, 1); }

// libjpeg only warns about damaged data and goes on: a warning counts as damage here.
// Messages of other levels are traces.
void JpegMessage(j_common_ptr info, int level) {
    if (level < 0) JpegError(info);
}

// JPEG textures are decoded with libjpeg into a bitmap of the current colour depth:
// jpgalleg, which load_bitmap would use, leaks on damaged files and writes out of bounds
// on some that libjpeg reads without complaint. Null for a damaged file.
BITMAP *DecodeJpeg(std::FILE *file) {
    std::rewind(file);
    jpeg_decompress_struct info;
    JpegErrors errors;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = JpegError;
    errors.manager.emit_message = JpegMessage;
    BITMAP *volatile bitmap = nullptr;  // kept across libjpeg's longjmp
    jpeg_create_decompress(&info);
    if (setjmp(errors.jump) == 0) {
        jpeg_stdio_src(&info, file);
        jpeg_read_header(&info, TRUE);
        info.out_color_space = info.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
        info.dct_method = JDCT_IFAST;  // the fast integer transform, closest to jpgalleg's
        jpeg_start_decompress(&info);
        const int grey = info.output_components == 1;
        JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                                   info.output_width * info.output_components, 1);
        bitmap = create_bitmap(int(info.output_width), int(info.output_height));
        if (bitmap) {
            while (info.output_scanline < info.output_height) {
                const int y = int(info.output_scanline);
                jpeg_read_scanlines(&info, row, 1);
                for (int x = 0; x < bitmap->w; ++x) {
                    const JSAMPLE *p = row[0] + (grey ? x : 3 * x);
                    putpixel(bitmap, x, y, grey ? makecol(p[0], p[0], p[0]) : makecol(p[0], p[1], p[2]));
                }
            }
            jpeg_finish_decompress(&info);
        }
    } else if (bitmap) {
        destroy_bitmap(bitmap);
        bitmap = nullptr;
    }
    jpeg_destroy_decompress(&info);
    return bitmap;
}

// Every index of the rows of a paletted image below its palette's length.
bool IndicesFit(std::FILE *file, const DeclaredSize &size) {
    if (size.paletteEntries < 0) return false;
    if (size.indexBits == 0) return true;
    std::vector<uint8_t> row(size.rowBytes);
    const int perByte = 8 / size.indexBits, mask = (1 << size.indexBits) - 1;
    for (int64_t y = 0; y < size.height; ++y) {
        if (!ReadAt(file, long(size.dataStart + uint64_t(y) * size.rowBytes), row.data(), row.size())) return false;
        for (int64_t x = 0; x < size.width; ++x) {
            const int shift = (perByte - 1 - int(x % perByte)) * size.indexBits;
            if (((row[size_t(x / perByte)] >> shift) & mask) >= size.paletteEntries) return false;
        }
    }
    return true;
}

std::string Declared(const DeclaredSize &size, int maxSide) {
    return "declares " + std::to_string(size.width) + "x" + std::to_string(size.height) +
           "; textures are limited to " + std::to_string(maxSide) + " on a side";
}

// Checks the image in file against its format. A JPEG comes back decoded; null with
// refusal empty leaves the reading to Allegro.
BITMAP *CheckImage(std::FILE *file, ImageFormat format, int maxSide, std::string &refusal) {
    DeclaredSize size;
    BITMAP *bitmap = nullptr;
    PcxData pcx = PcxData::Whole;
    if (!ReadDeclaredSize(format, file, maxSide, size)) {
        refusal = "damaged image header";
    } else if (!Fits(size.width, maxSide) || !Fits(size.height, maxSide)) {
        refusal = Declared(size, maxSide);
    } else if (size.topDown) {
        // Allegro reads the height into a long: where that has 64 bits, a negative height
        // becomes one of some four billion rows, which it asks memory for. Refused on every
        // build, so that a texture loads alike on every platform.
        refusal = "top-down BMP images are not read";
    } else if (size.runLength) {
        refusal = "run-length compressed BMP and LBM images are not read";
    } else if (size.dataEnd > uint64_t(SizeOf(file))) {
        refusal = "the image data is cut short";
    } else if (!IndicesFit(file, size)) {
        refusal = "colour indices past the end of its palette";
    } else if (format == ImageFormat::Pcx && (pcx = PcxDataFits(file, size.width, size.height)) != PcxData::Whole) {
        refusal = pcx == PcxData::CutShort     ? "the image data is cut short"
                  : pcx == PcxData::NarrowRows ? "rows of fewer bytes than the image is wide"
                                               : "colour indices past the end of its palette";
    } else if (format == ImageFormat::Lbm && size.width % 16 != 0) {
        // Allegro's reader fills whole 16-pixel words of every row into the bitmap.
        refusal = "LBM images must be a multiple of 16 pixels wide";
    } else if (format == ImageFormat::Jpg) {
        bitmap = DecodeJpeg(file);
        if (!bitmap) refusal = "damaged JPEG image data";
    } else if (format == ImageFormat::Png && !PngDecodes(file, maxSide)) {
        refusal = "damaged PNG image data";
    }
    return bitmap;
}

// What Allegro read from an image that passed the checks.
BITMAP *ReadByAllegro(BITMAP *bitmap, int maxSide, std::string &refusal) {
    if (!bitmap) {
        refusal = "Allegro cannot read it";
    } else if (!Fits(bitmap->w, maxSide) || !Fits(bitmap->h, maxSide)) {
        destroy_bitmap(bitmap);
        bitmap = nullptr;
        refusal = "read larger than its header declares";
    }
    return bitmap;
}

}  // namespace

// The formats load_bitmap reads with loadpng and jpgalleg registered, told as it tells
// them.
ImageFormat ImageFormatOf(const char *path) {
    const char *slash = std::strrchr(path, '/');
    const char *dot = std::strrchr(slash ? slash : path, '.');
    if (!dot || std::strlen(dot) > 4) return ImageFormat::Unknown;
    const std::string extension = LowerAscii(dot + 1);
    const struct {
        const char *extension;
        ImageFormat format;
    } known[] = {{"bmp", ImageFormat::Bmp}, {"lbm", ImageFormat::Lbm}, {"pcx", ImageFormat::Pcx},
                 {"tga", ImageFormat::Tga}, {"png", ImageFormat::Png}, {"jpg", ImageFormat::Jpg}};
    for (const auto &k : known)
        if (extension == k.extension) return k.format;
    return ImageFormat::Unknown;
}

bool DeclaredTextureSize(const char *path, int &width, int &height) {
    const ImageFormat format = ImageFormatOf(path);
    std::FILE *file = format == ImageFormat::Unknown ? nullptr : OpenRegularFile(path, "rb");
    if (!file) return false;
    DeclaredSize size;
    const bool read = ReadDeclaredSize(format, file, MaxTextureSide, size) && Fits(size.width, MaxTextureSide) &&
                      Fits(size.height, MaxTextureSide);
    std::fclose(file);
    width = int(size.width);
    height = int(size.height);
    return read;
}

BITMAP *LoadTextureImage(const char *path, std::string &refusal) {
    return LoadCheckedImage(path, ImageFormatOf(path), MaxTextureSide, refusal);
}

BITMAP *LoadCheckedImage(const char *path, ImageFormat format, int maxSide, std::string &refusal) {
    refusal.clear();
    if (format == ImageFormat::Unknown) {
        refusal = "not an image format Solidar reads (bmp, lbm, pcx, tga, png, jpg)";
        return nullptr;
    }
    std::FILE *file = OpenRegularFile(path, "rb");
    if (!file) {
        refusal = "cannot be opened as a regular file";
        return nullptr;
    }
    BITMAP *bitmap = CheckImage(file, format, maxSide, refusal);
    std::fclose(file);
    if (!refusal.empty() || bitmap) return bitmap;
    // Allegro converts a paletted image through all 256 entries of the palette it reads
    // the colour map into, however few the map fills: one of its own left as it was would
    // be read uninitialised.
    PALETTE palette;
    std::memset(palette, 0, sizeof palette);
    return ReadByAllegro(load_bitmap(path, palette), maxSide, refusal);
}

BITMAP *LoadCheckedImage(const uint8_t *bytes, size_t size, int maxSide, std::string &refusal) {
    refusal.clear();
    const bool jpeg = size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8;
    // The checks read through a FILE, as they read files.
    std::FILE *file = size > 0 && size <= size_t(INT_MAX) ? OpenBytesAsFile(bytes, size) : nullptr;
    if (!file) {
        refusal = "damaged image header";
        return nullptr;
    }
    BITMAP *bitmap = CheckImage(file, jpeg ? ImageFormat::Jpg : ImageFormat::Png, maxSide, refusal);
    std::fclose(file);
    if (!refusal.empty() || bitmap) return bitmap;
    PALETTE palette;  // as for load_bitmap above
    std::memset(palette, 0, sizeof palette);
    return ReadByAllegro(load_memory_png(bytes, int(size), palette), maxSide, refusal);
}

}  // namespace solidar
