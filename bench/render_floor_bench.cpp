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
#include "script/global_settings.h"
#include "support/bench_scenes.h"
#include "support/reference_pipeline.h"

namespace {

using namespace solidar;
using bench_scenes::Clock;
using bench_scenes::MicrosecondsSince;
using bench_scenes::Target;

struct Rect {
    int left, right, top, bottom;
};

Rect Union(const Rect &a, const Rect &b) {
    if (a.left > a.right) return b;
    if (b.left > b.right) return a;
    return {std::min(a.left, b.left), std::max(a.right, b.right), std::min(a.top, b.top),
            std::max(a.bottom, b.bottom)};
}

const model_fixtures::TempDir &Files() {
    static const model_fixtures::TempDir dir;
    return dir;
}

bool Prepare(benchmark::State &state, const std::string &model, int height, int lightMode, Target &target,
             G3DObject &object) {
    std::string reason;
    if (!bench_scenes::LoadModel(model, Files(), object, reason)) {
        state.SkipWithError(reason.c_str());
        return false;
    }
    ApplyLightMode(lightMode);
    bench_scenes::Place(object, target, 1.0 / 3, height);
    return true;
}

void RenderCase(benchmark::State &state, std::string model, int height, int lightMode) {
    Target target(32);
    G3DObject object;
    if (!Prepare(state, model, height, lightMode, target, object)) return;

    Rect r;
    object.Render(target.bitmap, r.left, r.right, r.top, r.bottom);
    const std::vector<uint8_t> expected = target.Picture();
    target.ClearAll();
    reference_pipeline::Recording recording;
    Rect recorded;
    reference_pipeline::Render(object, target.bitmap, recorded.left, recorded.right, recorded.top, recorded.bottom,
                               &recording);
    target.ClearAll();
    reference_pipeline::Replay(target.bitmap, recording);
    if (target.Picture() != expected) {
        state.SkipWithError("the replayed polygons do not give Render's picture");
        return;
    }
    target.ClearAll();

    double ours = 0, floor = 0;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        object.Render(target.bitmap, r.left, r.right, r.top, r.bottom);
        const double us = MicrosecondsSince(start);
        ours += us;
        target.Clear(r.left, r.right, r.top, r.bottom);
        start = Clock::now();
        reference_pipeline::Replay(target.bitmap, recording);
        floor += MicrosecondsSince(start);
        target.Clear(r.left, r.right, r.top, r.bottom);
        state.SetIterationTime(us / 1e6);
    }
    bench_scenes::ReportRatio(state, ours, floor);
    state.counters["polygons"] = double(recording.polygons.size());
}

void OutlineCase(benchmark::State &state, std::string model, int height, int width) {
    Target target(32);
    G3DObject object;
    if (!Prepare(state, model, height, eDisable, target, object)) return;

    Rect drawn, outline;
    object.Render(target.bitmap, drawn.left, drawn.right, drawn.top, drawn.bottom);
    object.DrawOutline(target.bitmap, target.zbuffer, width, outline.left, outline.right, outline.top,
                       outline.bottom);
    const Rect touched = Union(drawn, outline);
    const std::vector<uint8_t> expected = target.Picture();
    target.ClearAll();
    object.Render(target.bitmap, drawn.left, drawn.right, drawn.top, drawn.bottom);
    const std::vector<reference_pipeline::OutlineLine> lines = reference_pipeline::OutlineLines(object, width);
    reference_pipeline::DrawOutlineLines(target.bitmap, target.zbuffer, target.bitmap->w, target.bitmap->h, lines);
    if (target.Picture() != expected) {
        state.SkipWithError("the bare lines do not give the outline's picture");
        return;
    }
    target.ClearAll();

    double ours = 0, floor = 0;
    for (auto _ : state) {
        object.Render(target.bitmap, drawn.left, drawn.right, drawn.top, drawn.bottom);
        Clock::time_point start = Clock::now();
        object.DrawOutline(target.bitmap, target.zbuffer, width, outline.left, outline.right, outline.top,
                           outline.bottom);
        const double us = MicrosecondsSince(start);
        ours += us;
        target.Clear(touched.left, touched.right, touched.top, touched.bottom);
        object.Render(target.bitmap, drawn.left, drawn.right, drawn.top, drawn.bottom);
        start = Clock::now();
        reference_pipeline::DrawOutlineLines(target.bitmap, target.zbuffer, target.bitmap->w, target.bitmap->h,
                                             lines);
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
const int registered = RegisterAll();

}  // namespace
