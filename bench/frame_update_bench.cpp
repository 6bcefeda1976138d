// The plugin's share of a frame: ten sample characters walking across a 640x480x32 room in
// camera mode, with cel light and an outline of 1. The whole pre-screen-draw event (pose,
// placement, render, outline, sprite copy and clearing, view-frame patching) is set against
// the sum of its renders and outlines, timed inside the same event: the benchmark is linked
// with --wrap for Render and DrawOutline (see CMakeLists.txt), so the frame update's own
// calls of them come through the stopwatch below. The stand-in engine's moving and
// compositing are not timed, and the time it spends making and freeing the sprites the
// plugin asks for is taken out of the frame: they are not the plugin's cost. The plugin runs
// in-process.
#include <allegro.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "ags/script_abi.h"
#include "host/lifecycle.h"
#include "render/outline.h"
#include "render/render_pipeline.h"
#include "stand_in_engine.h"
#include "support/bench_scenes.h"

namespace {
double renderMicroseconds = 0;  // of the renders and outlines since the last reset
double engineMicroseconds = 0;  // of the engine's sprite making and freeing, likewise
}  // namespace

// The linker's names of the two functions (__real_) and of their stand-ins (__wrap_).
solidar::PixelRect RealRender(solidar::G3DObject &model, const solidar::RenderSettings &settings,
                              const solidar::RenderTarget &target)
    __asm__("__real__ZN7solidar6RenderERNS_9G3DObjectERKNS_14RenderSettingsERKNS_12RenderTargetE");
solidar::PixelRect RealDrawOutline(const solidar::G3DObject &model, const solidar::RenderTarget &target, int width)
    __asm__("__real__ZN7solidar11DrawOutlineERKNS_9G3DObjectERKNS_12RenderTargetEi");
solidar::PixelRect TimedRender(solidar::G3DObject &model, const solidar::RenderSettings &settings,
                               const solidar::RenderTarget &target)
    __asm__("__wrap__ZN7solidar6RenderERNS_9G3DObjectERKNS_14RenderSettingsERKNS_12RenderTargetE");
solidar::PixelRect TimedDrawOutline(const solidar::G3DObject &model, const solidar::RenderTarget &target, int width)
    __asm__("__wrap__ZN7solidar11DrawOutlineERKNS_9G3DObjectERKNS_12RenderTargetEi");

solidar::PixelRect TimedRender(solidar::G3DObject &model, const solidar::RenderSettings &settings,
                               const solidar::RenderTarget &target) {
    const bench_scenes::Clock::time_point start = bench_scenes::Clock::now();
    const solidar::PixelRect drawn = RealRender(model, settings, target);
    renderMicroseconds += bench_scenes::MicrosecondsSince(start);
    return drawn;
}

solidar::PixelRect TimedDrawOutline(const solidar::G3DObject &model, const solidar::RenderTarget &target, int width) {
    const bench_scenes::Clock::time_point start = bench_scenes::Clock::now();
    const solidar::PixelRect drawn = RealDrawOutline(model, target, width);
    renderMicroseconds += bench_scenes::MicrosecondsSince(start);
    return drawn;
}

namespace {

using bench_scenes::Clock;
using bench_scenes::MicrosecondsSince;
constexpr int Walkers = 10;

bool Call(standin::Engine &engine, const char *name, std::initializer_list<intptr_t> args) {
    intptr_t result = 0;
    return engine.CallScriptFunction(name, args.begin(), static_cast<int>(args.size()), &result) != 0;
}

intptr_t Text(const std::string &s) { return reinterpret_cast<intptr_t>(s.c_str()); }

// The stand-in engine with a stopwatch on the two calls that do the engine's real work per
// frame: a new bitmap cleared to the transparent colour, and the old one freed.
class TimedEngine : public standin::Engine {
public:
    using Engine::Engine;
    int CreateDynamicSprite(int32_t coldepth, int32_t width, int32_t height) override {
        const Clock::time_point start = Clock::now();
        const int slot = Engine::CreateDynamicSprite(coldepth, width, height);
        engineMicroseconds += MicrosecondsSince(start);
        return slot;
    }
    void DeleteDynamicSprite(int32_t slot) override {
        const Clock::time_point start = Clock::now();
        Engine::DeleteDynamicSprite(slot);
        engineMicroseconds += MicrosecondsSince(start);
    }
};

// The room, set up once: the plugin's render targets live until its shutdown, and the
// benchmark function runs more than once.
struct World {
    TempDir dir;
    TimedEngine engine{bench_scenes::ScreenWidth, bench_scenes::ScreenHeight, 32};
    int numbers[Walkers];
    std::string error;

    World() {
        {
            solidar::G3DObject probe;  // writes the sample files into dir
            if (!bench_scenes::LoadModel("sample", dir, probe, error)) return;
        }
        const std::string hero = dir.File("hero.ms3d"), toon = dir.File("toon.shd");
        solidar::EngineStartup(&engine);
        for (int i = 0; i < Walkers; ++i) {
            AGSCharacter ch = standin::DefaultCharacter();
            ch.defview = engine.AddView(8, 2, 0);
            ch.view = ch.defview;
            ch.x = int16_t(60 + 52 * i);  // screen pixels, as in a game made today
            ch.y = int16_t(300 + 16 * i);
            ch.loop = 2;
            ch.animspeed = 1;
            numbers[i] = engine.AddCharacter(ch);
        }
        engine.EnterRoom(1);
        solidar::EngineOnEvent(AGSE_ENTERROOM, 1);
        bool ok = Call(engine, "SolidarPlugin::set_Camera", {0, 1}) &&
                  Call(engine, "SolidarPlugin::set_CameraHeight", {0, FloatToScriptBits(60.0f)}) &&
                  Call(engine, "SolidarPlugin::set_Light", {0, 3}) &&
                  Call(engine, "SolidarPlugin::LoadCelShadingMap^1", {0, Text(toon)}) &&
                  Call(engine, "SolidarPlugin::set_Outline", {0, 1});
        for (int i = 0; ok && i < Walkers; ++i) {
            const intptr_t number = numbers[i];
            intptr_t obj = 0;
            ok = engine.CallScriptFunction("Solidar::Create^1", &number, 1, &obj) &&
                 Call(engine, "Solidar::LoadModel^1", {obj, Text(hero)}) &&
                 Call(engine, "Solidar::LoadDefaultAnimation^4", {obj, 0, 0, 24, Text(hero)}) &&
                 Call(engine, "Solidar::set_Interpolation", {obj, 1});
        }
        if (!ok) error = engine.LastError();
    }
    ~World() { solidar::EngineShutdown(); }
};

void BM_FrameVsRenders(benchmark::State &state) {
    static World world;
    if (!world.error.empty()) {
        state.SkipWithError(world.error.c_str());
        return;
    }
    standin::Engine &engine = world.engine;
    const int *numbers = world.numbers;
    double frame = 0, renders = 0, engineShare = 0;
    int step = 1;
    for (auto _ : state) {
        // Walking characters are posed and placed anew at every frame.
        step = -step;
        for (int i = 0; i < Walkers; ++i) {
            AGSCharacter &ch = engine.Character(numbers[i]);
            ch.walking = 1;
            ch.x = int16_t(ch.x + step);
        }
        renderMicroseconds = 0;
        engineMicroseconds = 0;
        const Clock::time_point start = Clock::now();
        solidar::EngineOnEvent(AGSE_PRESCREENDRAW, 0);
        const double us = MicrosecondsSince(start) - engineMicroseconds;
        frame += us;
        renders += renderMicroseconds;
        engineShare += engineMicroseconds;
        state.SetIterationTime(us / 1e6);
    }
    bench_scenes::ReportRatio(state, frame, renders);
    state.counters["sprites"] = engine.DynamicSpriteCount();
    state.counters["engine_us"] = state.iterations() ? engineShare / double(state.iterations()) : 0;
}

BENCHMARK(BM_FrameVsRenders)->Name("FrameVsRenders/walking10")->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
