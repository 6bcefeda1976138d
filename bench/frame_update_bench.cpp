// One engine frame with a 3-D character, through the real plugin in the stand-in engine.
// The baseline is a frame in which the character stands still in camera mode and is not
// redrawn; standing still in the fixed view must cost the same; the others show what a
// redraw costs: a character drawn again at every frame in the fixed view (as a walking,
// animated one is), the same with an outline, and with Gouraud lighting.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "ags/script_abi.h"
#include "stand_in_engine.h"

namespace {

const char *const JeepPath = "/usr/share/assimp/models/MS3D/jeep1.ms3d";

intptr_t Call(standin::Engine &engine, const char *name, std::initializer_list<intptr_t> args) {
    intptr_t result = 0;
    if (!engine.CallScriptFunction(name, args.begin(), static_cast<int>(args.size()), &result)) {
        std::fprintf(stderr, "%s\n", engine.LastError().c_str());
        std::exit(1);
    }
    return result;
}

enum class Scene { Standing, StandingFixed, Walking, WalkingOutlined, WalkingLit };

void RunFrames(benchmark::State &state, Scene scene) {
    standin::Engine engine(320, 200, 32);
    if (!engine.LoadPlugin(SOLIDAR_PLUGIN_PATH)) {
        state.SkipWithError(engine.LastError().c_str());
        return;
    }
    engine.StartPlugin();
    AGSCharacter hero = standin::DefaultCharacter();
    hero.defview = engine.AddView(8, 2, 0);
    hero.view = hero.defview;
    const int number = engine.AddCharacter(hero);
    engine.EnterRoom(1);
    const intptr_t obj = Call(engine, "Solidar::Create^1", {number});
    Call(engine, "Solidar::LoadModel^1", {obj, reinterpret_cast<intptr_t>(JeepPath)});
    Call(engine, "Solidar::set_Scale", {obj, FloatToScriptBits(6.0f)});
    if (scene == Scene::Standing) Call(engine, "SolidarPlugin::set_Camera", {0, 1});
    if (scene == Scene::WalkingOutlined) Call(engine, "SolidarPlugin::set_Outline", {0, 2});
    if (scene == Scene::WalkingLit) Call(engine, "SolidarPlugin::set_Light", {0, 2});
    engine.RunFrame();  // the first frame always renders
    const bool redrawn = scene != Scene::Standing && scene != Scene::StandingFixed;
    for (auto _ : state) {
        // A script call that changes the model marks it for drawing again.
        if (redrawn) Call(engine, "Solidar::set_Scale", {obj, FloatToScriptBits(6.0f)});
        engine.RunFrame();
    }
    state.counters["sprites"] = engine.DynamicSpriteCount();
}

void BM_FrameStanding(benchmark::State &state) { RunFrames(state, Scene::Standing); }
void BM_FrameStandingFixedView(benchmark::State &state) { RunFrames(state, Scene::StandingFixed); }
void BM_FrameWalking(benchmark::State &state) { RunFrames(state, Scene::Walking); }
void BM_FrameWalkingOutlined(benchmark::State &state) { RunFrames(state, Scene::WalkingOutlined); }
void BM_FrameWalkingGouraud(benchmark::State &state) { RunFrames(state, Scene::WalkingLit); }

BENCHMARK(BM_FrameStanding)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameStandingFixedView)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameWalking)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameWalkingOutlined)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameWalkingGouraud)->Unit(benchmark::kMicrosecond);

}  // namespace
