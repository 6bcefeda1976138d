// Colours as the engine shows them. The engine's bitmaps have red at the high end of a pixel
// and the plugin's Allegro is not the engine's, so what the plugin loads, makes and blends
// must land in the engine's formats: a red texture is red on the engine's screen, read in
// the engine's format, at every depth a game runs at.
#include <allegro.h>
#include <gtest/gtest.h>
#include <jpgalleg.h>
#include <loadpng.h>

#include <string>

#include "authoring/authoring.h"
#include "pixel_format.h"
#include "support/model_fixtures.h"
#include "support/plugin_harness.h"
#include "support/temp_dir.h"

namespace {

constexpr intptr_t kInstance = 0;  // the game's SolidarPlugin variable, ignored
constexpr int eDisable = 0, eGouraud = 2, eCelShading = 3;

// A 16 x 16 texture of one colour, in the file format of the name's extension.
void WriteTexture(const std::string &path, int r, int g, int b) {
    BITMAP *bitmap = create_bitmap_ex(24, 16, 16);
    clear_to_color(bitmap, makecol24(r, g, b));  // saved in the layout it was made in
    const bool jpeg = path.size() > 4 && path.compare(path.size() - 4, 4, ".jpg") == 0;
    ASSERT_EQ(jpeg ? save_jpg(path.c_str(), bitmap, nullptr) : save_bitmap(path.c_str(), bitmap, nullptr), 0) << path;
    destroy_bitmap(bitmap);
}

struct Shown {
    int red = 0;    // pixels clearly red
    int other = 0;  // pixels neither red nor the room's black
};

Shown Count(BITMAP *screen) {
    Shown shown;
    const int depth = bitmap_color_depth(screen);
    for (int y = 0; y < screen->h; ++y)
        for (int x = 0; x < screen->w; ++x) {
            const standin::Channels c = standin::EngineChannels(depth, getpixel(screen, x, y));
            if (c.r == 0 && c.g == 0 && c.b == 0) continue;
            if (c.r >= 100 && c.g < 40 && c.b < 40) {
                ++shown.red;
            } else {
                ++shown.other;
            }
        }
    return shown;
}

TEST(EnginePixelFormats, RedIsRedOnTheEnginesScreenAtEveryDepth) {
    model_fixtures::InitAllegroForTextures();
    TempDir folder;
    // The light cases: unlit, Allegro's translucency blender at full light, the cel blender,
    // and the light-colour blender, which at full light gives the light colour itself.
    const struct Case {
        const char *name;
        const char *texture;
        int texel[3];
        int light;
        int lightColour[3];
    } cases[] = {
        {"unlit PNG", "red.png", {255, 0, 0}, eDisable, {0, 0, 0}},
        {"unlit BMP", "red.bmp", {255, 0, 0}, eDisable, {0, 0, 0}},
        {"unlit TGA", "red.tga", {255, 0, 0}, eDisable, {0, 0, 0}},
        {"unlit JPEG", "red.jpg", {255, 0, 0}, eDisable, {0, 0, 0}},
        {"Gouraud, no light colour", "red.png", {255, 0, 0}, eGouraud, {0, 0, 0}},
        {"cel shading", "red.png", {255, 0, 0}, eCelShading, {0, 0, 0}},
        {"red light on white", "white.png", {255, 255, 255}, eGouraud, {255, 0, 0}},
    };
    for (const Case &c : cases) {
        WriteTexture(folder.File(c.texture), c.texel[0], c.texel[1], c.texel[2]);
        solidar_authoring::Ms3dModel model = model_fixtures::SquareMs3d(-20, 20, model_fixtures::Sides::Both);
        model.materials = {{"m", c.texture}};
        model.groups[0].materialIndex = 0;
        const std::string modelPath = folder.Write(std::string(c.name) + ".ms3d", solidar_authoring::WriteMs3d(model));
        for (int depth : {15, 16, 24, 32}) {
            SCOPED_TRACE(testing::Message() << c.name << " at " << depth << " bits");
            PluginHarness game(Screen{320, 200, depth});
            game.engine.SetBackgroundColour(0, 0, 0);
            AGSCharacter hero = standin::DefaultCharacter();
            hero.defview = hero.view = game.engine.AddView(8, 2, 0);
            const int character = game.engine.AddCharacter(hero);
            game.engine.EnterRoom(1);
            void *object = game.CallPointer("Solidar::Create^1", character);
            ASSERT_EQ(game.CallInt("Solidar::LoadModel^1", object, modelPath.c_str()), 1);
            game.Call("SolidarPlugin::set_Light", kInstance, c.light);
            game.Call("SolidarPlugin::set_AmbientLight", kInstance, 1.0f);
            game.Call("SolidarPlugin::SetLightColor^3", kInstance, c.lightColour[0], c.lightColour[1],
                      c.lightColour[2]);
            game.engine.RunFrame();
            const Shown shown = Count(game.engine.Screen());
            EXPECT_GT(shown.red, 400);
            EXPECT_EQ(shown.other, 0);
        }
    }
}

}  // namespace
