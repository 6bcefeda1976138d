// The level of detail against the full mesh: the sample character drawn 50 pixels tall
// (and, for comparison, 150), once with the simplified mesh and once with the full one, in
// turn in the same iterations, each side clearing what it drew inside its own timing. With
// an outline of 1 the outline pass is timed with each. 640x480 at 32 bits, fixed view. And
// posing the sample through its walk with each mesh shown: with the simplified one only the
// vertices it uses are posed.
#include <allegro.h>
#include <benchmark/benchmark.h>

#include <string>

#include "model/g3d_object.h"
#include "model/simplified_mesh.h"
#include "render/lighting.h"
#include "render/outline.h"
#include "render/render_pipeline.h"
#include "support/bench_scenes.h"

namespace {

using namespace solidar;
using bench_scenes::Clock;
using bench_scenes::MicrosecondsSince;
using bench_scenes::Target;

const TempDir &Files() {
    static const TempDir dir;
    return dir;
}

// One drawing and its clearing, in microseconds.
double DrawOnce(G3DObject &object, Target &target, int outline) {
    const RenderTarget screen = target.Screen();
    const Clock::time_point start = Clock::now();
    PixelRect r = Render(object, target.settings, screen);
    if (outline > 0) r = RectUnion(r, DrawOutline(object, screen, outline));
    target.Clear(r.left - outline, r.right + outline, r.top - outline, r.bottom + outline);
    return MicrosecondsSince(start);
}

// The sample character, which must have a simplified mesh; false with the case skipped.
bool LoadSample(benchmark::State &state, G3DObject &object) {
    std::string reason;
    if (!bench_scenes::LoadModel("sample", Files(), object, reason)) {
        state.SkipWithError(reason.c_str());
        return false;
    }
    if (object.otherLevel.triangleCount == 0) {
        state.SkipWithError("the sample has no simplified mesh");
        return false;
    }
    return true;
}

void LevelCase(benchmark::State &state, int height, int lightMode, int outline) {
    Target target(32);
    G3DObject object;
    if (!LoadSample(state, object)) return;
    ApplyLightMode(target.settings, lightMode);
    bench_scenes::Place(object, target, 1.0 / 3, height);
    const double fullTriangles = object.triangleCount;
    ShowSimplifiedMesh(object, true);
    const double simplifiedTriangles = object.triangleCount;
    double simplified = 0, full = 0;
    for (auto _ : state) {
        ShowSimplifiedMesh(object, true);
        const double us = DrawOnce(object, target, outline);
        simplified += us;
        ShowSimplifiedMesh(object, false);
        full += DrawOnce(object, target, outline);
        state.SetIterationTime(us / 1e6);
    }
    bench_scenes::ReportRatio(state, simplified, full);
    state.counters["triangles"] = simplifiedTriangles;
    state.counters["full_triangles"] = fullTriangles;
}

void PoseCase(benchmark::State &state) {
    G3DObject object;
    if (!LoadSample(state, object)) return;
    float frame = 0;
    double simplified = 0, full = 0;
    for (auto _ : state) {
        ShowSimplifiedMesh(object, true);
        Clock::time_point start = Clock::now();
        object.UpdatePose(0, frame);
        benchmark::ClobberMemory();
        const double us = MicrosecondsSince(start);
        simplified += us;
        // Poses the vertices left out, outside the timing: it happens only at a change of level.
        ShowSimplifiedMesh(object, false);
        start = Clock::now();
        object.UpdatePose(0, frame);
        benchmark::ClobberMemory();
        full += MicrosecondsSince(start);
        frame = frame < 23 ? frame + 0.37f : 0;
        state.SetIterationTime(us / 1e6);
    }
    bench_scenes::ReportRatio(state, simplified, full);
    state.counters["vertices"] = object.simplifiedVertexCount;
    state.counters["full_vertices"] = object.vertexCount;
}

int RegisterAll() {
    const struct {
        const char *name;
        int lightMode;
    } modes[] = {{"disable", eDisable}, {"gouraud", eGouraud}, {"cel", eCelShading}};
    for (int height : {50, 150})
        for (const auto &mode : modes)
            for (int outline : {0, 1})
                benchmark::RegisterBenchmark(("LevelOfDetail/sample" + std::to_string(height) + "/" + mode.name +
                                              (outline ? "/outline1" : ""))
                                                 .c_str(),
                                             LevelCase, height, mode.lightMode, outline)
                    ->UseManualTime()
                    ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("LevelOfDetail/sample/pose", PoseCase)->UseManualTime()->Unit(benchmark::kMicrosecond);
    return 0;
}
const int registered = RegisterAll();

}  // namespace
