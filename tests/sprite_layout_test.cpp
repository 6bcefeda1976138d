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
        // The bottom row 110 is ten rows below the anchor row: eleven rows reach it.
        {{150, 185, 50, 110}, 160, 100, {52, 61, 16, 11}},
        // 20 left and 10 right: the left half is wider, copied to column 1 so that the
        // anchor lands on column 21 = width / 2 all the same.
        {{140, 170, 50, 110}, 160, 100, {42, 61, 1, 11}},
        // Picture ends above the anchor row: the sprite reaches down to the row above it.
        {{150, 185, 50, 90}, 160, 100, {52, 50, 16, 0}},
        {{150, 185, 50, 99}, 160, 100, {52, 50, 16, 0}},
        // Ends on the anchor row: that row is below the engine's bottom row.
        {{150, 170, 0, 100}, 160, 100, {22, 101, 1, 1}},  // equal halves: the right one
        {{150, 170, 100, 100}, 160, 100, {22, 1, 1, 1}},
        // Entirely below the anchor row.
        {{150, 170, 105, 120}, 160, 100, {22, 16, 1, 21}},
        // Entirely right of the anchor, and entirely left of it.
        {{170, 180, 0, 10}, 160, 100, {42, 100, 31, 0}},
        {{140, 150, 0, 10}, 160, 100, {42, 100, 1, 0}},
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
        EXPECT_EQ(c.cy - c.rect.top, layout.height - layout.pictureYOffset);
        EXPECT_GE(layout.height, c.rect.bottom - c.rect.top + 1);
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
