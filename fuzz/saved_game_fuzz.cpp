// Saved games: a game with a 3-D character is saved once, then every input damages that save
// (its plugin data and its handle's record) and the stand-in engine restores it into the
// plugin, which must refuse it through AbortGame or restore it and draw a frame.
//
// Input: byte 0 picks the damage. Even: the plugin data cut to the 16-bit length in bytes 1
// and 2, then (offset, value) pairs of bytes 3.. overwrite it (offsets 16 bits). Odd: bytes
// 1.. replace the plugin data whole (bytes 1 to 12 the handle's record when the input is
// longer than 24 bytes).
#include <string>
#include <vector>

#include "authoring/authoring.h"
#include "fuzz_support.h"
#include "host/lifecycle.h"
#include "state/solidar_table.h"
#include "stand_in_engine.h"
#include "support/model_fixtures.h"

namespace {

// What the engine's AbortGame does here: the plugin's call never returns.
struct GameEnded {};

[[noreturn]] void ThrowGameEnded(const char *, void *) { throw GameEnded{}; }

// Both live until the process ends: their bitmaps are Allegro's, which goes at exit first.
standin::Engine *engine = nullptr;
standin::SavedGame *good = nullptr;

intptr_t Call(const char *name, std::initializer_list<intptr_t> args) {
    intptr_t result = 0;
    engine->CallScriptFunction(name, args.begin(), static_cast<int>(args.size()), &result);
    return result;
}

void PlayAndSave() {
    const std::string model = fuzz_support::Folder() + "/square.ms3d";
    solidar_authoring::WriteFile(model, solidar_authoring::WriteMs3d(model_fixtures::AnimatedSquareMs3d(5, 10)));
    AGSCharacter ch = standin::DefaultCharacter();
    ch.defview = ch.view = engine->AddView(8, 2, 0);
    ch.talkview = engine->AddView(8, 2, 0);
    const int extra = engine->AddView(8, 1, 0);
    const int hero = engine->AddCharacter(ch);
    engine->AddCharacter(standin::DefaultCharacter());
    engine->EnterRoom(1);
    Call("SolidarPlugin::set_Camera", {0, 1});
    Call("SolidarPlugin::set_AnimationBlend", {0, 4});
    const intptr_t object = Call("Solidar::Create^1", {hero});
    const intptr_t file = reinterpret_cast<intptr_t>(model.c_str());
    Call("Solidar::LoadModel^1", {object, file});
    Call("Solidar::LoadDefaultAnimation^4", {object, 0, 0, 4, file});
    Call("Solidar::LoadExtraAnimation^4", {object, 0, 1, 3, file});
    Call("Solidar::DefaultSound^3", {object, 0, 2, 9});
    Call("Solidar::ExtraView^1", {object, extra + 1});
    engine->Walk(hero, {{200, 170}});
    for (int frame = 0; frame < 6; ++frame) engine->RunFrame();
    Call("Solidar::Animate^1", {object, 0});
    engine->RunFrame();
    good = new standin::SavedGame(engine->SaveGame());
}

// What an aborted restore left half done is no part of the next input's game.
void ForgetRestoreUnderWay() {
    for (auto &handle : solidar::restoredHandles) handle.reset();
    solidar::restoreUnderWay = 0;
    solidar::restoreDataApplied = 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz_support::Init();
    engine = new standin::Engine(320, 200, 32);
    engine->SetAbortHandler(&ThrowGameEnded, nullptr);
    engine->LoadedPlugin().engineOnEvent = [](int event, intptr_t data) { return solidar::EngineOnEvent(event, data); };
    solidar::EngineStartup(engine);
    PlayAndSave();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    standin::SavedGame saved = *good;
    std::vector<char> &record = saved.pluginData;
    if (size > 0 && (data[0] & 1)) {
        record.assign(data + 1, data + size);
        if (size > 24 && !saved.objects.empty()) saved.objects[0].data.assign(data + 1, data + 13);
    } else if (size >= 3) {
        const size_t length = static_cast<size_t>(data[1] | data[2] << 8);
        if (length < record.size()) record.resize(length);
        for (size_t i = 3; i + 2 < size && !record.empty(); i += 3) {
            const size_t offset = static_cast<size_t>(data[i] | data[i + 1] << 8) % record.size();
            record[offset] = static_cast<char>(data[i + 2]);
        }
    }
    try {
        engine->RestoreGame(saved);
        for (int frame = 0; frame < 3; ++frame) engine->RunFrame();
    } catch (const GameEnded &) {
        ForgetRestoreUnderWay();
    }
    return 0;
}
