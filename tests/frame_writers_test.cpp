// The preview's PNG and GIF files show the engine's screen as the engine shows it: the
// writers read its pixels in the engine's formats, whatever the Allegro they share with the
// plugin holds in its layout variables.
#include <allegro.h>
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <loadpng.h>

#include <string>

#include "model/allegro_startup.h"
#include "pixel_format.h"
#include "solidar/frame_writers.h"
#include "support/temp_dir.h"

namespace {

struct Colour {
    int r, g, b;
};

Colour PngPixel(const std::string &path, int x) {
    BITMAP *picture = load_png(path.c_str(), nullptr);
    if (!picture) return {-1, -1, -1};
    const int p = getpixel(picture, x, 0);
    const int depth = bitmap_color_depth(picture);
    const Colour c{getr_depth(depth, p), getg_depth(depth, p), getb_depth(depth, p)};
    destroy_bitmap(picture);
    return c;
}

Colour GifPixel(const std::string &path, int x) {
    int error = 0;
    GifFileType *file = DGifOpenFileName(path.c_str(), &error);
    if (!file) return {-1, -1, -1};
    Colour c{-1, -1, -1};
    if (DGifSlurp(file) == GIF_OK && file->ImageCount == 1) {
        const SavedImage &image = file->SavedImages[0];
        const ColorMapObject *map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : file->SColorMap;
        if (map) {
            const GifColorType &entry = map->Colors[image.RasterBits[x]];
            c = {entry.Red, entry.Green, entry.Blue};
        }
    }
    DGifCloseFile(file, &error);
    return c;
}

void ExpectColour(const Colour &actual, const Colour &expected, const char *what, int tolerance = 0) {
    EXPECT_NEAR(actual.r, expected.r, tolerance) << what;
    EXPECT_NEAR(actual.g, expected.g, tolerance) << what;
    EXPECT_NEAR(actual.b, expected.b, tolerance) << what;
}

TEST(FrameWriters, WriteTheEnginesColoursWhateverAllegroHolds) {
    solidar::StartAllegro();
    TempDir folder;
    for (int depth : {15, 16, 24, 32}) {
        SCOPED_TRACE(testing::Message() << depth << " bits");
        // A red, a blue and a transparent pixel in the engine's format, while Allegro has its
        // own layout, as a plugin that set none would leave it.
        standin::SetAllegroDefaultLayout();
        BITMAP *frame = create_bitmap_ex(depth, 3, 1);
        ASSERT_NE(frame, nullptr);
        putpixel(frame, 0, 0, standin::EnginePixel(depth, 255, 0, 0));
        putpixel(frame, 1, 0, standin::EnginePixel(depth, 0, 0, 255));
        putpixel(frame, 2, 0, standin::EnginePixel(depth, TransparentRed, TransparentGreen, TransparentBlue));
        const std::string opaque = folder.File("opaque.png"), transparent = folder.File("transparent.png"),
                          animated = folder.File("frame.gif");
        std::string error;
        PngWriter opaqueWriter, transparentWriter(true);
        EXPECT_TRUE(opaqueWriter.Save(opaque, frame, &error)) << error;
        EXPECT_TRUE(transparentWriter.Save(transparent, frame, &error)) << error;
        GifWriter gif;
        EXPECT_TRUE(gif.Open(animated, 3, 1, 10, &error) && gif.Add(frame, &error) && gif.Close(&error)) << error;
        destroy_bitmap(frame);

        set_color_depth(32);
        for (const std::string &path : {opaque, transparent}) {
            ExpectColour(PngPixel(path, 0), {255, 0, 0}, path.c_str());
            ExpectColour(PngPixel(path, 1), {0, 0, 255}, path.c_str());
        }
        // giflib's quantiser keeps 5 bits a channel.
        ExpectColour(GifPixel(animated, 0), {255, 0, 0}, "GIF", 7);
        ExpectColour(GifPixel(animated, 1), {0, 0, 255}, "GIF", 7);
    }
}

}  // namespace
