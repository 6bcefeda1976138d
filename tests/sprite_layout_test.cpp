#include "host/sprite_layout.h"

#include <gtest/gtest.h>

namespace solidar {
namespace {

struct LayoutCase {
    PixelRect rect;
    int cx, cy;
    SpriteLayout expected;
};

TEST(SpriteLayout, AnchorLandsWhereTheEngineDrawsThePosition) {
    const LayoutCase cases[] = {
        // 10 left and 25 right of column 160: the right half is wider.
        {{150, 185, 50, 110}, 160, 100, {52, 61, 16, 10}},
        // 20 left and 10 right: the left half is wider, copied to column 1 so that the
        // anchor lands on column 21 = width / 2 all the same.
        {{140, 170, 50, 110}, 160, 100, {42, 61, 1, 10}},
        // Picture ends above the anchor row: the sprite still reaches down to it.
        {{150, 185, 50, 90}, 160, 100, {52, 51, 16, 0}},
        // Equal halves count as the right one wider.
        {{150, 170, 0, 100}, 160, 100, {22, 101, 1, 0}},
        // Entirely right of the anchor, and entirely left of it.
        {{170, 180, 0, 10}, 160, 100, {42, 101, 31, 0}},
        {{140, 150, 0, 10}, 160, 100, {42, 101, 1, 0}},
    };
    for (const LayoutCase &c : cases) {
        const SpriteLayout layout = LayOutSprite(c.rect, c.cx, c.cy);
        EXPECT_EQ(layout.width, c.expected.width) << c.rect.left << ".." << c.rect.right;
        EXPECT_EQ(layout.height, c.expected.height) << c.rect.top << ".." << c.rect.bottom;
        EXPECT_EQ(layout.destX, c.expected.destX) << c.rect.left << ".." << c.rect.right;
        EXPECT_EQ(layout.pictureYOffset, c.expected.pictureYOffset);
        // The rectangle always fits the sprite, whatever side is wider, and the anchor is
        // the sprite point that the engine puts on the character's position.
        EXPECT_GE(layout.destX, 0);
        EXPECT_LE(layout.destX + c.rect.right - c.rect.left, layout.width - 1);
        EXPECT_EQ(layout.destX + c.cx - c.rect.left, layout.width / 2);
        EXPECT_EQ(c.cy - c.rect.top, layout.height - 1 - layout.pictureYOffset);
    }
}

TEST(SpriteLayout, UnionSkipsEmptyRectangles) {
    const PixelRect empty{320, 0, 200, 0};
    const PixelRect a{10, 20, 30, 40};
    const PixelRect b{5, 15, 35, 45};
    const PixelRect u = RectUnion(a, b);
    EXPECT_EQ(u.left, 5);
    EXPECT_EQ(u.right, 20);
    EXPECT_EQ(u.top, 30);
    EXPECT_EQ(u.bottom, 45);
    EXPECT_EQ(RectUnion(empty, a).left, 10);
    EXPECT_EQ(RectUnion(a, empty).right, 20);
    EXPECT_TRUE(RectUnion(empty, empty).Empty());
}

}  // namespace
}  // namespace solidar
