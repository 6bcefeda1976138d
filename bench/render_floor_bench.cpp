// Render against its floor: the polygons Render hands to Allegro, caught on their way, cut
// down to those that change a pixel of the final picture (checked to give Render's picture
// and z-buffer byte for byte) and replayed alone into the same bitmap, z-buffer, texture and
// blender, each side clearing what it drew inside its own timing. The straightforward
// pipeline's polygons, the floor of the earlier figures, are timed alongside, and so are all
// the polygons Render hands over, the bound its own work sits on. One case draws
// ten characters in turn, each of its own memory. The outline cases set the whole outline
// pass against do_line over the same segments writing every pixel, with no depth test, and
// alongside against the same lines with the outline's depth test in the callback. 640x480 at
// 32 bits, fixed view, the model covering about a third of the screen (the sample character
// at a height of 150 and 50 pixels).
#include <allegro.h>
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "model/g3d_object.h"
#include "render/lighting.h"
#include "render/outline.h"
#include "render/render_pipeline.h"
#include "support/bench_scenes.h"
#include "support/caught_polygons.h"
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

// Render's polygons as it hands them to Allegro and the fewest of them that give its
// picture, both checked to give it byte for byte; and the polygons the straightforward
// pipeline hands to Allegro, the floor these benchmarks had before.
struct Floors {
    reference_pipeline::Recording changing, handed, everything;
};

bool RecordFloors(benchmark::State &state, G3DObject &object, Target &target, Floors &floors) {
    const RenderTarget screen = target.Screen();
    target.ClearAll();
    Render(object, target.settings, screen);
    const std::vector<uint8_t> expected = target.Picture();
    target.ClearAll();
    {
        bench_scenes::PolygonCatcher catcher(target.bitmap, floors.handed);
        Render(object, target.settings, screen);
    }
    target.ClearAll();
    floors.changing = bench_scenes::PixelChangingPolygons(floors.handed, target.bitmap, target.zbuffer);
    const bool handedSame = target.Picture() == expected;
    target.ClearAll();
    reference_pipeline::Replay(target.bitmap, floors.changing);
    const bool changingSame = target.Picture() == expected;
    target.ClearAll();
    reference_pipeline::Render(object, target.settings, screen, &floors.everything);
    target.ClearAll();
    reference_pipeline::Replay(target.bitmap, floors.everything);
    const bool everythingSame = target.Picture() == expected;
    target.ClearAll();
    if (!handedSame || !changingSame || !everythingSame) {
        state.SkipWithError(!changingSame ? "the polygons that change a pixel do not give Render's picture"
                                          : "the replayed polygons do not give Render's picture");
        return false;
    }
    return true;
}

// Each iteration renders every model in turn and clears what it drew, then replays each
// model's polygons that change a pixel and clears the same rectangle, both timed with their
// clearing; the replay of every polygon the straightforward pipeline draws is timed too, as
// everything_us and ratio_everything, the floor of the figures before.
void TimeAgainstFloors(benchmark::State &state, std::vector<G3DObject> &objects, Target &target,
                       const std::vector<Floors> &floors) {
    const RenderTarget screen = target.Screen();
    std::vector<PixelRect> drawn(objects.size());
    double ours = 0, floor = 0, everything = 0, handed = 0;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        for (size_t k = 0; k < objects.size(); ++k) {
            const PixelRect r = Render(objects[k], target.settings, screen);
            target.Clear(r.left, r.right, r.top, r.bottom);
            drawn[k] = r;
        }
        const double us = MicrosecondsSince(start);
        ours += us;
        start = Clock::now();
        for (size_t k = 0; k < objects.size(); ++k) {
            reference_pipeline::Replay(target.bitmap, floors[k].changing);
            target.Clear(drawn[k].left, drawn[k].right, drawn[k].top, drawn[k].bottom);
        }
        floor += MicrosecondsSince(start);
        start = Clock::now();
        for (size_t k = 0; k < objects.size(); ++k) {
            reference_pipeline::Replay(target.bitmap, floors[k].everything);
            target.Clear(drawn[k].left, drawn[k].right, drawn[k].top, drawn[k].bottom);
        }
        everything += MicrosecondsSince(start);
        start = Clock::now();
        for (size_t k = 0; k < objects.size(); ++k) {
            reference_pipeline::Replay(target.bitmap, floors[k].handed);
            target.Clear(drawn[k].left, drawn[k].right, drawn[k].top, drawn[k].bottom);
        }
        handed += MicrosecondsSince(start);
        state.SetIterationTime(us / 1e6);
    }
    bench_scenes::ReportRatio(state, ours, floor);
    const double n = double(state.iterations());
    state.counters["everything_us"] = everything / n;
    state.counters["ratio_everything"] = everything > 0 ? ours / everything : 0;
    // What Render would come to if its own work cost nothing: Allegro drawing what it hands.
    state.counters["handed_us"] = handed / n;
    state.counters["ratio_handed"] = floor > 0 ? handed / floor : 0;
    double handedCount = 0, changing = 0, all = 0;
    for (const Floors &f : floors) {
        handedCount += double(f.handed.polygons.size());
        changing += double(f.changing.polygons.size());
        all += double(f.everything.polygons.size());
    }
    state.counters["polygons"] = all;
    state.counters["handed"] = handedCount;
    state.counters["changing"] = changing;
}

void RenderCase(benchmark::State &state, std::string model, int height, int lightMode) {
    Target target(32);
    std::vector<G3DObject> objects(1);
    std::vector<Floors> floors(1);
    if (!Prepare(state, model, height, lightMode, target, objects[0]) ||
        !RecordFloors(state, objects[0], target, floors[0]))
        return;
    TimeAgainstFloors(state, objects, target, floors);
}

// Ten characters of their own memory, in ten poses across the screen: what one draws
// leaves the caches to the next.
void TenCharactersCase(benchmark::State &state, int height, int lightMode) {
    constexpr int Characters = 10;
    Target target(32);
    std::vector<G3DObject> objects(Characters);
    std::vector<Floors> floors(Characters);
    for (int k = 0; k < Characters; ++k) {
        if (!Prepare(state, "sample", height, lightMode, target, objects[k])) return;
        if (objects[k].UpdatePose(0, 0.5f + 2.1f * float(k)) != 1) {
            state.SkipWithError(errorMessage);
            return;
        }
        objects[k].position.x += float(k - Characters / 2) * 6.0f;
        if (!RecordFloors(state, objects[k], target, floors[k])) return;
    }
    TimeAgainstFloors(state, objects, target, floors);
}

void OutlineCase(benchmark::State &state, std::string model, int height, int width) {
    Target target(32);
    G3DObject object;
    if (!Prepare(state, model, height, eDisable, target, object)) return;

    const RenderTarget screen = target.Screen();
    const PixelRect drawn = Render(object, target.settings, screen);
    const PixelRect touched = RectUnion(drawn, DrawOutline(object, screen, width));
    const std::vector<uint8_t> expected = target.Picture();
    target.ClearAll();
    Render(object, target.settings, screen);
    const std::vector<reference_pipeline::OutlineLine> lines =
        reference_pipeline::OutlineLines(object, screen.projection, width);
    reference_pipeline::DrawOutlineLines(screen, lines);
    if (target.Picture() != expected) {
        state.SkipWithError("the bare lines do not give the outline's picture");
        return;
    }
    target.ClearAll();

    double ours = 0, floor = 0, tested = 0;
    for (auto _ : state) {
        Render(object, target.settings, screen);
        Clock::time_point start = Clock::now();
        DrawOutline(object, screen, width);
        const double us = MicrosecondsSince(start);
        ours += us;
        target.Clear(touched.left, touched.right, touched.top, touched.bottom);
        Render(object, target.settings, screen);
        start = Clock::now();
        reference_pipeline::DrawOutlineLines(screen, lines, nullptr, false);
        floor += MicrosecondsSince(start);
        target.Clear(touched.left, touched.right, touched.top, touched.bottom);
        Render(object, target.settings, screen);
        start = Clock::now();
        reference_pipeline::DrawOutlineLines(screen, lines);
        tested += MicrosecondsSince(start);
        target.Clear(touched.left, touched.right, touched.top, touched.bottom);
        state.SetIterationTime(us / 1e6);
    }
    bench_scenes::ReportRatio(state, ours, floor);
    state.counters["tested_us"] = tested / double(state.iterations());
    state.counters["ratio_tested"] = tested > 0 ? ours / tested : 0;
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
    for (const ModeCase &mode : {Modes[0], Modes[3]})
        benchmark::RegisterBenchmark((std::string("RenderVsFloor/ten_sample150/") + mode.name).c_str(),
                                     TenCharactersCase, 150, mode.lightMode)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
    return 0;
}
const int registered = RegisterAll();

}  // namespace
