// The floor shadow against the render it accompanies: a model a third of the screen high
// in camera mode, Gouraud-lit, drawn and moved into a sprite of its size as the frame update
// does, once without and once with its shadow, in the same iterations. ratio = what the
// shadow adds (its drawing, and the move with the shadow in place of the plain move) / the
// plain render and move; the target is at most 0.3. The models: the bundled sample character (closed, so
// half its faces cast the shadow) and the jeep of the assimp package (1136 of its 2032
// triangles in open surfaces, whose every face casts); the light straight down or slanting
// (the shadow about 0.7 of the model's height long).
#include <allegro.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "math/matrix3x4.h"
#include "model/g3d_object.h"
#include "render/floor_shadow.h"
#include "render/lighting.h"
#include "render/picture_move.h"
#include "render/render_pipeline.h"
#include "support/bench_scenes.h"

using namespace solidar;

namespace {

using bench_scenes::Clock;
using bench_scenes::ScreenHeight;
using bench_scenes::ScreenWidth;
constexpr float kTarget = 0.3f;
const char *const JeepPath = "/usr/share/assimp/models/MS3D/jeep1.ms3d";

const TempDir &Files() {
    static const TempDir dir;
    return dir;
}

double Seconds(Clock::time_point from, Clock::time_point to) { return std::chrono::duration<double>(to - from).count(); }

void BM_FloorShadow(benchmark::State &state) {
    bench_scenes::Target screen(static_cast<int>(state.range(0)));
    const RenderTarget target = screen.Screen();

    // The camera a game sets for a room seen from above; the light travels down (and toward
    // the viewer: from above and behind).
    CameraSettings camera;
    camera.cameraHeight = 60;
    camera.cameraRotation = 20;
    RenderSettings &settings = screen.settings;
    Matrix3x4 floor{};
    BuildCameraMatrix(camera, settings.viewMatrix);
    ComputeFloorMapping(settings.viewMatrix, target.projection, floor);
    ApplyLightMode(settings, eGouraud);
    settings.globalLightDirection = state.range(1) ? Vector3{-0.3f, 0.8f, -0.5f} : Vector3{0, 1, 0};
    Vector3Normalize(settings.globalLightDirection);

    const bool sample = state.range(2) != 0;
    std::string reason;
    if (sample && !bench_scenes::WriteSampleFiles(Files(), reason)) {
        state.SkipWithError(reason.c_str());
        return;
    }
    G3DObject model;
    if (!model.LoadModel(sample ? Files().File("hero.ms3d").c_str() : JeepPath)) {
        state.SkipWithError(errorMessage);
        return;
    }
    model.position = MapScreenToFloor(floor, ScreenWidth / 2, ScreenHeight * 3 / 4);
    model.SetOrientation(0, 0.6f, 0);
    // As tall as a third of the screen, a character's usual size.
    for (int step = 0; step < 8; ++step) {
        const PixelRect drawn = Render(model, settings, target);
        screen.ClearAll();
        if (drawn.Empty()) break;
        model.scale *= (ScreenHeight / 3.0f) / (drawn.bottom - drawn.top + 1);
    }
    ShadowScratch scratch;
    if (!SizeShadowScratch(scratch, model)) {
        state.SkipWithError("no memory for the shadow's scratch");
        return;
    }
    // A sprite for each picture, of its size, as the frame update keeps one per character.
    const PixelRect plainRect = Render(model, settings, target);
    screen.ClearAll();
    const PixelRect shadowRect = RectUnion(DrawFloorShadow(model, settings, target, scratch), Render(model, settings, target));
    screen.ClearAll();
    BITMAP *plainSprite = create_bitmap(plainRect.right - plainRect.left + 1, plainRect.bottom - plainRect.top + 1);
    BITMAP *shadowSprite = create_bitmap(shadowRect.right - shadowRect.left + 1, shadowRect.bottom - shadowRect.top + 1);

    double plain = 0, drawing = 0, copying = 0, shadowed = 0;
    PixelRect r{};
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        MovePicture(target, Render(model, settings, target), plainSprite, 0);
        const Clock::time_point middle = Clock::now();
        const PixelRect shadow = DrawFloorShadow(model, settings, target, scratch);
        const Clock::time_point drawn = Clock::now();
        r = RectUnion(shadow, Render(model, settings, target));
        const Clock::time_point rendered = Clock::now();
        MoveWithShadow(target, r, shadowSprite, 0, 0.5f);
        const Clock::time_point end = Clock::now();
        benchmark::ClobberMemory();
        plain += Seconds(start, middle);
        drawing += Seconds(middle, drawn);
        copying += Seconds(rendered, end);
        shadowed += Seconds(middle, end);
    }
    if (plain > 0) {
        state.counters["ratio"] = (shadowed - plain) / plain;
        // Its parts: the drawing of the shadow, and the move with the shadow (in place of the
        // plain move).
        state.counters["drawing"] = drawing / plain;
        state.counters["copy"] = copying / plain;
    }
    state.counters["target"] = kTarget;
    state.counters["triangles"] = model.triangleCount;
    state.counters["pixels"] = (r.right - r.left + 1) * (r.bottom - r.top + 1);
    destroy_bitmap(shadowSprite);
    destroy_bitmap(plainSprite);
}

// Arguments: colour depth, light (0 straight down, 1 slanting), model (0 jeep, 1 sample).
BENCHMARK(BM_FloorShadow)
    ->ArgNames({"depth", "slant", "sample"})
    ->ArgsProduct({{32, 16}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
