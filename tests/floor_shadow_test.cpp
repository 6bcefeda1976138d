// The floor shadow as a game sees it: the real plugin in the stand-in engine, a mushroom
// whose shadow reaches past its stem on the floor, seen on the composited screen, in the
// character's sprite and through picking.
#include <allegro.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "authoring/authoring.h"
#include "pixel_format.h"
#include "render/floor_shadow.h"
#include "support/model_fixtures.h"
#include "support/plugin_harness.h"

namespace {

using namespace solidar_authoring;

constexpr intptr_t kInstance = 0;  // the game's SolidarPlugin variable, ignored
constexpr int kX = 160, kY = 150;  // the character's feet
const int kBackground[3] = {0, 0, 255};

// One 3-D mushroom at the feet position in room 1, camera on, shadow projected.
class ShadowGame {
public:
    explicit ShadowGame(int depth, const Ms3dModel &model = model_fixtures::MushroomMs3d())
        : game(Screen{320, 200, depth}) {
        modelPath = folder.Write("model.ms3d", WriteMs3d(model));
        game.engine.SetBackgroundColour(kBackground[0], kBackground[1], kBackground[2]);
        AGSCharacter ch = standin::DefaultCharacter();
        ch.defview = game.engine.AddView(8, 2, 0);
        ch.view = ch.defview;
        ch.x = kX;
        ch.y = kY;
        hero = game.engine.AddCharacter(ch);
        game.engine.EnterRoom(1);
        object = game.CallPointer("Solidar::Create^1", hero);
        game.Call("Solidar::LoadModel^1", object, modelPath.c_str());
        game.Call("SolidarPlugin::set_Camera", kInstance, 1);
        game.Call("SolidarPlugin::set_Shadow", kInstance, 1);
        // Straight down.
        game.Call("SolidarPlugin::SetGlobalLight^4", kInstance, 1.0f, 0.0f, 1.0f, 0.0f);
    }

    BITMAP *Sprite() { return game.engine.GetSpriteGraphic(SpriteSlot()); }
    int SpriteSlot() { return game.engine.NotifiedSprites().empty() ? 0 : game.engine.NotifiedSprites().back(); }
    BITMAP *ScreenBitmap() { return game.engine.Screen(); }
    int Background() { return ColourOf(ScreenBitmap(), kBackground[0], kBackground[1], kBackground[2]); }

    // Screen pixels neither the room nor the model's grey: the shadow over the room.
    int ShadowPixelsOnScreen(int fromRow = 0) {
        BITMAP *s = ScreenBitmap();
        const int grey = ColourOf(s, 160, 160, 160);
        int count = 0;
        for (int y = fromRow; y < s->h; ++y)
            for (int x = 0; x < s->w; ++x) count += getpixel(s, x, y) != Background() && getpixel(s, x, y) != grey;
        return count;
    }
    int LowestShadowRow() {
        BITMAP *s = ScreenBitmap();
        const int grey = ColourOf(s, 160, 160, 160);
        for (int y = s->h - 1; y >= 0; --y)
            for (int x = 0; x < s->w; ++x)
                if (getpixel(s, x, y) != Background() && getpixel(s, x, y) != grey) return y;
        return -1;
    }

    PluginHarness game;
    TempDir folder;
    std::string modelPath;
    int hero = 0;
    void *object = nullptr;
};

TEST(FloorShadowDirection, AwayFromTheLightOrStraightDown) {
    const struct {
        solidar::Vector3 light;
        solidar::Vector3 falls;
    } cases[] = {
        {{0, 1, 1}, {0, 0.70710677f, 0.70710677f}},  // the initial light, from above and in front
        {{0, 2, 0}, {0, 1, 0}},
        {{1, 0.5f, 0}, {0, 1, 0}},  // less than 30 degrees down from the horizontal
        {{0, -1, -1}, {0, 1, 0}},   // travelling up
        {{0, 0, 0}, {0, 1, 0}},
        {{NAN, 1, 0}, {0, 1, 0}},
    };
    for (const auto &c : cases) {
        const solidar::Vector3 d = solidar::ShadowDirection(c.light);
        EXPECT_TRUE(solidar::Vector3NearlyEqual(d, c.falls, 1e-6f)) << c.light.x << " " << c.light.y << " " << c.light.z;
    }
}

// At 32 bits: black at the strength as alpha on the floor around and below the feet, over the
// room; in the sprite every pixel is the opaque model, the shadow or fully transparent.
TEST(FloorShadow, AlphaBlendedAtThirtyTwoBitsBelowTheFeet) {
    ShadowGame scene(32);
    scene.game.engine.RunFrame();
    BITMAP *sprite = scene.Sprite();
    ASSERT_NE(sprite, nullptr);
    EXPECT_TRUE(scene.game.engine.IsAlphaBlendedSprite(scene.SpriteSlot()));
    int model = 0, shadow = 0;
    for (int y = 0; y < sprite->h; ++y)
        for (int x = 0; x < sprite->w; ++x) {
            const int p = getpixel(sprite, x, y);
            const int alpha = standin::EngineAlpha32(p);
            if (p == ColourOf(sprite, 255, 0, 255)) continue;
            if (alpha == 255) {
                ++model;
            } else {
                EXPECT_EQ(p, standin::EnginePixel32(0, 0, 0, 128)) << x << " " << y;
                ++shadow;
            }
        }
    EXPECT_GT(model, 100);
    EXPECT_GT(shadow, 100);
    // The room shows through at half strength, at and below the row of the feet.
    EXPECT_GT(scene.ShadowPixelsOnScreen(kY), 50);
    EXPECT_EQ(getpixel(scene.ScreenBitmap(), kX - 9, kY), ColourOf(scene.ScreenBitmap(), 0, 0, 127));
    EXPECT_EQ(scene.game.engine.UnusedSlotReport(), "");
}

// At 16 bits the shadow's pixels are black on a checkerboard at strength 0.5 (no two of them
// side by side), and every black pixel of a strength of 1.
TEST(FloorShadow, OrderedDitherAtSixteenBits) {
    ShadowGame scene(16);
    for (float strength : {0.5f, 1.0f}) {
        scene.game.Call("SolidarPlugin::set_ShadowStrength", kInstance, strength);
        scene.game.engine.RunFrame();
        EXPECT_FALSE(scene.game.engine.IsAlphaBlendedSprite(scene.SpriteSlot()));
        BITMAP *s = scene.ScreenBitmap();
        const int black = ColourOf(s, 0, 0, 0);
        int blacks = 0, neighbours = 0;
        for (int y = kY; y < s->h - 1; ++y)
            for (int x = 0; x < s->w - 1; ++x) {
                if (getpixel(s, x, y) != black) continue;
                ++blacks;
                neighbours += (getpixel(s, x + 1, y) == black) + (getpixel(s, x, y + 1) == black);
            }
        EXPECT_EQ(scene.ShadowPixelsOnScreen(kY), blacks) << strength;
        if (strength < 1) {
            EXPECT_GT(blacks, 25);
            EXPECT_EQ(neighbours, 0);
        } else {
            EXPECT_GT(blacks, 50);
            EXPECT_GT(neighbours, blacks / 2);
        }
    }
}

TEST(FloorShadow, AbsentInTheFixedViewWhenOffAndAtStrengthZero) {
    ShadowGame scene(32);
    scene.game.engine.RunFrame();
    const int shown = scene.ShadowPixelsOnScreen();
    EXPECT_GT(shown, 100);
    const struct {
        const char *setter;
        intptr_t value;
        bool isFloat;
    } steps[] = {
        {"SolidarPlugin::set_Shadow", 0, false},
        {"SolidarPlugin::set_Shadow", 1, false},
        {"SolidarPlugin::set_ShadowStrength", 0, true},
        {"SolidarPlugin::set_ShadowStrength", 1, true},
        {"SolidarPlugin::set_Camera", 0, false},
    };
    const bool expectShadow[] = {false, true, false, true, false};
    for (size_t i = 0; i < std::size(steps); ++i) {
        if (steps[i].isFloat) {
            scene.game.Call(steps[i].setter, kInstance, static_cast<float>(steps[i].value));
        } else {
            scene.game.Call(steps[i].setter, kInstance, steps[i].value);
        }
        scene.game.engine.RunFrame();
        EXPECT_EQ(scene.ShadowPixelsOnScreen() > 0, expectShadow[i]) << steps[i].setter << " " << steps[i].value;
        EXPECT_EQ(scene.game.engine.IsAlphaBlendedSprite(scene.SpriteSlot()), expectShadow[i]) << i;
    }
}

// A light from behind and above throws the shadow toward the viewer: lower on the screen.
TEST(FloorShadow, FallsAlongTheLight) {
    ShadowGame scene(32);
    scene.game.engine.RunFrame();
    const int straightDown = scene.LowestShadowRow();
    scene.game.Call("SolidarPlugin::SetGlobalLight^4", kInstance, 1.0f, 0.0f, 1.0f, -1.0f);
    scene.game.engine.RunFrame();
    EXPECT_GT(scene.LowestShadowRow(), straightDown + 5);
}

// A horizontal plate at the cap's height, its one face turned up or down: open.
Ms3dModel Plate(bool facingUp) {
    Ms3dModel model;
    model.groups = {Ms3dGroup{"plate", {0, 1}, -1}};
    const float xz[4][2] = {{-2, -2}, {2, -2}, {2, 2}, {-2, 2}};
    for (const auto &p : xz) model.vertices.push_back({Vec3{p[0], 3, p[1]}, -1});
    const uint16_t up[2][3] = {{0, 3, 2}, {0, 2, 1}}, down[2][3] = {{0, 1, 2}, {0, 2, 3}};
    for (const auto &corners : facingUp ? up : down) {
        Ms3dTriangle t;
        for (int k = 0; k < 3; ++k) t.vertexIndices[k] = corners[k];
        model.triangles.push_back(t);
    }
    return model;
}

// A closed model casts its whole shadow from half its faces, whichever way they turn; an
// open one from all of them, so a plate casts the same shadow facing up as facing down.
TEST(FloorShadow, ClosedAndOpenModelsCastTheirWholeShadow) {
    const auto shadowOf = [](const Ms3dModel &model) {
        ShadowGame scene(32, model);
        scene.game.Call("SolidarPlugin::set_DrawBackFaces", kInstance, 1);
        scene.game.engine.RunFrame();
        return scene.ShadowPixelsOnScreen();
    };
    using model_fixtures::Faces;
    const int both = shadowOf(model_fixtures::MushroomMs3d(Faces::Both));
    EXPECT_GT(both, 100);
    EXPECT_EQ(shadowOf(model_fixtures::MushroomMs3d(Faces::Outward)), both);
    EXPECT_EQ(shadowOf(model_fixtures::MushroomMs3d(Faces::Inward)), both);
    const int up = shadowOf(Plate(true));
    EXPECT_GT(up, 100);
    EXPECT_EQ(shadowOf(Plate(false)), up);
}

// One model, a closed box and an open plate apart from it: only the box's faces count as a
// closed surface.
TEST(FloorShadow, ClosedSurfacesAreFoundPartByPart) {
    Ms3dModel model = Plate(true);
    model_fixtures::AddBox(model, Vec3{5, 0, 5}, Vec3{6, 1, 6}, model_fixtures::Faces::Outward);
    TempDir folder;
    const std::string path = folder.Write("parts.ms3d", WriteMs3d(model));
    model_fixtures::InitAllegroForTextures();
    solidar::G3DObject loaded;
    ASSERT_EQ(loaded.LoadModel(path.c_str()), 1);
    ASSERT_EQ(loaded.triangleCount, 2 + 12);
    std::vector<uint8_t> closed(static_cast<size_t>(loaded.triangleCount), 7);
    ASSERT_EQ(solidar::MarkClosedSurfaces(loaded, closed.data()), 1);
    EXPECT_EQ(std::vector<uint8_t>(closed.begin(), closed.begin() + 2), (std::vector<uint8_t>{0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(closed.begin() + 2, closed.end()), std::vector<uint8_t>(12, 1));
}

// Picking finds the model, never its shadow, in both kinds of sprite.
TEST(FloorShadow, PickingPassesTheShadowBy) {
    for (int depth : {32, 16}) {
        ShadowGame scene(depth);
        scene.game.Call("SolidarPlugin::set_ShadowStrength", kInstance, 1.0f);
        scene.game.engine.RunFrame();
        BITMAP *s = scene.ScreenBitmap();
        const int black = ColourOf(s, 0, 0, 0);
        const int grey = ColourOf(s, 160, 160, 160);
        auto all = [&](int x, int y, int colour) {
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (getpixel(s, x + dx, y + dy) != colour) return false;
            return true;
        };
        int instance = 0;
        int shadowPicks = 0, modelPicks = 0;
        for (int y = 1; y < s->h - 1; ++y)
            for (int x = 1; x < s->w - 1; ++x) {
                if (all(x, y, black)) {
                    EXPECT_EQ(scene.game.CallPointer("SolidarPlugin::GetSolidarAt^2", &instance, x, y), nullptr)
                        << depth << ": " << x << " " << y;
                    ++shadowPicks;
                } else if (all(x, y, grey)) {
                    EXPECT_EQ(scene.game.CallPointer("SolidarPlugin::GetSolidarAt^2", &instance, x, y), scene.object)
                        << depth << ": " << x << " " << y;
                    ++modelPicks;
                }
            }
        EXPECT_GT(shadowPicks, 20) << depth;
        EXPECT_GT(modelPicks, 20) << depth;
    }
}

}  // namespace
