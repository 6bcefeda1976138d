// What the benchmarks share: the off-screen target at the size the figures are quoted for,
// the models they draw (one written here with the authoring writers), placing a model so
// that it covers a given part of the screen, and the stopwatch of the ratios.
#pragma once

#include <allegro.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/g3d_object.h"
#include "render/edge_fill.h"
#include "render/render_settings.h"
#include "render/render_target.h"
#include "support/temp_dir.h"

namespace bench_scenes {

constexpr int ScreenWidth = 640;
constexpr int ScreenHeight = 480;

// A magenta bitmap and a zero z-buffer of the screen's size at depth, installed with the
// projection of the whole screen, and render settings of the fixed view with the default
// cel-shading map, as start-up and the first room entry leave them.
class Target {
public:
    explicit Target(int depth);
    ~Target();
    Target(const Target &) = delete;
    Target &operator=(const Target &) = delete;

    // Back to magenta and 0 inside the inclusive rectangle (nothing when it is empty).
    void Clear(int left, int right, int top, int bottom);
    void ClearAll();
    // The pixels and the z-buffer, byte for byte, to compare two drawings.
    std::vector<uint8_t> Picture() const;

    solidar::RenderTarget Screen() const;

    BITMAP *bitmap;
    BITMAP *zbuffer;
    int magenta;
    solidar::RenderSettings settings;
    std::unique_ptr<solidar::EdgeFillRows> fillRows = std::make_unique<solidar::EdgeFillRows>();
};

// The models of the figures: "grid20k" (a textured height field of 20 000 triangles),
// "jeep1", "wuson" (the MilkShape files of the assimp package) and "sample" (the bundled
// character, posed in mid-stride). Files are written into dir. false with a reason when
// the model cannot be had.
bool LoadModel(const std::string &name, const TempDir &dir, solidar::G3DObject &model,
               std::string &reason);

// The bundled sample files (hero.ms3d and the rest) written into dir by solidar_make_samples,
// unless they are there already. false with a reason when they cannot be written.
bool WriteSampleFiles(const TempDir &dir, std::string &reason);

// Turns the model a little off its front view, centres it on the screen and scales it
// until its drawn rectangle has about that area (fraction of the screen), or, when
// height is not 0, about that height in pixels. Renders into target while it fits.
void Place(solidar::G3DObject &model, Target &target, double screenFraction, int height = 0);

using Clock = std::chrono::steady_clock;
inline double MicrosecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// Reports ours_us and floor_us as means over the iterations and ratio = ours / floor.
void ReportRatio(benchmark::State &state, double oursTotalUs, double floorTotalUs);

}  // namespace bench_scenes
