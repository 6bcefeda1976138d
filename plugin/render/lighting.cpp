/*
 * Turns light into numbers from 0 to 255 and installs the Allegro blenders that apply those
 * numbers to pixels. LightVertices runs on a posed model: in flat mode it stores world positions,
 * from which FaceLightValue later derives one value per triangle, and in the other modes it stores
 * a light value per shown vertex. The Apply functions and InstallCelShadingTable choose the
 * blender through Allegro's global state, so the last one installed affects all lit drawing that
 * follows. The cel blenders also share a map pointer and a lookup table kept here.
 */
#include "render/lighting.h"

#include <allegro.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "math/lanes.h"
#include "math/matrix3x4.h"
#include "render/shown_vertices.h"

namespace solidar {

namespace {

// Percentages of the texture's brightness, indexed by light level / 16: level 47 falls in band 2
// and gives 50, level 200 in band 12 and gives 100.
constexpr int8_t defaultCelShadingMap[CelShadingBands] = {50, 50, 50, 75, 75, 75, 75, 75,
                                                          75, 75, 75, 75, 100, 100, 100, 100};

// Allegro calls a blender with nothing but the pixels: the cel blenders find the map here,
// set whenever they are installed.
const int8_t *installedCelShadingMap = defaultCelShadingMap;

// Blenders for lightMode; 0 and anything not 1, 2 or 3 keep the installed one.
void InstallBlenders(const RenderSettings &settings, int mode) {
    const uint8_t *colour = settings.lightColor;
    if (mode == eFlat || mode == eGouraud) {
        if (colour[0] == 0 && colour[1] == 0 && colour[2] == 0) {
            set_trans_blender(0, 0, 0, 0);
        } else {
            set_blender_mode(LightBlend15, LightBlend16, LightBlend32, colour[0], colour[1],
                             colour[2], 0);
        }
    } else if (mode == eCelShading) {
        // Points into the settings rather than copying, so the settings must outlive the blender's
        // use, and an edit to their map shows in CelBlend15, 16 and 32 at once.
        installedCelShadingMap = settings.celShadingMap;
        set_blender_mode(CelBlend15, CelBlend16, CelBlend32, 0, 0, 0, 0);
    }
}

// Diffuse term of a unit-or-not direction n against the global light, before clamping.
float Diffuse(const RenderSettings &settings, const Vector3 &n) {
    // Not clamped at either end: a direction pointing against the light vector gives a negative
    // value, and callers cut that to 0 themselves.
    const Vector3 &l = settings.globalLightDirection;
    return (n.x * l.x + n.y * l.y + n.z * l.z) * settings.globalLightLevel;
}

// Moves from x at n = 0 to y at n = 255. With x = 200, y = 100 and n = 51 the step is 51 * 100 /
// 255 = 20, giving 180.
int LightChannel(int x, int y, int n) { return x - (n * (x - y)) / 255; }

// Entries outside 0..100 would push a channel past its bits into the next one.
int CelChannel(int x, int percent) { return std::clamp((x * percent) / 100, 0, 255); }

// Allegro interpolates the light value with rounding that can step just outside 0..255
// at a polygon's edge, and hands -1 over as an unsigned 0xFFFF...: the value is the low
// 32 bits, signed, clamped to 0..255.
int LightLevel(unsigned long n) { return std::clamp(static_cast<int>(static_cast<int32_t>(n)), 0, 255); }

int CelPercent(unsigned long n) { return installedCelShadingMap[LightLevel(n) >> 4]; }

// The cel blend as a lookup, built from a copy of the map it was made for: per band, every
// channel value already scaled by the band's percentage and clamped.
uint8_t celTable[CelShadingBands][256];
// Compared by content, so that a map edited in place, or another settings object's map, is noticed
// as well as a changed pointer would be.
int8_t celTableMap[CelShadingBands];
bool celTableBuilt = false;

// Valid once InstallCelShadingTable has filled the table; before that the rows are all zero and
// would draw black.
const uint8_t *CelBand(unsigned long n) { return celTable[LightLevel(n) >> 4]; }

// The scale tables widen 5 or 6 bits to 0..255, so that the blend arithmetic is the same at all
// depths and Pack15 or Pack16 narrows the result again.
int Red15(unsigned long p) { return _rgb_scale_5[(p >> _rgb_r_shift_15) & 31]; }
int Green15(unsigned long p) { return _rgb_scale_5[(p >> _rgb_g_shift_15) & 31]; }
int Blue15(unsigned long p) { return _rgb_scale_5[(p >> _rgb_b_shift_15) & 31]; }
unsigned long Pack15(int r, int g, int b) {
    return ((r >> 3) << _rgb_r_shift_15) | ((g >> 3) << _rgb_g_shift_15) |
           ((b >> 3) << _rgb_b_shift_15);
}

int Red16(unsigned long p) { return _rgb_scale_5[(p >> _rgb_r_shift_16) & 31]; }
int Green16(unsigned long p) { return _rgb_scale_6[(p >> _rgb_g_shift_16) & 63]; }
int Blue16(unsigned long p) { return _rgb_scale_5[(p >> _rgb_b_shift_16) & 31]; }
// Green has 6 bits at this depth, hence the shift by 2 where red and blue lose 3. Channels must
// already be within 0..255, or they spill into their neighbours.
unsigned long Pack16(int r, int g, int b) {
    return ((r >> 3) << _rgb_r_shift_16) | ((g >> 2) << _rgb_g_shift_16) |
           ((b >> 3) << _rgb_b_shift_16);
}

int Red32(unsigned long p) { return (p >> _rgb_r_shift_32) & 255; }
int Green32(unsigned long p) { return (p >> _rgb_g_shift_32) & 255; }
int Blue32(unsigned long p) { return (p >> _rgb_b_shift_32) & 255; }
// Fills the three colour channels and leaves the remaining byte 0, whatever the source pixel held
// there. The casts keep a channel shifted into the top byte out of signed overflow.
unsigned long Pack32(int r, int g, int b) {
    return (static_cast<unsigned long>(r) << _rgb_r_shift_32) |
           (static_cast<unsigned long>(g) << _rgb_g_shift_32) |
           (static_cast<unsigned long>(b) << _rgb_b_shift_32);
}

}  // namespace

// Truncates, so 127.5 gives 127. NaN fails the first comparison and comes out as 255.
int Clamp255(float v) { return static_cast<int>(v < 255 ? (v < 0 ? 0 : v) : 255); }

// The normal's sign follows the order of the corners: swapping two of them reverses it, and a lit
// face goes dark. The result has no upper limit here; FaceLightValue clamps it after adding the
// ambient light.
float FaceLight(const RenderSettings &settings, const Vector3 &p0, const Vector3 &p1, const Vector3 &p2) {
    Vector3 a, b, n;
    Vector3Subtract(p1, p0, a);
    Vector3Subtract(p0, p2, b);
    Vector3Cross(a, b, n);
    Vector3Normalize(n);
    const float d = Diffuse(settings, n);
    return d >= 0 ? d : 0;  // NaN gives 0 here, unlike the corner terms
}

void LightVertices(const RenderSettings &settings, G3DObject &model) {
    const ShownVertices shown = VerticesShown(model);
    const int32_t count = shown.count;
    if (settings.lightMode == eFlat) {
        const Matrix3x4 modelMatrix = model.modelMatrix;
        for (int32_t v = 0; v < count; ++v)
            MatrixTransformPoint(modelMatrix, model.posedVertices[shown[v]], model.render.worldVertices[shown[v]]);
        return;
    }
    // Normals are directions, so the rotation alone applies; the model's position would skew them.
    // They are not normalised again afterwards, so their length scales the light.
    const Matrix3x4 r = model.rotationMatrix;
    // Ambient light is added here for Gouraud alone; cel shading bands the diffuse term by itself.
    const bool ambient = settings.lightMode == eGouraud;
    RenderVertex *out = model.render.vertices.data();
    const Vector3 *normals = model.posedNormals.get();
    const Vector3 &l = settings.globalLightDirection;
    // Four vertices at a time, with the steps of the loop below.
    int32_t v = 0;
    for (; v + 4 <= count; v += 4) {
        const Vector3 &q0 = normals[shown[v]], &q1 = normals[shown[v + 1]], &q2 = normals[shown[v + 2]],
                      &q3 = normals[shown[v + 3]];
        const Lanes px = {q0.x, q1.x, q2.x, q3.x};
        const Lanes py = {q0.y, q1.y, q2.y, q3.y};
        const Lanes pz = {q0.z, q1.z, q2.z, q3.z};
        // The matrix is stored in rows of four; elements 3, 7 and 11, the translation, are left
        // out.
        const Lanes nx = r.m[0] * px + r.m[1] * py + r.m[2] * pz;
        const Lanes ny = r.m[4] * px + r.m[5] * py + r.m[6] * pz;
        const Lanes nz = r.m[8] * px + r.m[9] * py + r.m[10] * pz;
        Lanes d = (nx * l.x + ny * l.y + nz * l.z) * settings.globalLightLevel;
        d = d < 0 ? Lanes{} : d;  // NaN is kept, as below
        Lanes value = ambient ? (d + settings.ambientLight) * 255 : d * 255;
        // The clamp has to come before the conversion, since a float outside the integer's range
        // has no defined result.
        value = value < 255 ? (value < 0 ? Lanes{} : value) : Lanes{255, 255, 255, 255};  // Clamp255
        const LaneInts light = __builtin_convertvector(value, LaneInts);
        // Shown vertices need not be neighbours in the array, so the four results are stored one
        // by one through their indices.
        for (int k = 0; k < 4; ++k) out[shown[v + k]].light = light[k];
    }
    // Takes the up to three vertices left over: of 10, the first 8 go in fours and 2 come here.
    for (; v < count; ++v) {
        Vector3 n;
        MatrixRotatePoint(r, normals[shown[v]], n);
        float d = Diffuse(settings, n);
        if (d < 0) d = 0;  // NaN is kept and reaches Clamp255 as full light
        // With d = 0.5 and ambient 0.25, Gouraud gives 0.75 * 255 = 191; cel shading gives 127,
        // which lands in band 7.
        out[shown[v]].light = ambient ? Clamp255((d + settings.ambientLight) * 255) : Clamp255(d * 255);
    }
}

// Reads the world positions LightVertices writes in flat mode, so that must have run for the
// current pose; in other modes it leaves them untouched.
int FaceLightValue(const RenderSettings &settings, const G3DObject &model, const Triangle &t) {
    const Vector3 *world = model.render.worldVertices.data();
    const float faceLight =
        FaceLight(settings, world[t.vertexIndices[0]], world[t.vertexIndices[1]], world[t.vertexIndices[2]]);
    return Clamp255((settings.ambientLight + faceLight) * 255);
}

// Rebuilds the table when the map differs from the one it was built for, then swaps in blenders
// that read it, sparing a multiplication and division per channel. ApplyLightMode and
// ApplyLightColor put the computing blenders back in cel mode, so call this after them.
void InstallCelShadingTable(const RenderSettings &settings) {
    if (!celTableBuilt || std::memcmp(celTableMap, settings.celShadingMap, sizeof celTableMap) != 0) {
        std::memcpy(celTableMap, settings.celShadingMap, sizeof celTableMap);
        for (int band = 0; band < CelShadingBands; ++band)
            for (int x = 0; x < 256; ++x) celTable[band][x] = static_cast<uint8_t>(CelChannel(x, celTableMap[band]));
        celTableBuilt = true;
    }
    installedCelShadingMap = settings.celShadingMap;
    set_blender_mode(CelTableBlend15, CelTableBlend16, CelTableBlend32, 0, 0, 0, 0);
}

// A negative mode is stored as 0, and mode 0 leaves the previous blender in place. The light
// colour and cel map are read during the call, so set them first.
void ApplyLightMode(RenderSettings &settings, int mode) {
    InstallBlenders(settings, mode);
    settings.lightMode = mode < 0 ? 0 : static_cast<int8_t>(mode & 0xFF);
}

// Allegro receives the colour when the blender is installed, so a new colour has no effect until
// the reinstall at the end, which must follow the three stores. Values keep their low 8 bits: 256
// becomes 0.
void ApplyLightColor(RenderSettings &settings, int r, int g, int b) {
    settings.lightColor[0] = static_cast<uint8_t>(r);
    settings.lightColor[1] = static_cast<uint8_t>(g);
    settings.lightColor[2] = static_cast<uint8_t>(b);
    InstallBlenders(settings, settings.lightMode);
}

// Changes the map alone and installs nothing; table blenders keep the old percentages until
// InstallCelShadingTable runs again.
void SetDefaultCelShadingMap(RenderSettings &settings) {
    std::memcpy(settings.celShadingMap, defaultCelShadingMap, sizeof defaultCelShadingMap);
}

unsigned long LightBlend15(unsigned long x, unsigned long y, unsigned long n) {
    const int level = LightLevel(n);
    return Pack15(LightChannel(Red15(x), Red15(y), level),
                  LightChannel(Green15(x), Green15(y), level),
                  LightChannel(Blue15(x), Blue15(y), level));
}

unsigned long LightBlend16(unsigned long x, unsigned long y, unsigned long n) {
    const int level = LightLevel(n);
    return Pack16(LightChannel(Red16(x), Red16(y), level),
                  LightChannel(Green16(x), Green16(y), level),
                  LightChannel(Blue16(x), Blue16(y), level));
}

unsigned long LightBlend32(unsigned long x, unsigned long y, unsigned long n) {
    const int level = LightLevel(n);
    return Pack32(LightChannel(Red32(x), Red32(y), level),
                  LightChannel(Green32(x), Green32(y), level),
                  LightChannel(Blue32(x), Blue32(y), level));
}

// The second pixel is ignored: cel shading scales the texture's own colour, so the light colour
// plays no part.
unsigned long CelBlend15(unsigned long x, unsigned long, unsigned long n) {
    const int percent = CelPercent(n);
    return Pack15(CelChannel(Red15(x), percent), CelChannel(Green15(x), percent),
                  CelChannel(Blue15(x), percent));
}

unsigned long CelBlend16(unsigned long x, unsigned long, unsigned long n) {
    const int percent = CelPercent(n);
    return Pack16(CelChannel(Red16(x), percent), CelChannel(Green16(x), percent),
                  CelChannel(Blue16(x), percent));
}

unsigned long CelBlend32(unsigned long x, unsigned long, unsigned long n) {
    const int percent = CelPercent(n);
    return Pack32(CelChannel(Red32(x), percent), CelChannel(Green32(x), percent),
                  CelChannel(Blue32(x), percent));
}

// Gives what CelBlend15 gives for the same map, since the table's entries come from the same
// CelChannel.
unsigned long CelTableBlend15(unsigned long x, unsigned long, unsigned long n) {
    const uint8_t *band = CelBand(n);
    return Pack15(band[Red15(x)], band[Green15(x)], band[Blue15(x)]);
}

unsigned long CelTableBlend16(unsigned long x, unsigned long, unsigned long n) {
    const uint8_t *band = CelBand(n);
    return Pack16(band[Red16(x)], band[Green16(x)], band[Blue16(x)]);
}

unsigned long CelTableBlend32(unsigned long x, unsigned long, unsigned long n) {
    const uint8_t *band = CelBand(n);
    return Pack32(band[Red32(x)], band[Green32(x)], band[Blue32(x)]);
}

}  // namespace solidar
