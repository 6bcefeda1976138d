// Moving a picture into a sprite gives what the steps one after another give: the sprite
// cleared to the transparent colour, the rectangle blitted (or copied with the shadow) into
// it, then the rectangle cleared in the bitmap and z-buffer. Random rectangles at every
// depth, reaching past the targets and past the sprite, into sprites of any size and with
// any left offset; and sprites of another depth than the targets'.
#include <allegro.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>

#include "model/allegro_startup.h"
#include "render/floor_shadow.h"
#include "render/picture_move.h"

using namespace solidar;

namespace {

constexpr int Width = 37, Height = 23;
constexpr float Strength = 0.6f;

struct Targets {
    BITMAP *bitmap, *zbuffer;
    RenderTarget target() const { return RenderTarget{bitmap, zbuffer, Width, Height, Projection{18, 11, 18, 11}}; }
};

// Pixels of every kind the shadow's copy tells apart, and depths of 0 where the shadow is.
Targets MakeTargets(int depth, std::mt19937 &random) {
    BITMAP *bitmap = create_bitmap_ex(depth, Width, Height);
    BITMAP *zbuffer = create_zbuffer(bitmap);
    const int transparent = makecol_depth(depth, 255, 0, 255), marker = makecol_depth(depth, 0, 255, 0);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            int p = transparent;
            float z = 0;
            switch (random() % 4) {
                case 0: break;
                case 1: p = marker; break;
                case 2: p = marker, z = 0.5f; break;
                default: p = makecol_depth(depth, random() & 255, random() & 255, random() & 255), z = 0.25f; break;
            }
            putpixel(bitmap, x, y, p);
            reinterpret_cast<float *>(zbuffer->line[y])[x] = z;
        }
    return Targets{bitmap, zbuffer};
}

Targets Copy(const Targets &t) {
    Targets c{create_bitmap_ex(bitmap_color_depth(t.bitmap), Width, Height), create_zbuffer(t.bitmap)};
    blit(t.bitmap, c.bitmap, 0, 0, 0, 0, Width, Height);
    for (int y = 0; y < Height; ++y) std::memcpy(c.zbuffer->line[y], t.zbuffer->line[y], 4 * Width);
    return c;
}

void Destroy(Targets &t) {
    destroy_zbuffer(t.zbuffer);
    destroy_bitmap(t.bitmap);
}

// Any old contents: the move has to write every pixel.
BITMAP *Sprite(int depth, int w, int h, std::mt19937 &random) {
    BITMAP *sprite = create_bitmap_ex(depth, w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) putpixel(sprite, x, y, int(random() & 0x7FFF));
    return sprite;
}

// The targets as the move leaves them: r cleared. An inverted rectangle clears nothing
// (rectfill would swap its sides).
void ClearAsAfterTheMove(Targets &t, const PixelRect &r) {
    if (r.Empty()) return;
    rectfill(t.bitmap, r.left, r.top, r.right, r.bottom, makecol_depth(bitmap_color_depth(t.bitmap), 255, 0, 255));
    rectfill(t.zbuffer, r.left, r.top, r.right, r.bottom, 0);
}

void ExpectSame(BITMAP *a, BITMAP *b, const char *what) {
    ASSERT_EQ(a->w, b->w);
    ASSERT_EQ(a->h, b->h);
    for (int y = 0; y < a->h; ++y)
        for (int x = 0; x < a->w; ++x) ASSERT_EQ(getpixel(a, x, y), getpixel(b, x, y)) << what << " " << x << " " << y;
}

class PictureMoveTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { StartAllegro(); }
};

TEST_P(PictureMoveTest, GivesTheSpriteAndTargetsOfClearBlitAndFill) {
    const int depth = GetParam();
    std::mt19937 random(depth);
    for (int round = 0; round < 300; ++round) {
        const bool shadow = round % 2;
        const int left = int(random() % 45) - 4, top = int(random() % 31) - 4;
        const PixelRect r{left, left + int(random() % 20) - 1, top, top + int(random() % 14) - 1};
        const int destX = int(random() % 12) - 2;
        const int w = 1 + int(random() % 30), h = 1 + int(random() % 20);
        SCOPED_TRACE(testing::Message() << "round " << round << " rect " << r.left << ".." << r.right << " x "
                                        << r.top << ".." << r.bottom << " at " << destX << " into " << w << "x" << h);
        Targets moved = MakeTargets(depth, random), stepped = Copy(moved);
        BITMAP *movedSprite = Sprite(depth, w, h, random);
        BITMAP *steppedSprite = create_bitmap_ex(depth, w, h);
        clear_to_color(steppedSprite, makecol_depth(depth, 255, 0, 255));
        if (shadow) {
            CopyWithShadow(stepped.target(), r, steppedSprite, destX, Strength);
            MoveWithShadow(moved.target(), r, movedSprite, destX, Strength);
        } else {
            blit(stepped.bitmap, steppedSprite, r.left, r.top, destX, 0, r.right - r.left + 1, r.bottom - r.top + 1);
            MovePicture(moved.target(), r, movedSprite, destX);
        }
        ClearAsAfterTheMove(stepped, r);
        ExpectSame(movedSprite, steppedSprite, "sprite");
        ExpectSame(moved.bitmap, stepped.bitmap, "bitmap");
        ExpectSame(moved.zbuffer, stepped.zbuffer, "z-buffer");
        destroy_bitmap(movedSprite);
        destroy_bitmap(steppedSprite);
        Destroy(moved);
        Destroy(stepped);
        if (HasFatalFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, PictureMoveTest, ::testing::Values(15, 16, 24, 32));

// A sprite of another depth: the plain picture converted as blit converts it, the shadowed
// one not written into with the targets' pixel size; the targets are cleared either way.
TEST(PictureMoveOtherDepth, ConvertsThePlainPictureAndClearsTheShadowed) {
    StartAllegro();
    std::mt19937 random(7);
    const PixelRect r{2, 30, 1, 20};
    for (const bool shadow : {false, true}) {
        for (const int spriteDepth : {16, 32}) {
            const int depth = spriteDepth == 16 ? 32 : 16;
            SCOPED_TRACE(testing::Message() << depth << " into " << spriteDepth << (shadow ? " shadowed" : ""));
            Targets moved = MakeTargets(depth, random), original = Copy(moved);
            BITMAP *sprite = Sprite(spriteDepth, 31, 22, random);
            BITMAP *expected = create_bitmap_ex(spriteDepth, 31, 22);
            clear_to_color(expected, makecol_depth(spriteDepth, 255, 0, 255));
            if (!shadow) blit(original.bitmap, expected, r.left, r.top, 1, 0, r.right - r.left + 1, r.bottom - r.top + 1);
            if (shadow) {
                MoveWithShadow(moved.target(), r, sprite, 1, Strength);
                // Nothing to write into at all: left as it is.
                CopyWithShadow(original.target(), r, expected, 1, Strength);
            } else {
                MovePicture(moved.target(), r, sprite, 1);
            }
            ExpectSame(sprite, expected, "sprite");
            ClearAsAfterTheMove(original, r);
            ExpectSame(moved.bitmap, original.bitmap, "bitmap");
            ExpectSame(moved.zbuffer, original.zbuffer, "z-buffer");
            destroy_bitmap(sprite);
            destroy_bitmap(expected);
            Destroy(moved);
            Destroy(original);
        }
    }
}

}  // namespace
