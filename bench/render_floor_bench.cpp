// Render against its floor: the very polygons Render hands to Allegro (recorded by the
// straightforward pipeline and checked to give Render's picture and z-buffer), replayed
// alone into the same bitmap, z-buffer, texture and blender. The outline cases set the
// whole outline pass against the bare drawing of its lines: the same do_line calls with a
// plain pixel test and write. 640x480 at 32 bits, fixed view, the model covering about a
// third of the screen (the sample character at a height of 150 and 50 pixels).
#include <allegro.h>
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "model/g3d_object.h"
#include "render/lighting.h"
#include "render/outline.h"
#include "render/render_pipeline.h"
#include "support/bench_scenes.h"
#include "support/reference_pipeline.h"

namespace {

using namespace solidar;
using bench_scenes::Clock;
using bench_scenes::MicrosecondsSince;
using bench_scenes::Target;

// The static local is built at the first call, so the cases share one directory and
// WriteSampleFiles finds the hero.ms3d of an earlier case instead of running its command again.
const TempDir &Files() {
    static const TempDir dir;
    return dir;
}

// Loads, lights and places the model. On false the state is already marked as skipped with the
// reason, so the caller has only to return. A height of 0 makes Place aim at a third of the
// screen's area, any other height at that many pixel rows.
bool Prepare(benchmark::State &state, const std::string &model, int height, int lightMode, Target &target,
             G3DObject &object) {
    std::string reason;
    if (!bench_scenes::LoadModel(model, Files(), object, reason)) {
        state.SkipWithError(reason.c_str());
        return false;
    }
    ApplyLightMode(target.settings, lightMode);
    bench_scenes::Place(object, target, 1.0 / 3, height);
    return true;
}

// Runs in two stages: an untimed check that the recorded polygons reproduce Render's output, then
// a loop that times Render and the replay in turn, so both meet the same machine conditions.
void RenderCase(benchmark::State &state, std::string model, int height, int lightMode) {
    Target target(32);
    G3DObject object;
    if (!Prepare(state, model, height, lightMode, target, object)) return;

    const RenderTarget screen = target.Screen();
    PixelRect r = Render(object, target.settings, screen);
    const std::vector<uint8_t> expected = target.Picture();
    target.ClearAll();
    reference_pipeline::Recording recording;
    reference_pipeline::Render(object, target.settings, screen, &recording);
    // Cleared again, so that the comparison sees only what Replay draws and nothing left by the
    // recording pass.
    target.ClearAll();
    reference_pipeline::Replay(target.bitmap, recording);
    // Picture holds colour and depth bytes, so one differing bit in either buffer ends the case: a
    // floor that draws something else would make the ratio meaningless.
    if (target.Picture() != expected) {
        state.SkipWithError("the replayed polygons do not give Render's picture");
        return;
    }
    target.ClearAll();

    double ours = 0, floor = 0;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        r = Render(object, target.settings, screen);
        const double us = MicrosecondsSince(start);
        ours += us;
        // Clearing stays outside both stopwatches. Render's rectangle also serves after the
        // replay, since the check showed that both leave the same picture.
        target.Clear(r.left, r.right, r.top, r.bottom);
        start = Clock::now();
        reference_pipeline::Replay(target.bitmap, recording);
        floor += MicrosecondsSince(start);
        target.Clear(r.left, r.right, r.top, r.bottom);
        // Manual time is in seconds, so 1500 microseconds go in as 0.0015. Only Render's share is
        // reported here; the replay shows up in the counters alone.
        state.SetIterationTime(us / 1e6);
    }
    bench_scenes::ReportRatio(state, ours, floor);
    state.counters["polygons"] = double(recording.polygons.size());
}

void OutlineCase(benchmark::State &state, std::string model, int height, int width) {
    Target target(32);
    G3DObject object;
    if (!Prepare(state, model, height, eDisable, target, object)) return;

    const RenderTarget screen = target.Screen();
    const PixelRect drawn = Render(object, target.settings, screen);
    // The outline may reach past the model's own rectangle, so the union is what has to be cleared
    // after each pass.
    const PixelRect touched = RectUnion(drawn, DrawOutline(object, screen, width));
    const std::vector<uint8_t> expected = target.Picture();
    target.ClearAll();
    Render(object, target.settings, screen);
    // Collected once, ahead of the loop: the floor times the drawing of the lines, not the search
    // for them.
    const std::vector<reference_pipeline::OutlineLine> lines =
        reference_pipeline::OutlineLines(object, screen.projection, width);
    reference_pipeline::DrawOutlineLines(screen, lines);
    if (target.Picture() != expected) {
        state.SkipWithError("the bare lines do not give the outline's picture");
        return;
    }
    target.ClearAll();

    double ours = 0, floor = 0;
    for (auto _ : state) {
        Render(object, target.settings, screen);
        Clock::time_point start = Clock::now();
        DrawOutline(object, screen, width);
        const double us = MicrosecondsSince(start);
        ours += us;
        target.Clear(touched.left, touched.right, touched.top, touched.bottom);
        // The model is drawn anew, untimed, before the bare lines, so that they test against the
        // same pixels and depths as DrawOutline did.
        Render(object, target.settings, screen);
        start = Clock::now();
        reference_pipeline::DrawOutlineLines(screen, lines);
        floor += MicrosecondsSince(start);
        target.Clear(touched.left, touched.right, touched.top, touched.bottom);
        state.SetIterationTime(us / 1e6);
    }
    bench_scenes::ReportRatio(state, ours, floor);
    state.counters["lines"] = double(lines.size());
}

struct ModelCase {
    const char *name;   // in the benchmark's name
    const char *model;  // for bench_scenes::LoadModel
    int height;         // 0: a third of the screen
};
const ModelCase Models[] = {
    {"grid20k", "grid20k", 0}, {"jeep1", "jeep1", 0},     {"wuson", "wuson", 0},
    {"sample150", "sample", 150}, {"sample50", "sample", 50},
};
struct ModeCase {
    const char *name;
    int lightMode;
};
const ModeCase Modes[] = {{"disable", eDisable}, {"flat", eFlat}, {"gouraud", eGouraud}, {"cel", eCelShading}};

// Registers 5 models x (4 light modes + 2 outline widths) = 30 benchmarks, with names such as
// RenderVsFloor/sample50/cel and RenderVsFloor/jeep1/outline3.
int RegisterAll() {
    for (const ModelCase &m : Models) {
        const std::string prefix = std::string("RenderVsFloor/") + m.name + "/";
        for (const ModeCase &mode : Modes)
            benchmark::RegisterBenchmark((prefix + mode.name).c_str(), RenderCase, std::string(m.model), m.height,
                                         mode.lightMode)
                ->UseManualTime()
                ->Unit(benchmark::kMicrosecond);
        for (int width : {1, 3})
            benchmark::RegisterBenchmark((prefix + "outline" + std::to_string(width)).c_str(), OutlineCase,
                                         std::string(m.model), m.height, width)
                ->UseManualTime()
                ->Unit(benchmark::kMicrosecond);
    }
    return 0;
}
// The initialiser runs the registration before main starts; the value itself carries nothing.
const int registered = RegisterAll();

}  // namespace
