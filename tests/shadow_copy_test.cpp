// CopyWithShadow over a wide rectangle gives what it gives one column at a time, at every
// depth, on rows that mix every kind of pixel it tells apart: the transparent colour, the
// shadow's marker at depth 0 and -0, a model pixel of the marker's colour, one equal to the
// shadow pixel and ordinary ones; rectangles starting off the dither's period and ending
// anywhere within a group of pixels.
#include <allegro.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "model/allegro_startup.h"
#include "render/floor_shadow.h"

using namespace solidar;

namespace {

constexpr int Width = 53, Height = 7;

class ShadowCopyTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        StartAllegro();
        depth = GetParam();
        bitmap = create_bitmap_ex(depth, Width, Height);
        zbuffer = create_zbuffer(bitmap);
        const uint32_t transparent = makecol_depth(depth, 255, 0, 255);
        const uint32_t marker = makecol_depth(depth, 0, 255, 0);
        const uint32_t shadowPixel = ShadowPixel(depth, strength);
        std::mt19937 random(depth);
        for (int y = 0; y < Height; ++y) {
            float *depths = reinterpret_cast<float *>(zbuffer->line[y]);
            for (int x = 0; x < Width; ++x) {
                uint32_t p = transparent;
                float z = 0;
                switch (random() % 6) {
                    case 0: break;
                    case 1: p = marker; break;
                    case 2: p = marker, z = -0.0f; break;
                    case 3: p = marker, z = 0.25f; break;
                    case 4: p = shadowPixel, z = 0.5f; break;
                    default: p = random() & 0xFFFFFF, z = 1.0f / float(1 + random() % 100); break;
                }
                putpixel(bitmap, x, y, int(p & (depth == 32 ? 0xFFFFFFFFu : (1u << depth) - 1)));
                depths[x] = z;
            }
        }
    }
    void TearDown() override {
        destroy_zbuffer(zbuffer);
        destroy_bitmap(bitmap);
    }

    BITMAP *Sprite() const {
        BITMAP *sprite = create_bitmap_ex(depth, Width + 4, Height);
        clear_to_color(sprite, makecol_depth(depth, 255, 0, 255));
        return sprite;
    }

    int depth = 0;
    const float strength = 0.7f;
    BITMAP *bitmap = nullptr;
    BITMAP *zbuffer = nullptr;
};

TEST_P(ShadowCopyTest, WideRectanglesCopyAsColumnByColumn) {
    const RenderTarget target{bitmap, zbuffer, Width, Height, Projection{26, 3, 26, 3}};
    for (const PixelRect r : {PixelRect{0, Width - 1, 0, Height - 1}, PixelRect{3, 40, 1, 5},
                              PixelRect{1, 9, 0, 6}, PixelRect{5, 50, 2, 2}}) {
        SCOPED_TRACE(testing::Message() << r.left << ".." << r.right);
        BITMAP *whole = Sprite();
        BITMAP *columns = Sprite();
        CopyWithShadow(target, r, whole, 2, strength);
        for (int x = r.left; x <= r.right; ++x)
            CopyWithShadow(target, PixelRect{x, x, r.top, r.bottom}, columns, 2 + x - r.left, strength);
        int shadows = 0;
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < whole->w; ++x) {
                ASSERT_EQ(getpixel(whole, x, y), getpixel(columns, x, y)) << x << " " << y;
                shadows += getpixel(whole, x, y) == ShadowPixel(depth, strength);
            }
        EXPECT_GT(shadows, 0);
        destroy_bitmap(whole);
        destroy_bitmap(columns);
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, ShadowCopyTest, ::testing::Values(15, 16, 24, 32));

}  // namespace
