/*
 * Checks the way from a light's direction to a lit pixel: the light value worked out for a
 * triangle's corners, the blenders that mix a texel with it, their installation in Allegro, and
 * the files that fill the cel-shading map. Expected values are exact integers, so a change in
 * rounding or clamping shows. Two pieces of state are shared: the global settings, which the
 * fixture resets before each test, and Allegro's installed blender, which it leaves as it was. A
 * test that draws must therefore install a blender first, and one that calls a cel blender
 * directly must first install cel mode, which gives the blender its map.
 */
#include <gtest/gtest.h>
#include <allegro.h>

#include <cstring>
#include <limits>
#include <string>

#include "model/allegro_startup.h"
#include "model/g3d_object.h"
#include "render/lighting.h"
#include "support/temp_dir.h"

using namespace solidar;

namespace {

// Channels are ints rather than bytes so that a case can hold values outside 0 to 255, such as 456
// or -156, and pass them on unreduced.
struct Rgb {
    int r, g, b;
};

// EXPECT_EQ compares with this operator and prints a mismatch with the one below. Both have to
// stay in Rgb's own namespace, where argument-dependent lookup finds them from inside gtest.
bool operator==(const Rgb &a, const Rgb &b) { return a.r == b.r && a.g == b.g && a.b == b.b; }
std::ostream &operator<<(std::ostream &out, const Rgb &c) {
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// Expected colours go through the same packing as the inputs, so comparisons are made at the
// precision of the depth. At 16 bits the low three bits of red and blue and the low two of green
// are dropped.
int Pack(int depth, const Rgb &c) { return makecol_depth(depth, c.r, c.g, c.b); }

// The solidar:: prefix is needed: this overload hides the one brought in by the using directive,
// so a bare StartAllegro() would find only the one-argument function and not compile.
void StartAllegro(int depth) {
    solidar::StartAllegro();
    set_color_depth(depth);
}

// The settings the light values and blenders of these tests read.
RenderSettings settings;

class LightingTest : public ::testing::Test {
protected:
    // Replacing the whole settings object undoes whatever an earlier test stored, so tests can run
    // in any order. The default map is then filled in, because many cases below count on its 50,
    // 75 and 100 percent bands.
    void SetUp() override {
        StartAllegro(32);
        settings = RenderSettings{};
        SetDefaultCelShadingMap(settings);
    }

    // The cel blenders read the map of the settings that installed them.
    static void InstallCelBlenders() { ApplyLightMode(settings, eCelShading); }
};

// ---------------------------------------------------------------- Clamp255

TEST_F(LightingTest, Clamp255TruncatesAndClamps) {
    struct Case {
        float v;
        int expected;
    };
    // Fractions are cut, not rounded: 127.5 gives 127 and 254.99 gives 254. The last row fixes the
    // result for a value that fails every ordered comparison; rewriting the clamp with its tests
    // turned round could change that 255, on which the not-a-number light cases also rely.
    const Case cases[] = {{-1000, 0}, {-0.5f, 0}, {0, 0},       {0.99f, 0},   {127.5f, 127},
                          {254.99f, 254}, {255, 255}, {255.5f, 255}, {1e9f, 255},
                          {std::numeric_limits<float>::quiet_NaN(), 255}};
    for (const Case &c : cases) EXPECT_EQ(c.expected, Clamp255(c.v)) << "v = " << c.v;
}

// ---------------------------------------------------------------- light values

constexpr float kRoot2 = 0.70710677f;

// One triangle whose three corners and normals all face along the given unit normal.
struct LitTriangle {
    G3DObject model;
    Triangle triangle{};
    Vector3 corners[3];

    // The normal must be of unit length with x = 0. The corners can only produce a face normal in
    // the y-z plane, so a normal with an x part would give flat mode a different direction from
    // the one the corner normals hold.
    explicit LitTriangle(const Vector3 &normal) {
        // (p1 - p0) x (p0 - p2) = (0, p2.z, -p2.y) for p0 = 0 and p1 = (1, 0, 0).
        corners[0] = {0, 0, 0};
        corners[1] = {1, 0, 0};
        // For the normal (0, 0, 1) this is (0, -1, 0), and the cross product above gives (0, 0, 1)
        // again.
        corners[2] = {0, -normal.z, normal.y};
        model.vertexCount = 3;
        // The model takes ownership of both arrays through reset, so the triangle's indices stay
        // valid as long as this object lives.
        model.posedVertices.reset(new Vector3[3]{corners[0], corners[1], corners[2]});
        model.posedNormals.reset(new Vector3[3]{normal, normal, normal});
        // No rotation and no translation, so the posed normals are also the normals that meet the
        // light direction.
        model.rotationMatrix = Matrix3x4{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}};
        triangle.vertexIndices[0] = 0;
        triangle.vertexIndices[1] = 1;
        triangle.vertexIndices[2] = 2;
    }

    // The mode comes from the global settings at the time of the call, so a test has to fill them
    // in before it calls this.
    void Light(int c[3]) const { CornerLightFor(settings.lightMode)(settings, model, triangle, c); }
};

// The rows below are filled in by position, so the fields must keep this order. One expected value
// serves all three corners, since LitTriangle gives them the same normal.
struct LightCase {
    const char *name;
    int8_t mode;
    float ambient;
    Vector3 direction;
    float level;
    Vector3 normal;
    int expected;
};

// Deliberately not of unit length: its dot product with the unit normal below is 1.414, which
// shows whether the code normalises the direction or only clamps the sum.
const Vector3 kDefaultDirection{0, 1, 1};
const Vector3 kTowardDefault{0, kRoot2, kRoot2};
const Vector3 kAwayFromDefault{0, -kRoot2, -kRoot2};
// What SetGlobalLight leaves for an infinite component: a product that is not a number.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
const Vector3 kNaNDirection{kNaN, 0, 0};

// The value is the ambient part plus level times the dot product, times 255, cut to an integer;
// cel mode leaves the ambient part out. Head on with ambient 0.25 and level 0.5, flat gives 0.75 *
// 255 = 191.25, so 191, and cel gives 127.5, so 127. The default direction at half level gives
// 1.414 * 0.5 * 255 = 180.3, so 180, which shows that clamping comes after the level is applied.
const LightCase kLightCases[] = {
    {"flat ambient 1 facing", eFlat, 1, kDefaultDirection, 1, kTowardDefault, 255},
    {"flat ambient 1 away", eFlat, 1, kDefaultDirection, 1, kAwayFromDefault, 255},
    {"gouraud ambient 1 away", eGouraud, 1, kDefaultDirection, 1, kAwayFromDefault, 255},
    {"cel ambient 1 away has no ambient", eCelShading, 1, kDefaultDirection, 1, kAwayFromDefault, 0},
    {"flat zero direction", eFlat, 0.5f, {0, 0, 0}, 1, kTowardDefault, 127},
    {"gouraud zero direction", eGouraud, 0.5f, {0, 0, 0}, 1, kTowardDefault, 127},
    {"cel zero direction", eCelShading, 0.5f, {0, 0, 0}, 1, kTowardDefault, 0},
    // The default direction has length sqrt 2: a diffuse term of 1.414 before clamping.
    {"flat unnormalised default", eFlat, 0, kDefaultDirection, 1, kTowardDefault, 255},
    {"gouraud unnormalised default", eGouraud, 0, kDefaultDirection, 1, kTowardDefault, 255},
    {"cel unnormalised default", eCelShading, 0, kDefaultDirection, 1, kTowardDefault, 255},
    {"flat unnormalised default at half level", eFlat, 0, kDefaultDirection, 0.5f, kTowardDefault, 180},
    {"gouraud unnormalised default at half level", eGouraud, 0, kDefaultDirection, 0.5f,
     kTowardDefault, 180},
    {"cel unnormalised default at half level", eCelShading, 0, kDefaultDirection, 0.5f,
     kTowardDefault, 180},
    {"flat turned away", eFlat, 0.5f, kDefaultDirection, 1, kAwayFromDefault, 127},
    {"gouraud turned away", eGouraud, 0.5f, kDefaultDirection, 1, kAwayFromDefault, 127},
    {"cel turned away", eCelShading, 0.5f, kDefaultDirection, 1, kAwayFromDefault, 0},
    {"flat unit light head on", eFlat, 0.25f, {0, 0, 1}, 0.5f, {0, 0, 1}, 191},
    {"gouraud unit light head on", eGouraud, 0.25f, {0, 0, 1}, 0.5f, {0, 0, 1}, 191},
    {"cel unit light head on", eCelShading, 0.25f, {0, 0, 1}, 0.5f, {0, 0, 1}, 127},
    // The face term keeps only d >= 0; the corner terms drop only d < 0, so NaN reaches
    // Clamp255, which gives 255.
    {"flat not a number", eFlat, 0.5f, kNaNDirection, 1, kTowardDefault, 127},
    {"gouraud not a number", eGouraud, 0.5f, kNaNDirection, 1, kTowardDefault, 255},
    {"cel not a number", eCelShading, 0.5f, kNaNDirection, 1, kTowardDefault, 255},
};

TEST_F(LightingTest, LightValuesPerMode) {
    for (const LightCase &c : kLightCases) {
        settings.lightMode = c.mode;
        settings.ambientLight = c.ambient;
        settings.globalLightDirection = c.direction;
        settings.globalLightLevel = c.level;
        LitTriangle lit(c.normal);
        // No row expects -1, so a corner the light function fails to write is caught.
        int values[3] = {-1, -1, -1};
        lit.Light(values);
        for (int v : values) EXPECT_EQ(c.expected, v) << c.name;
    }
}

TEST_F(LightingTest, FaceLightFollowsCornerOrderAndIsNeverNegative) {
    settings.globalLightDirection = {0, 0, 1};
    settings.globalLightLevel = 1;
    // (p1 - p0) x (p0 - p2) for these corners is +z; the reversed order faces away.
    const Vector3 p0{0, 0, 0}, p1{1, 0, 0}, p2{0, -1, 0};
    EXPECT_FLOAT_EQ(1.0f, FaceLight(settings, p0, p1, p2));
    // Swapping the last two corners turns the cross product to (0, 0, -1). Its dot product with
    // the light is -1, which has to come back as 0 rather than darken the ambient part.
    EXPECT_EQ(0.0f, FaceLight(settings, p0, p2, p1));
    // Two equal corners give a zero cross product. The result must be a plain 0, since a
    // not-a-number would fail this comparison.
    EXPECT_EQ(0.0f, FaceLight(settings, p0, p0, p1)) << "degenerate";
}

// Gouraud turns each normal by rotationMatrix and uses it as it is, unnormalised.
TEST_F(LightingTest, GouraudTurnsEachCornerNormalWithoutRenormalising) {
    settings.lightMode = eGouraud;
    settings.ambientLight = 0.25f;
    settings.globalLightDirection = {0, 1, 0};
    settings.globalLightLevel = 1;
    LitTriangle lit({0, 0, 1});
    // This corner tells the two behaviours apart: 0.25 ambient + 0.25 = 0.5, so 127, whereas a
    // renormalised normal would reach 1.25 and clamp to 255.
    lit.model.posedNormals[0] = {0.25f, 0, 0};  // turned onto +y: 0.25
    lit.model.posedNormals[1] = {0, 1, 0};      // turned onto -x: 0
    lit.model.posedNormals[2] = {2, 0, 0};      // turned onto +y, length 2
    lit.model.rotationMatrix = Matrix3x4{{0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0}};  // z by 90
    int values[3];
    CornerLightFor(eGouraud)(settings, lit.model, lit.triangle, values);
    EXPECT_EQ(127, values[0]);
    // Only the ambient part is left: 0.25 * 255 = 63.75, cut to 63.
    EXPECT_EQ(63, values[1]);
    EXPECT_EQ(255, values[2]);
}

// ---------------------------------------------------------------- blenders

using Blender = unsigned long (*)(unsigned long, unsigned long, unsigned long);

// The blender is called as (texel, colour, n), the argument order Allegro uses for lit textures.
// The cel blenders take no colour from the second argument, and the light blenders ignore
// mapEntry.
struct BlendCase {
    const char *name;
    Blender blender;
    int depth;
    Rgb texel;
    Rgb colour;  // the blender colour y
    unsigned long n;
    // An int, so that the rows can write 127, -1 and -128 plainly; the test narrows it to the
    // map's int8_t.
    int mapEntry;  // written into the band of n for the cel blenders
    Rgb expected;
};

const Rgb kWhite{255, 255, 255};
const Rgb kBlack{0, 0, 0};
const Rgb kRed{255, 0, 0};
const Rgb kTexel{200, 100, 50};
// One channel lies below kTexel's and two above, so the differences have both signs. At n = 128
// red is 200 + (-190 * 128 / 255) = 200 - 95 = 105; rounding the quotient down instead of toward
// zero would give 104.
const Rgb kLight{10, 220, 130};

// 16-bit channels are the 5/6-bit values widened by Allegro's tables: (200, 100, 50) is
// held as (206, 101, 49).
const BlendCase kBlendCases[] = {
    {"light32 n 0", LightBlend32, 32, kTexel, kLight, 0, 0, kTexel},
    {"light32 n 128, quotients toward zero", LightBlend32, 32, kTexel, kLight, 128, 0, {105, 160, 90}},
    {"light32 n 255", LightBlend32, 32, kTexel, kLight, 255, 0, kLight},
    {"light32 red light on white", LightBlend32, 32, kWhite, kRed, 128, 0, {255, 127, 127}},
    {"light16 n 0", LightBlend16, 16, kWhite, kRed, 0, 0, kWhite},
    {"light16 red light on white", LightBlend16, 16, kWhite, kRed, 128, 0, {255, 127, 127}},
    {"light16 n 255", LightBlend16, 16, kWhite, kRed, 255, 0, kRed},
    {"light16 widened channels", LightBlend16, 16, kTexel, kBlack, 128, 0, {103, 51, 25}},
    {"cel32 entry 100", CelBlend32, 32, kTexel, kLight, 0, 100, kTexel},
    {"cel32 entry 0", CelBlend32, 32, kTexel, kLight, 128, 0, kBlack},
    {"cel32 entry 75", CelBlend32, 32, kTexel, kLight, 255, 75, {150, 75, 37}},
    {"cel32 entry 44", CelBlend32, 32, kTexel, kLight, 128, 44, {88, 44, 22}},
    {"cel32 entry 127 clamps", CelBlend32, 32, kWhite, kBlack, 128, 127, kWhite},
    {"cel32 entry 127 below the clamp", CelBlend32, 32, kTexel, kBlack, 128, 127, {254, 127, 63}},
    {"cel32 entry -1 clamps", CelBlend32, 32, kTexel, kBlack, 255, -1, kBlack},
    {"light15 red light on white", LightBlend15, 15, kWhite, kRed, 128, 0, {255, 127, 127}},
    {"light15 widened channels", LightBlend15, 15, kTexel, kBlack, 128, 0, {103, 50, 25}},
    {"cel15 entry 50", CelBlend15, 15, kWhite, kBlack, 255, 50, {127, 127, 127}},
    {"cel15 entry 127 clamps", CelBlend15, 15, kWhite, kBlack, 128, 127, kWhite},
    {"cel16 entry 100", CelBlend16, 16, kWhite, kBlack, 0, 100, kWhite},
    {"cel16 entry 0", CelBlend16, 16, kWhite, kBlack, 128, 0, kBlack},
    {"cel16 entry 50", CelBlend16, 16, kWhite, kBlack, 255, 50, {127, 127, 127}},
    {"cel16 entry 127 clamps", CelBlend16, 16, kWhite, kBlack, 128, 127, kWhite},
    {"cel16 entry -128 clamps", CelBlend16, 16, kWhite, kBlack, 128, -128, kBlack},
};

// The blenders are installed once, yet the map is changed in every round. This works because a cel
// blender reads the live map of the settings and not a copy taken at installation.
TEST_F(LightingTest, BlendersAreBitExact) {
    InstallCelBlenders();
    for (const BlendCase &c : kBlendCases) {
        // Undoes the entry the previous row wrote, so that each row differs from the default map
        // in one band only.
        SetDefaultCelShadingMap(settings);
        // n must stay within 0 to 255 here, since n >> 4 indexes a map of 16 entries. For n = 255
        // it is band 15, where an entry of 75 turns (200, 100, 50) into (150, 75, 37).
        settings.celShadingMap[c.n >> 4] = static_cast<int8_t>(c.mapEntry);
        const unsigned long result =
            c.blender(Pack(c.depth, c.texel), Pack(c.depth, c.colour), c.n);
        EXPECT_EQ(static_cast<unsigned long>(Pack(c.depth, c.expected)), result) << c.name;
    }
}

// Allegro can hand a blender -1 (as an unsigned long, whole or in its low 32 bits) or 256 at
// a polygon's edge: every blender at every depth reads them as 0 and 255.
TEST_F(LightingTest, LightValuesOutsideTheRangeAreClampedByEveryBlender) {
    // Where unsigned long has 64 bits the first two values differ, and both must count as
    // negative, so the sign has to be taken from the low 32 bits. Unclamped, either would index
    // far outside the map.
    const unsigned long below[] = {static_cast<unsigned long>(-1), 0xFFFFFFFFul, static_cast<unsigned long>(-300)};
    // 256 is the smallest value that goes wrong: 256 >> 4 is 16, one past the last band.
    const unsigned long above[] = {256, 0x10000, 0x7FFFFFFF};
    const struct {
        Blender light, cel;
        int depth;
    } depths[] = {{LightBlend15, CelBlend15, 15}, {LightBlend16, CelBlend16, 16}, {LightBlend32, CelBlend32, 32}};
    // The middle bands hold 50 so that a value clamped to the wrong place comes out grey, neither
    // the black of band 0 nor the white of band 15.
    for (int entry = 0; entry < CelShadingBands; ++entry) settings.celShadingMap[entry] = 50;
    settings.celShadingMap[0] = 0;
    settings.celShadingMap[15] = 100;
    InstallCelBlenders();
    for (const auto &d : depths) {
        const unsigned long black = Pack(d.depth, kBlack), white = Pack(d.depth, kWhite);
        for (unsigned long n : below) {
            EXPECT_EQ(d.light(black, white, n), black) << d.depth << " n " << n;
            EXPECT_EQ(d.cel(white, 0, n), black) << d.depth << " n " << n;
        }
        for (unsigned long n : above) {
            EXPECT_EQ(d.light(black, white, n), white) << d.depth << " n " << n;
            EXPECT_EQ(d.cel(white, 0, n), white) << d.depth << " n " << n;
        }
    }
}

// Only the expected band holds 100 and the others hold 0, so reading a neighbouring band gives
// black instead of the texel. The pairs 15/16, 47/48 and 191/192 sit on either side of a band
// edge.
TEST_F(LightingTest, CelBandIsTheLightValueDividedBySixteen) {
    struct Case {
        unsigned long n;
        int band;
    };
    const Case cases[] = {{0, 0}, {15, 0}, {16, 1}, {47, 2}, {48, 3}, {191, 11}, {192, 12}, {240, 15}, {255, 15}};
    InstallCelBlenders();
    for (int entry = 0; entry < CelShadingBands; ++entry) settings.celShadingMap[entry] = 0;
    for (const Case &c : cases) {
        settings.celShadingMap[c.band] = 100;
        EXPECT_EQ(static_cast<unsigned long>(makecol32(200, 100, 50)),
                  CelBlend32(makecol32(200, 100, 50), 0, c.n))
            << "n = " << c.n;
        // Clearing the band again keeps this row's 100 from satisfying the next row by accident.
        settings.celShadingMap[c.band] = 0;
    }
}

// 47 >> 4 is band 2, at 50 percent, and 48 >> 4 is band 3, at 75 percent. One step of light
// therefore moves the red channel from 100 to 150.
TEST_F(LightingTest, DefaultMapDrawsFortySevenAtHalfAndFortyEightAtThreeQuarters) {
    const int8_t expected[CelShadingBands] = {50, 50, 50, 75, 75, 75, 75, 75,
                                              75, 75, 75, 75, 100, 100, 100, 100};
    for (int k = 0; k < CelShadingBands; ++k) EXPECT_EQ(expected[k], settings.celShadingMap[k]);
    InstallCelBlenders();
    EXPECT_EQ(static_cast<unsigned long>(makecol32(100, 50, 25)),
              CelBlend32(makecol32(200, 100, 50), 0, 47));
    EXPECT_EQ(static_cast<unsigned long>(makecol32(150, 75, 37)),
              CelBlend32(makecol32(200, 100, 50), 0, 48));
}

// ---------------------------------------------------------------- blender installation

// The raw pixel a lit textured polygon gets from a white texel at light value c, through
// whatever blender is installed.
int DrawLitWhite(int depth, int c) {
    BITMAP *texture = create_bitmap_ex(depth, 4, 4);
    BITMAP *target = create_bitmap_ex(depth, 16, 16);
    clear_to_color(texture, makecol_depth(depth, 255, 255, 255));
    // The background is magenta, a colour no test expects, so a polygon that is not drawn cannot
    // pass for a lit one.
    clear_to_color(target, makecol_depth(depth, 255, 0, 255));
    V3D_f a{0, 0, 1, 0, 0, c}, b{16, 0, 1, 4, 0, c}, d{16, 16, 1, 4, 4, c}, e{0, 16, 1, 0, 4, c};
    quad3d_f(target, POLYTYPE_PTEX_LIT, texture, &a, &b, &d, &e);
    // The pixel has to be read before the bitmaps are destroyed. It is returned unconverted, to be
    // compared with Pack at the same depth.
    const int pixel = getpixel(target, 8, 8);
    destroy_bitmap(target);
    destroy_bitmap(texture);
    return pixel;
}

// Stands for "whatever was installed before": a blender no call under test installs.
unsigned long Marker16(unsigned long, unsigned long, unsigned long) { return makecol16(8, 16, 24); }
// Its arguments are ignored, so the drawn pixel is (1, 2, 3) at any light value.
unsigned long Marker32(unsigned long, unsigned long, unsigned long) { return makecol32(1, 2, 3); }

// The installed blender is recognised by the pixels it draws, not by its address. On a white
// texel, light 255 and light 0 give white and black for Translucency, the light colour and white
// for LightColour, and white and half grey for Cel.
enum class Installed { Marker, Translucency, LightColour, Cel };

// Each row gives the state before one call and the state and blender expected after it. Only one
// of mode and colour is used, as setsColour says; the other is a filler.
struct InstallCase {
    const char *name;
    int8_t modeBefore;
    Rgb colourBefore;
    bool setsColour;  // ApplyLightColor(settings, colour) instead of ApplyLightMode(settings, mode)
    // Wider than the stored int8_t on purpose: 257 narrows to 1, yet the row expects no blender to
    // be installed for it, so the choice must be made on the full value.
    int mode;
    Rgb colour;
    Installed installed;
    int storedMode;
    Rgb storedColour;
};

const Rgb kOrange{200, 100, 50};

// Rows that change the mode start from a different one, so that the store itself is seen: those
// ending at 0 begin in eFlat, those ending at 1 to 4 in eDisable. The (1, 0, 0) row shows that a
// single nonzero channel is enough to leave translucency. In the last row only the low bytes are
// kept: 456 becomes 200 and -156 becomes 100.
const InstallCase kInstallCases[] = {
    {"mode 0", eFlat, kOrange, false, 0, {}, Installed::Marker, 0, kOrange},
    {"mode 1 black", eDisable, kBlack, false, 1, {}, Installed::Translucency, 1, kBlack},
    {"mode 2 black", eDisable, kBlack, false, 2, {}, Installed::Translucency, 2, kBlack},
    {"mode 1 coloured", eDisable, kOrange, false, 1, {}, Installed::LightColour, 1, kOrange},
    {"mode 2 coloured", eDisable, kOrange, false, 2, {}, Installed::LightColour, 2, kOrange},
    {"mode 3 black", eDisable, kBlack, false, 3, {}, Installed::Cel, 3, kBlack},
    {"mode 3 coloured", eDisable, kOrange, false, 3, {}, Installed::Cel, 3, kOrange},
    {"mode 4", eDisable, kOrange, false, 4, {}, Installed::Marker, 4, kOrange},
    {"mode -3 stores 0", eFlat, kOrange, false, -3, {}, Installed::Marker, 0, kOrange},
    {"mode 257 stores 1", eDisable, kOrange, false, 257, {}, Installed::Marker, 1, kOrange},
    {"colour black in flat", eFlat, kOrange, true, 0, kBlack, Installed::Translucency, 1, kBlack},
    {"colour (1, 0, 0) in flat", eFlat, kBlack, true, 0, {1, 0, 0}, Installed::LightColour, 1, {1, 0, 0}},
    {"colour in gouraud", eGouraud, kBlack, true, 0, kOrange, Installed::LightColour, 2, kOrange},
    {"colour in cel", eCelShading, kBlack, true, 0, kOrange, Installed::Cel, 3, kOrange},
    {"colour in disable", eDisable, kBlack, true, 0, kOrange, Installed::Marker, 0, kOrange},
    {"colour low bytes", eFlat, kBlack, true, 0, {456, -156, 50}, Installed::LightColour, 1, kOrange},
};

TEST_F(LightingTest, ModeAndColourInstallTheirBlenders) {
    for (const InstallCase &c : kInstallCases) {
        // The fields are written directly, because the Apply functions would install a blender as
        // well as store the value.
        settings.lightMode = c.modeBefore;
        settings.lightColor[0] = static_cast<uint8_t>(c.colourBefore.r);
        settings.lightColor[1] = static_cast<uint8_t>(c.colourBefore.g);
        settings.lightColor[2] = static_cast<uint8_t>(c.colourBefore.b);
        // Has to be repeated for each row, since Allegro keeps the last blender and an earlier
        // row's could otherwise pass as this one's. The third function serves both 24 and 32 bits.
        // The 15-bit slot is null, so nothing may be drawn at that depth while the markers are in
        // place.
        set_blender_mode(nullptr, Marker16, Marker32, 0, 0, 0, 0);
        if (c.setsColour) {
            ApplyLightColor(settings, c.colour.r, c.colour.g, c.colour.b);
        } else {
            ApplyLightMode(settings, c.mode);
        }
        EXPECT_EQ(c.storedMode, settings.lightMode) << c.name;
        const Rgb stored{settings.lightColor[0], settings.lightColor[1],
                         settings.lightColor[2]};
        EXPECT_EQ(c.storedColour, stored) << c.name;

        // Light 255 tells them apart: the marker keeps its colour, translucency keeps
        // the texel, the light-colour blender gives the light colour; the cel blender
        // scales by band 15 (100 %), so light 0 (band 0, 50 %) is drawn as well.
        const int full = DrawLitWhite(32, 255);
        const int dark = DrawLitWhite(32, 0);
        switch (c.installed) {
            case Installed::Marker:
                EXPECT_EQ(Pack(32, {1, 2, 3}), full) << c.name;
                break;
            case Installed::Translucency:
                EXPECT_EQ(Pack(32, kWhite), full) << c.name;
                EXPECT_EQ(Pack(32, kBlack), dark) << c.name;
                break;
            case Installed::LightColour:
                EXPECT_EQ(Pack(32, c.storedColour), full) << c.name;
                EXPECT_EQ(Pack(32, kWhite), dark) << c.name;
                break;
            case Installed::Cel:
                EXPECT_EQ(Pack(32, kWhite), full) << c.name;
                EXPECT_EQ(Pack(32, {127, 127, 127}), dark) << c.name;
                break;
        }
    }
}

// A black light colour selects translucency, in which the light value sets how much of the texel
// is kept: white at light 128 comes out as 128.
TEST_F(LightingTest, TranslucencyBlenderDarkensTowardBlack) {
    ApplyLightColor(settings, 0, 0, 0);
    ApplyLightMode(settings, eFlat);
    EXPECT_EQ(Pack(32, {128, 128, 128}), DrawLitWhite(32, 128));
}

TEST_F(LightingTest, ChangingModeReinstallsTheStoredColour) {
    ApplyLightMode(settings, eFlat);
    ApplyLightColor(settings, 200, 100, 50);
    // Wipes out the blender that ApplyLightColor installed, so the orange drawn below can only
    // come from the mode change reading the stored colour.
    set_blender_mode(nullptr, Marker16, Marker32, 0, 0, 0, 0);
    ApplyLightMode(settings, eGouraud);
    EXPECT_EQ(Pack(32, kOrange), DrawLitWhite(32, 255));
    // Each channel moves from 255 toward the light colour by 128/255, with quotients cut toward
    // zero: red is 255 - 55 * 128 / 255 = 255 - 27 = 228.
    EXPECT_EQ(Pack(32, {228, 178, 153}), DrawLitWhite(32, 128));
}

TEST_F(LightingTest, SixteenBitPolygonsUseTheSixteenBitBlenders) {
    set_color_depth(16);
    ApplyLightMode(settings, eCelShading);
    // 128 >> 4 is band 8, which the default map holds at 75 percent: 255 * 75 / 100 = 191.
    EXPECT_EQ(Pack(16, {191, 191, 191}), DrawLitWhite(16, 128)) << "75 % of white";
    // The mode is still cel here, so this stores the colour and keeps the cel blender; the mode
    // change that follows brings in the light-colour blender.
    ApplyLightColor(settings, 255, 0, 0);
    ApplyLightMode(settings, eFlat);
    EXPECT_EQ(Pack(16, {255, 127, 127}), DrawLitWhite(16, 128));
}

// A 15-bit game passes the depth check: its lit polygons need blenders of their own.
TEST_F(LightingTest, FifteenBitPolygonsHaveBlendersToo) {
    set_color_depth(15);
    ApplyLightMode(settings, eCelShading);
    EXPECT_EQ(Pack(15, {191, 191, 191}), DrawLitWhite(15, 128)) << "75 % of white";
    ApplyLightColor(settings, 255, 0, 0);
    ApplyLightMode(settings, eFlat);
    EXPECT_EQ(Pack(15, {255, 127, 127}), DrawLitWhite(15, 128));
    // At light 0 the light colour has no share, so the white texel must come through unchanged
    // although the light is red.
    EXPECT_EQ(Pack(15, kWhite), DrawLitWhite(15, 0));
}

// ---------------------------------------------------------------- .shd files

class LightMapTest : public LightingTest {
protected:
    // Must stay declared before folder, whose initialiser calls dir.path(); members are
    // initialised in order of declaration.
    TempDir dir;
    const std::string folder = dir.path();

    std::string Write(const char *name, const std::string &text) { return dir.WriteText(name, text); }

    // Taking the array by reference makes the compiler reject a table that does not have exactly
    // one entry per band.
    static void ExpectMap(const int8_t (&expected)[CelShadingBands]) {
        for (int k = 0; k < CelShadingBands; ++k) {
            EXPECT_EQ(expected[k], settings.celShadingMap[k]) << "entry " << k;
        }
    }
};

const int8_t kDefaultMap[CelShadingBands] = {50, 50, 50, 75, 75, 75, 75, 75,
                                             75, 75, 75, 75, 100, 100, 100, 100};

// The files with a wrong ending do exist, so only the name can be the reason for refusing them;
// the last row has the right ending but no file. This separates the check of the name from the
// opening of the file.
TEST_F(LightMapTest, RefusedNamesLeaveTheMapAlone) {
    struct Case {
        const char *name;
        bool written;
        const char *message;
    };
    const Case cases[] = {
        {"bands.shd.txt", true, "G3DObject::LoadLightMap - Unknown file format: "},
        {"bandsshd", true, "G3DObject::LoadLightMap - Unknown file format: "},
        {"bands.sh", true, "G3DObject::LoadLightMap - Unknown file format: "},
        {"missing.shd", false, "G3DObject::LoadLightMap - Unable to open file: "},
    };
    for (const Case &c : cases) {
        const std::string path = c.written ? Write(c.name, "1\n2\n") : folder + "/" + c.name;
        // Cleared so that a message left by the previous row cannot match.
        errorMessage[0] = 0;
        EXPECT_EQ(0, G3DObject::LoadLightMap(path.c_str(), settings.celShadingMap)) << c.name;
        EXPECT_EQ(std::string(c.message) + path, errorMessage) << c.name;
        ExpectMap(kDefaultMap);
    }
}

TEST_F(LightMapTest, NoNameAtAllIsAnUnknownFormat) {
    // A null name has to be turned away before anything reads it; the message then ends after its
    // prefix, with no name added.
    EXPECT_EQ(0, G3DObject::LoadLightMap(nullptr, settings.celShadingMap));
    EXPECT_STREQ("G3DObject::LoadLightMap - Unknown file format: ", errorMessage);
}

TEST_F(LightMapTest, LongNamesAreCutToTheMessageBuffer) {
    // The right ending lets the name past the format check, so it is the open that fails. The path
    // has 405 characters and the prefix 47, and only 255 of the total may remain.
    const std::string path = "/" + std::string(400, 'x') + ".shd";
    EXPECT_EQ(0, G3DObject::LoadLightMap(path.c_str(), settings.celShadingMap));
    EXPECT_EQ(255u, std::strlen(errorMessage));
    EXPECT_EQ(0, std::strncmp(errorMessage, "G3DObject::LoadLightMap - Unable to open file: /xxx", 51));
}

// A load writes one entry per line read and leaves the rest alone, so an empty file succeeds and
// changes nothing. Values keep their low byte: 300 becomes 44 and -129 becomes 127. Text without a
// leading number counts as 0. The 256-character line is read in two pieces, zeros giving 0 and the
// rest giving 12, so the 5 lands in entry 2. The seventeenth number has no entry to go to and is
// dropped.
TEST_F(LightMapTest, FilesSetAsManyEntriesAsTheyHaveLines) {
    struct Case {
        const char *name;
        std::string text;
        int8_t expected[CelShadingBands];
    };
    const Case cases[] = {
        {"capital.SHD", "10\n20\n30\n", {10, 20, 30, 75, 75, 75, 75, 75, 75, 75, 75, 75, 100, 100, 100, 100}},
        {"three.shd", "10\n20\n30\n", {10, 20, 30, 75, 75, 75, 75, 75, 75, 75, 75, 75, 100, 100, 100, 100}},
        {"low-byte.shd", "300\n-1\n256\n-129\n", {44, -1, 0, 127, 75, 75, 75, 75, 75, 75, 75, 75, 100, 100, 100, 100}},
        {"atoi.shd", "  +42\nabc\n7 percent\n-\n", {42, 0, 7, 0, 75, 75, 75, 75, 75, 75, 75, 75, 100, 100, 100, 100}},
        {"no-final-break.shd", "1\n2", {1, 2, 50, 75, 75, 75, 75, 75, 75, 75, 75, 75, 100, 100, 100, 100}},
        {"empty.shd", "", {50, 50, 50, 75, 75, 75, 75, 75, 75, 75, 75, 75, 100, 100, 100, 100}},
        {"long-line.shd", std::string(254, '0') + "12\n5\n",
         {0, 12, 5, 75, 75, 75, 75, 75, 75, 75, 75, 75, 100, 100, 100, 100}},
        {"seventeen.shd", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\n14\n15\n16\n17\n",
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
    };
    for (const Case &c : cases) {
        // Without this, entries set by a longer earlier file would remain behind a shorter one.
        SetDefaultCelShadingMap(settings);
        const std::string path = Write(c.name, c.text);
        // Shows that a successful load leaves the message as it was.
        std::strcpy(errorMessage, "untouched");
        EXPECT_EQ(1, G3DObject::LoadLightMap(path.c_str(), settings.celShadingMap)) << c.name;
        EXPECT_STREQ("untouched", errorMessage) << c.name;
        SCOPED_TRACE(c.name);
        ExpectMap(c.expected);
    }
}

// -1 from a file is stored as 255 and read back by the cel blender as -1: black.
TEST_F(LightMapTest, MinusOneIsReadByTheCelBlenderAsMinusOne) {
    ASSERT_EQ(1, G3DObject::LoadLightMap(Write("minus.shd", "-1\n").c_str(), settings.celShadingMap));
    InstallCelBlenders();
    EXPECT_EQ(0xFF, static_cast<uint8_t>(settings.celShadingMap[0]));
    // Light 10 falls in band 0, the entry just loaded. Read as 255 percent it would brighten the
    // texel; as -1 percent each channel goes below zero and clamps to 0.
    EXPECT_EQ(0ul, CelBlend32(makecol32(200, 100, 50), 0, 10));
}

}  // namespace
