// The plugin's share of a frame: ten sample characters walking across a 640x480x32 room in
// camera mode, with cel light and an outline of 1, with and without the floor shadow. The
// whole pre-screen-draw event (pose, placement, shadow, render, outline, sprite copy and
// clearing, view-frame patching) is set against the Allegro rasterising inside it: the same
// frame is drawn again with the game paused and its renders' polygons caught, then replayed
// render by render from cleared targets. Alongside, against the sum of its renders and
// outlines as the frame update calls them: the benchmark is linked with --wrap for Render and
// DrawOutline (see CMakeLists.txt), so those calls come through the stopwatch below. The
// stand-in engine's moving and compositing are not timed, and the time it spends making and
// freeing the sprites the plugin asks for is taken out of the frame (engine_us). The plugin
// runs in-process.
#include <allegro.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ags/script_abi.h"
#include "host/lifecycle.h"
#include "render/outline.h"
#include "render/flat_fill.h"
#include "render/render_pipeline.h"
#include "stand_in_engine.h"
#include "state/render_targets.h"
#include "state/screen.h"
#include "support/bench_scenes.h"
#include "support/caught_polygons.h"
#include "support/reference_pipeline.h"

namespace {
double renderMicroseconds = 0;  // of the renders and outlines since the last reset
double engineMicroseconds = 0;  // of the engine's sprite making and freeing, likewise

// One render's polygons as they went to Allegro, and the rectangle it returned.
struct CaughtRender {
    reference_pipeline::Recording polygons;
    solidar::PixelRect drawn;
};
// Where the renders' polygons go while a frame is caught; null otherwise.
std::vector<CaughtRender> *caughtRenders = nullptr;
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
    if (caughtRenders) {
        caughtRenders->emplace_back();
        CaughtRender &caught = caughtRenders->back();
        bench_scenes::PolygonCatcher catcher(target.bitmap, caught.polygons);
        caught.drawn = RealRender(model, settings, target);
        return caught.drawn;
    }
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

// The same frame drawn again while the game is paused (nothing moves or animates; a setting
// set to what it was redraws every character), its renders' polygons caught; then replayed
// render by render from the cleared targets, only the replays timed.
double RasterisingMicroseconds(standin::Engine &engine) {
    std::vector<CaughtRender> renders;
    engine.SetPaused(true);
    caughtRenders = &renders;
    Call(engine, "SolidarPlugin::set_Outline", {0, 1});
    solidar::EngineOnEvent(AGSE_PRESCREENDRAW, 0);
    caughtRenders = nullptr;
    engine.SetPaused(false);
    double us = 0;
    for (const CaughtRender &render : renders) {
        const Clock::time_point start = Clock::now();
        reference_pipeline::Replay(solidar::offscreenBitmap, render.polygons);
        us += MicrosecondsSince(start);
        solidar::FillRectangle(solidar::offscreenBitmap, render.drawn, static_cast<uint32_t>(solidar::TransparentColour()));
        solidar::FillRectangle(solidar::zBuffer, render.drawn, 0);
    }
    return us;
}

void FrameCase(benchmark::State &state, bool shadow) {
    static World world;
    if (!world.error.empty()) {
        state.SkipWithError(world.error.c_str());
        return;
    }
    standin::Engine &engine = world.engine;
    const int *numbers = world.numbers;
    Call(engine, "SolidarPlugin::set_Shadow", {0, shadow ? 1 : 0});
    double frame = 0, renders = 0, engineShare = 0, rasterising = 0;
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
        rasterising += RasterisingMicroseconds(engine);
        state.SetIterationTime(us / 1e6);
    }
    bench_scenes::ReportRatio(state, frame, rasterising);
    const double n = double(state.iterations());
    state.counters["renders_us"] = renders / n;
    state.counters["ratio_renders"] = renders > 0 ? frame / renders : 0;
    state.counters["sprites"] = engine.DynamicSpriteCount();
    state.counters["engine_us"] = n > 0 ? engineShare / n : 0;
}

int RegisterAll() {
    for (bool shadow : {false, true})
        benchmark::RegisterBenchmark(shadow ? "FrameVsRasterising/walking10_shadow" : "FrameVsRasterising/walking10",
                                     FrameCase, shadow)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
    return 0;
}
const int registered = RegisterAll();

}  // namespace
