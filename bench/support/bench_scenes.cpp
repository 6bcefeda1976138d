/*
 * Supplies the models the benchmarks draw and the off-screen target they draw into. LoadModel
 * writes or finds a model file and loads it, Place then turns, scales and centres it through trial
 * renders into a Target, and ReportRatio turns the summed times into counters. Target and
 * LoadModel each start Allegro themselves, so either may come first, but Place needs both. Colour
 * depth, current z-buffer and projection viewport are global to Allegro, so the Target built last
 * decides them.
 */
#include "support/bench_scenes.h"

#include <allegro.h>
#include <loadpng.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "authoring/authoring.h"
#include "math/matrix3x4.h"
#include "model/allegro_startup.h"
#include "render/lighting.h"
#include "render/render_pipeline.h"
#include "state/screen.h"

namespace bench_scenes {

namespace au = solidar_authoring;
using namespace solidar;

namespace {

// The uint16_t casts in GridModel limit this: 101 x 101 = 10201 vertices and 20000 triangles fit,
// but a side of 182 would give 66248 triangles and wrap their indices.
constexpr int GridSide = 100;  // 2 x 100 x 100 = 20 000 triangles
constexpr int GridTexture = 64;
// Hills steep enough that, seen at a slant, their far slopes turn away: a silhouette.
constexpr float GridHills = 8;

bool WriteChecker(const std::string &path) {
    BITMAP *bitmap = create_bitmap_ex(32, GridTexture, GridTexture);
    // Bit 3 of x ^ y changes every 8 pixels in either direction, which gives 8-pixel squares: (8,
    // 0) yields 8 and the first colour, (8, 8) yields 0 and the second.
    for (int y = 0; y < GridTexture; ++y)
        for (int x = 0; x < GridTexture; ++x)
            putpixel(bitmap, x, y, ((x ^ y) & 8) ? makecol32(230, 180, 40) : makecol32(40, 90, 200));
    const bool ok = save_png(path.c_str(), bitmap, nullptr) == 0;
    destroy_bitmap(bitmap);
    return ok;
}

// A rolling height field, every vertex shared, textured across its whole extent.
au::Ms3dModel GridModel() {
    au::Ms3dModel model;
    // Row by row with 101 vertices to a row, so index(0, 1) is 101. The vertex loop below must
    // push in this same order.
    auto index = [](int x, int y) { return uint16_t(y * (GridSide + 1) + x); };
    for (int y = 0; y <= GridSide; ++y)
        for (int x = 0; x <= GridSide; ++x)
            model.vertices.push_back({{float(x - GridSide / 2), float(y - GridSide / 2),
                                       GridHills * std::sin(x / 7.0f) * std::cos(y / 9.0f)},
                                      -1});
    au::Ms3dGroup group{"grid", {}, 0};
    auto corner = [&](au::Ms3dTriangle &t, int k, int x, int y) {
        t.vertexIndices[k] = index(x, y);
        t.s[k] = float(x) / GridSide;
        t.t[k] = float(y) / GridSide;
    };
    for (int y = 0; y < GridSide; ++y)
        for (int x = 0; x < GridSide; ++x) {
            // Both triangles share the diagonal from (x, y) to (x + 1, y + 1) and run round in the
            // same direction, so they face the same way.
            au::Ms3dTriangle a, b;
            corner(a, 0, x, y), corner(a, 1, x + 1, y), corner(a, 2, x + 1, y + 1);
            corner(b, 0, x, y), corner(b, 1, x + 1, y + 1), corner(b, 2, x, y + 1);
            for (const au::Ms3dTriangle &t : {a, b}) {
                // Taken before the push, the size is the index the triangle is about to get.
                group.triangleIndices.push_back(uint16_t(model.triangles.size()));
                model.triangles.push_back(t);
            }
        }
    model.groups = {group};
    model.materials = {{"grid", ".\\grid.png"}};
    return model;
}

}  // namespace

// The presence of hero.ms3d stands for the whole set of samples: once it can be opened, nothing is
// written again. The reason is set only on failure.
bool WriteSampleFiles(const TempDir &dir, std::string &reason) {
    if (std::ifstream(dir.File("hero.ms3d")).good()) return true;
    const std::string command = std::string("'") + SOLIDAR_MAKE_SAMPLES_PATH + "' '" + dir.path() + "' >/dev/null";
    if (std::system(command.c_str()) == 0) return true;
    reason = "solidar_make_samples failed";
    return false;
}

// The order matters: bitmap and magenta both follow the current colour depth, the z-buffer takes
// its size from the bitmap, and ClearAll needs all three.
Target::Target(int depth) {
    StartAllegro();
    set_color_depth(depth);
    bitmap = create_bitmap(ScreenWidth, ScreenHeight);
    zbuffer = create_zbuffer(bitmap);
    magenta = makecol(255, 0, 255);
    ClearAll();
    set_zbuffer(zbuffer);
    SizeEdgeFillRows(*fillRows, ScreenWidth, ScreenHeight);
    set_projection_viewport(0, 0, ScreenWidth, ScreenHeight);
    MatrixTranslation(settings.viewMatrix, Vector3{0, 0, 150});
    SetDefaultCelShadingMap(settings);
    set_trans_blender(0, 0, 0, 0);
}

// Hands out plain pointers to buffers this Target owns, so the result must not be used after the
// Target is gone.
RenderTarget Target::Screen() const {
    return RenderTarget{bitmap, zbuffer, ScreenWidth, ScreenHeight, ScreenProjection(), fillRows.get()};
}

Target::~Target() {
    destroy_zbuffer(zbuffer);
    destroy_bitmap(bitmap);
}

void Target::Clear(int left, int right, int top, int bottom) {
    // Bounds are inclusive, and crossed ones mean that nothing was drawn. They must not reach
    // rectfill, which takes its corners in either order and would paint.
    if (left > right || top > bottom) return;
    rectfill(bitmap, left, top, right, bottom, magenta);
    // Allegro's z-buffer holds reciprocal depths as floats. All-zero bits are 0.0f, the farthest
    // depth, so this matches clear_zbuffer with 0.
    rectfill(zbuffer, left, top, right, bottom, 0);
}

void Target::ClearAll() {
    clear_to_color(bitmap, magenta);
    clear_zbuffer(zbuffer, 0);
}

std::vector<uint8_t> Target::Picture() const {
    // Rounds up to whole bytes: depth 15 gives 22 / 8 = 2 and depth 32 gives 4. At 640 pixels and
    // 32 bits a row is 2560 colour bytes followed by 2560 depth bytes.
    const size_t pixelRow = size_t(ScreenWidth) * size_t((bitmap_color_depth(bitmap) + 7) / 8);
    const size_t depthRow = size_t(ScreenWidth) * sizeof(float);
    std::vector<uint8_t> picture;
    picture.reserve((pixelRow + depthRow) * ScreenHeight);
    for (int y = 0; y < ScreenHeight; ++y) {
        picture.insert(picture.end(), bitmap->line[y], bitmap->line[y] + pixelRow);
        picture.insert(picture.end(), zbuffer->line[y], zbuffer->line[y] + depthRow);
    }
    return picture;
}

bool LoadModel(const std::string &name, const TempDir &dir, G3DObject &model, std::string &reason) {
    StartAllegro();
    std::string path;
    if (name == "grid20k") {
        path = dir.File("grid.ms3d");
        // Unlike the samples, the grid is written anew at each call. The texture comes first, and
        // if that fails the model file is not written.
        if (!WriteChecker(dir.File("grid.png")) || !au::WriteFile(path, au::WriteMs3d(GridModel()))) {
            reason = "cannot write the grid";
            return false;
        }
    } else if (name == "jeep1") {
        path = "/usr/share/assimp/models/MS3D/jeep1.ms3d";
    } else if (name == "wuson") {
        path = "/usr/share/assimp/models/MS3D/Wuson.ms3d";
    } else if (name == "sample") {
        if (!WriteSampleFiles(dir, reason)) return false;
        path = dir.File("hero.ms3d");
    }
    if (model.LoadModel(path.c_str()) != 1) {
        reason = errorMessage;
        return false;
    }
    if (name == "sample") {
        // Mid-stride, between two keys.
        if (model.LoadAnimation(0, 0, 23, path.c_str()) != 1 || model.UpdatePose(0, 5.5f) != 1) {
            reason = errorMessage;
            return false;
        }
    }
    return true;
}

// Searches for the scale by rendering and measuring. A nonzero height is matched in pixel rows;
// otherwise the area of the drawn rectangle, not of the covered pixels, is brought to
// screenFraction of the screen.
void Place(G3DObject &model, Target &target, double screenFraction, int height) {
    Vector3 low{1e30f, 1e30f, 1e30f}, high{-1e30f, -1e30f, -1e30f};
    for (int32_t v = 0; v < model.vertexCount; ++v) {
        const Vector3 &p = model.posedVertices[v];
        low = {std::fmin(low.x, p.x), std::fmin(low.y, p.y), std::fmin(low.z, p.z)};
        high = {std::fmax(high.x, p.x), std::fmax(high.y, p.y), std::fmax(high.z, p.z)};
    }
    const Vector3 centre{(low.x + high.x) / 2, (low.y + high.y) / 2, (low.z + high.z) / 2};
    // A grid lies flat across the view: tilted back, its hills stand out against each other.
    if (model.triangleCount > 10000) model.SetOrientation(1.0f, 0.3f, 0); else model.SetOrientation(0.2f, 0.5f, 0);
    model.scale = 1;
    // With the position at zero, the transformed centre shows how far rotation and scale carry it
    // from the origin; the negated offset as position cancels that.
    auto centre_on_screen = [&]() {
        model.position = {0, 0, 0};
        UpdateTransforms(model, target.settings.viewMatrix);
        Vector3 c;
        MatrixTransformPoint(model.modelMatrix, centre, c);
        model.position = {-c.x, -c.y, -c.z};
    };
    // Under perspective the drawn size does not grow exactly with the scale, so one correction is
    // not enough and up to six close in on it.
    for (int round = 0; round < 6; ++round) {
        centre_on_screen();
        const PixelRect r = Render(model, target.settings, target.Screen());
        target.Clear(r.left, r.right, r.top, r.bottom);
        if (r.Empty()) break;
        const double have = height ? double(r.bottom - r.top + 1)
                                   : double(r.right - r.left + 1) * double(r.bottom - r.top + 1);
        const double want = height ? double(height) : screenFraction * ScreenWidth * ScreenHeight;
        // Area grows with the square of the scale, hence the root: 25600 pixels where 102400 are
        // wanted doubles it. Height is linear: 100 rows where 150 are wanted gives 1.5.
        model.scale *= float(height ? want / have : std::sqrt(want / have));
    }
    // The last change of scale moved the centre again.
    centre_on_screen();
}

void ReportRatio(benchmark::State &state, double oursTotalUs, double floorTotalUs) {
    const double n = double(state.iterations());
    state.counters["ours_us"] = oursTotalUs / n;
    state.counters["floor_us"] = floorTotalUs / n;
    // Totals of 3000 and 2000 microseconds give 1.5. A floor total of zero reports 0 instead of
    // dividing by it.
    state.counters["ratio"] = floorTotalUs > 0 ? oursTotalUs / floorTotalUs : 0;
}

}  // namespace bench_scenes
