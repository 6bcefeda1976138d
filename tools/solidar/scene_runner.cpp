/*
 * Builds a room from a parsed scene, makes the scene's script calls on the plugin and plays the
 * result a frame at a time, collecting warnings as text. Start has to succeed before Frame is
 * used: it loads the plugin and fills objects_, which Frame indexes in step with
 * scene_.characters. The calls a scene lists go through Perform, and Check then turns a refused or
 * altered value into a warning. CheckFiles and CheckView read the same model files with the tool's
 * own G3DObject code, to warn of things that the result of a call does not show.
 */
#include "solidar/scene_runner.h"

#include <allegro.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <utility>

#include "ags/script_abi.h"
#include "camera/camera.h"
#include "authoring/authoring.h"
#include "model/g3d_object.h"
#include "model/memory_budget.h"
#include "model/names.h"
#include "pixel_format.h"
#include "solidar/commands.h"
#include "solidar/frame_writers.h"
#include "solidar/model_report.h"

namespace {

// Only the low 32 bits count, as script values are 32 bits wide even where intptr_t is wider. A
// float travels as its bit pattern: 0x3FC00000 gives "1.5" with floatValue set and "1069547200"
// without it.
std::string Value(intptr_t bits, bool floatValue) {
    if (!floatValue) return std::to_string(static_cast<int32_t>(bits));
    char text[32];
    std::snprintf(text, sizeof text, "%g", ScriptBitsToFloat(static_cast<int32_t>(bits)));
    return text;
}

}  // namespace

// engine_ takes its size from scene_, not from the parameter, which has been moved from by then.
// Members are initialised in the order of their declaration, so scene_ must stay declared before
// engine_.
SceneRunner::SceneRunner(Scene scene, bool transparent)
    : scene_(std::move(scene)), transparent_(transparent), engine_(scene_.width, scene_.height, scene_.depth) {}

int SceneRunner::Start(standin::AbortHandler onGameEnd, void *context, std::string *error) {
    // Set before the plugin is loaded, so that a game end raised during loading or start-up
    // already reaches the caller's handler.
    engine_.SetAbortHandler(onGameEnd, context);
    if (!engine_.LoadPlugin(PluginPath())) {
        *error = engine_.LastError();
        return 1;
    }
    engine_.SetLowResolutionCoordinates(scene_.lowResCoordinates);
    engine_.SetRoomSize(scene_.room[0], scene_.room[1]);
    engine_.SetViewport(scene_.viewport[0], scene_.viewport[1]);
    // Transparency wins over both kinds of background. The image is not even opened then, so an
    // unreadable background file is an error only for a run that shows it.
    if (transparent_) {
        engine_.SetBackgroundColour(TransparentRed, TransparentGreen, TransparentBlue);
    } else if (scene_.backgroundImage.empty()) {
        engine_.SetBackgroundColour(scene_.background[0], scene_.background[1], scene_.background[2]);
    } else {
        BITMAP *image = standin::LoadEngineBitmap(scene_.backgroundImage.c_str());
        if (!image) {
            *error = "background: cannot read " + scene_.backgroundImage;
            return 2;
        }
        engine_.SetBackgroundImage(image);
    }

    // Engine characters 0 to the highest id; those the scene does not name stay off.
    int characterCount = 0;
    // Ids are indexes into the engine's character list, so the gaps have to be filled too: a scene
    // naming characters 1 and 4 gets a count of 5, and records 0, 2 and 3 stay off.
    for (const SceneCharacter &character : scene_.characters) characterCount = std::max(characterCount, character.id + 1);
    for (int i = 0; i < characterCount; ++i) {
        AGSCharacter off = standin::DefaultCharacter();
        off.on = 0;
        engine_.AddCharacter(off);
    }
    for (const SceneCharacter &character : scene_.characters) {
        AGSCharacter &record = engine_.Character(character.id);
        // The order here is the meaning of a slot number: hasView and viewSlot index the same four
        // fields, 0 for the normal view, then talk, idle and think.
        int32_t *viewFields[4] = {&record.defview, &record.talkview, &record.idleview, &record.thinkview};
        for (int slot = 0; slot < 4; ++slot) {
            // Normal views need two frames a loop (standing and walking), the others one.
            if (character.hasView[slot]) *viewFields[slot] = engine_.AddView(8, slot == 0 ? 2 : 1, 0);
        }
        record.on = 1;
        record.x = character.x;
        record.y = character.y;
        record.loop = static_cast<int16_t>(character.loop);
        // Must follow the loop above, which puts the new view numbers into the fields. The
        // character starts in whichever of its four views viewSlot picks.
        record.view = *viewFields[character.viewSlot];
        record.animspeed = static_cast<int16_t>(character.animspeed);
        record.walkspeed = static_cast<int16_t>(character.walkspeed);
        std::snprintf(record.name, sizeof record.name, "Character%d", character.id);
    }
    // Adds views until the number animateView exists: with 3 views present and an animateView of
    // 5, two more are added. It runs after the characters' own views are made, so those keep the
    // lowest numbers.
    for (const SceneCharacter &character : scene_.characters) {
        while (character.animates && engine_.ViewCount() < character.animateView) engine_.AddView(8, 1, 0);
    }

    engine_.StartPlugin();
    // Every function the scene needs must exist before anything runs.
    auto missing = [&](const std::string &sceneKey, const std::string &function) {
        // Returns true when the function is absent and leaves the reason in error, so the callers
        // below can chain several lookups with || and stop at the first failure.
        if (engine_.FindRegisteredFunction(function.c_str()) != nullptr) return false;
        *error = sceneKey + ": the plugin has no " + function;
        return true;
    };
    for (const ScriptCall &call : scene_.settings)
        if (missing(call.key, call.function) || (!call.getter.empty() && missing(call.key, call.getter))) return 2;
    // Create, ExtraView and Animate are not in character.calls, since Start and Frame make those
    // calls themselves. They are looked up here so that a missing one fails the setup and not a
    // later frame.
    for (const SceneCharacter &character : scene_.characters) {
        if (missing(character.key, "Solidar::Create^1")) return 2;
        for (const ScriptCall &call : character.calls)
            if (missing(call.key, call.function) || (!call.getter.empty() && missing(call.key, call.getter))) return 2;
        if (character.animates &&
            (missing(character.key + ".animate", "Solidar::ExtraView^1") || missing(character.key + ".animate", "Solidar::Animate^1")))
            return 2;
    }

    engine_.EnterRoom(1);
    intptr_t result = 0;
    // The settings come before any character's calls, so that models and animations are loaded
    // with them already in force.
    for (const ScriptCall &call : scene_.settings) {
        Perform(call, nullptr, &result);
        Check(call, nullptr, result);
    }
    for (const SceneCharacter &character : scene_.characters) {
        intptr_t args[1] = {character.id};
        // Starts at 0 so that the test below also catches a call that writes nothing.
        intptr_t object = 0;
        engine_.CallScriptFunction("Solidar::Create^1", args, 1, &object);
        if (object == 0) {
            *error = character.key + ": Solidar.Create gave no object";
            return 1;
        }
        // One push per character in scene order keeps objects_[c] paired with
        // scene_.characters[c], on which Frame depends.
        objects_.push_back(reinterpret_cast<void *>(object));
        intptr_t place = 0;  // of the last prop attached
        for (const ScriptCall &call : character.calls) {
            // A call on a held prop needs the place that the latest AttachProp returned. With none
            // attached, or the last one refused, place is 0 and the call is skipped without a
            // warning of its own.
            if (call.heldProp && place == 0) continue;
            // The copy takes the real place in args[0], which leaves the scene's own call as it
            // was read.
            ScriptCall made = call;
            if (call.heldProp) made.args[0] = place;
            // Has to come before Perform: if the call ends the game, the handler does not return,
            // and nothing after it would run.
            CheckFiles(made);
            Perform(made, objects_.back(), &result);
            Check(made, objects_.back(), result);
            if (call.function == "Solidar::AttachProp^2") place = result;
        }
        CheckView(character);
        if (!character.walk.empty()) engine_.Walk(character.id, character.walk);
    }
    return 0;
}

// Without the camera: the model, and each pose of its animations, within the fixed view at
// the character's scale. With the camera untilted: the model where it first stands no
// taller than the screen.
void SceneRunner::CheckView(const SceneCharacter &character) {
    if (scene_.depth == 8) return;  // the plugin ends the game
    bool camera = false;
    // Starts from the default in CameraSettings, which stands if the scene sets no height. The
    // loop runs through all settings, so the last one of a kind wins, as it does in the plugin's
    // calls.
    float cameraHeight = solidar::CameraSettings{}.cameraHeight, cameraRotation = 0;
    for (const ScriptCall &setting : scene_.settings) {
        if (setting.function == "SolidarPlugin::set_Camera") camera = setting.args[0] != 0;
        if (setting.function == "SolidarPlugin::set_CameraHeight") cameraHeight = ScriptBitsToFloat(int32_t(setting.args[0]));
        if (setting.function == "SolidarPlugin::set_CameraRotation") cameraRotation = ScriptBitsToFloat(int32_t(setting.args[0]));
    }
    // The last LoadModel and the last set_Scale of the character decide. The scale is the one the
    // scene asked for, not one read back from the plugin.
    const ScriptCall *load = nullptr;
    double scale = 1;
    for (const ScriptCall &call : character.calls) {
        if (call.function == "Solidar::LoadModel^1") load = &call;
        if (call.function == "Solidar::set_Scale") scale = ScriptBitsToFloat(static_cast<int32_t>(call.expected));
    }
    if (load == nullptr) return;
    // A copy local to this check, separate from the model the plugin holds. If it cannot be loaded
    // or measured, the check ends without a warning.
    solidar::G3DObject model;
    set_color_depth(scene_.depth);
    if (model.LoadModel(load->text.c_str()) == 0) return;
    nlohmann::json measured = MeasureModel(model);
    if (!measured.contains("fixedView")) return;
    if (camera) {
        // Untilted, a model H tall whose feet stand d rows below the middle row is drawn
        // H d / CameraHeight rows tall.
        const int factor = scene_.lowResCoordinates && scene_.width > 400 ? 2 : 1;
        const double feet = (character.y - scene_.viewport[1]) * factor;  // the screen row
        const double rows = feet - scene_.height / 2.0, height = measured["above"].get<double>() * scale;
        // Example with a 200 row screen, feet on row 150 and a scaled height of 100: rows is 50,
        // and a CameraHeight of 30 gives 100 * 50 / 30 = 167 rows, more than the 150 above the
        // feet. The warning then proposes ceil(100 * 50 / 150) = 34, which gives 147. Feet on or
        // above the middle row leave the formula without a positive size, so they are passed over.
        if (cameraRotation != 0 || rows <= 0 || height * rows / cameraHeight <= feet) return;
        warnings_.push_back(load->key + ": the camera draws the model " + std::to_string(std::lround(height * rows / cameraHeight)) +
                            " pixels tall where it stands, on row " + std::to_string(std::lround(feet)) +
                            ": its top leaves the screen; a CameraHeight of " +
                            std::to_string(std::lround(std::ceil(height * rows / feet))) + " or more fits it");
        return;
    }
    const double fits = measured["fixedView"]["fitScale"].get<double>();
    // A scale equal to fitScale still fits, so only a larger one is reported.
    if (fits < scale)
        warnings_.push_back(load->key + ": the fixed view cuts the model off at scale " +
                            Value(FloatToScriptBits(float(scale)), true) + " (a Scale of " +
                            measured["fixedView"]["fitScale"].dump() + " or less shows it whole)");
    // Reached only with the camera off. A negative startFrame marks a call that loads no
    // animation. The others are loaded in turn into the same place of the local model, so each
    // must be measured before the next is loaded.
    for (const ScriptCall &call : character.calls) {
        if (call.startFrame < 0 || model.LoadAnimation(0, call.startFrame, call.endFrame, call.text.c_str()) == 0) continue;
        for (const auto &warning : PoseWarnings(model, 0, call.startFrame, call.key, scale))
            warnings_.push_back(warning.get<std::string>());
    }
}

void SceneRunner::Frame(int frame) {
    // Saving comes before restoring, so a scene that names the same frame for both gets back the
    // state it has just saved.
    if (frame == scene_.saveFrame) saved_ = engine_.SaveGame();
    if (frame == scene_.restoreFrame) {
        if (!engine_.RestoreGame(saved_)) warnings_.push_back("restore: " + engine_.LastError());
        // The objects the scene holds are the restored ones now, as a script's handles are.
        for (size_t c = 0; c < scene_.characters.size(); ++c) {
            intptr_t args[1] = {scene_.characters[c].id};
            intptr_t object = 0;
            engine_.CallScriptFunction("Solidar::Create^1", args, 1, &object);
            objects_[c] = reinterpret_cast<void *>(object);
        }
    }
    for (size_t c = 0; c < scene_.characters.size(); ++c) {
        const SceneCharacter &character = scene_.characters[c];
        // Animate calls come after a restore due at the same frame, so they use the new handles in
        // objects_.
        if (!character.animates || character.animateFrame != frame) continue;
        const std::string animateKey = character.key + ".animate";
        ScriptCall animate =
            RefusableCall(MakeScriptCall(animateKey, "Solidar::Animate^1", ScriptCall::Object, {character.animateExtra}),
                          "extra animation " + std::to_string(character.animateExtra) + " is not loaded");
        intptr_t result = 0;
        // ExtraView goes first to name the view that Animate is to use. Its result is overwritten
        // by the next call, and only Animate's is checked.
        Perform(MakeScriptCall(animateKey, "Solidar::ExtraView^1", ScriptCall::Object, {character.animateView}),
                objects_[c], &result);
        Perform(animate, objects_[c], &result);
        Check(animate, objects_[c], result);
    }
    // The engine's frame, step by step, to time the plugin's part of it.
    engine_.MoveCharacters();
    // Only the AGSE_PRESCREENDRAW event is timed. Moving the characters, compositing and the
    // AGSE_POSTSCREENDRAW event stay out of pluginSeconds_.
    auto start = std::chrono::steady_clock::now();
    engine_.RaiseEvent(AGSE_PRESCREENDRAW, 0);
    pluginSeconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    engine_.Composite();
    engine_.RaiseEvent(AGSE_POSTSCREENDRAW, 0);
}

bool SceneRunner::Perform(const ScriptCall &call, void *object, intptr_t *result) {
    static int pluginInstance = 0;  // the SolidarPlugin struct a game declares; ignored
    // A leading instance or object pointer shifts the scene's arguments by one: an Object call
    // with args {3} passes {object, 3} and a count of 2.
    intptr_t args[standin::MaxScriptArguments] = {};
    int count = 0;
    if (call.first == ScriptCall::Instance) args[count++] = reinterpret_cast<intptr_t>(&pluginInstance);
    if (call.first == ScriptCall::Object) args[count++] = reinterpret_cast<intptr_t>(object);
    // textArgument and secondTextArgument index call.args, not the shifted array. The pointers
    // passed point into call's own strings, so they hold only as long as call does.
    for (size_t i = 0; i < call.args.size(); ++i)
        args[count++] = static_cast<int>(i) == call.textArgument         ? reinterpret_cast<intptr_t>(call.text.c_str())
                        : static_cast<int>(i) == call.secondTextArgument ? reinterpret_cast<intptr_t>(call.secondText.c_str())
                                                                         : call.args[i];
    *result = 0;
    return engine_.CallScriptFunction(call.function.c_str(), args, count, result) == 1;
}

void SceneRunner::Check(const ScriptCall &call, void *object, intptr_t result) {
    if (call.check == ScriptCall::ResultZero && static_cast<int32_t>(result) == 0) {
        warnings_.push_back(call.key + ": refused: " + call.refusal);
    } else if (call.check == ScriptCall::ReadBack) {
        // The getter is called with the same leading pointer as the setter but without its
        // arguments, so the copy keeps first and clears args.
        ScriptCall get = call;
        get.function = call.getter;
        get.args.clear();
        get.textArgument = -1;
        intptr_t kept = 0;
        Perform(get, object, &kept);
        // Compares the low 32 bits, so floats have to match bit for bit. If 300 was asked for and
        // 255 is read back, the warning says that 300 is out of range and the plugin keeps 255.
        if (static_cast<int32_t>(kept) != static_cast<int32_t>(call.expected))
            warnings_.push_back(call.key + ": " + Value(call.expected, call.floatValue) + " is out of range: the plugin keeps " +
                                Value(kept, call.floatValue));
    }
}

// Each file once, however many calls name it (the plugin reads it for each).
const solidar::ModelDescription *SceneRunner::Describe(const std::string &path) {
    // A refused file is remembered as an empty optional, so it is not read again either. Map
    // entries do not move when others are added, so a returned pointer stays good as more files
    // are described.
    auto found = described_.find(path);
    if (found == described_.end()) {
        std::optional<solidar::ModelDescription> description(std::in_place);
        set_color_depth(scene_.depth);  // as the plugin loads textures
        if (solidar::G3DObject::DescribeModel(path.c_str(), &*description) == 0) description.reset();
        found = described_.emplace(path, std::move(description)).first;
    }
    return found->second ? &*found->second : nullptr;
}

// What the plugin takes silently from the files a call names: textures it cannot find,
// an animation range past the file's last frame.
void SceneRunner::CheckFiles(const ScriptCall &call) {
    // The files are read here under the budgets the scene gave the plugin.
    intptr_t megabytes = 0;
    // The same variable is the ignored instance argument going in and the budget coming out. If
    // the call fails, the tool's budget stays as it was.
    if (engine_.CallScriptFunction("SolidarPlugin::get_ModelBudget", &megabytes, 1, &megabytes))
        solidar::memoryBudget.modelMegabytes = static_cast<int32_t>(megabytes);
    // Cleared because it now holds the model budget and is passed again as the first argument.
    megabytes = 0;
    if (engine_.CallScriptFunction("SolidarPlugin::get_MemoryBudget", &megabytes, 1, &megabytes))
        solidar::memoryBudget.memoryMegabytes = static_cast<int32_t>(megabytes);
    if (call.function == "Solidar::LoadModel^1") {
        if (scene_.depth == 8) return;  // the plugin ends the game
        const solidar::ModelDescription *description = Describe(call.text);
        if (description == nullptr) return;  // the plugin ends the game
        for (const auto &warning : TextureWarnings(*description)) warnings_.push_back(call.key + ": " + warning.get<std::string>());
    } else if (call.endFrame >= 0) {
        int frames = 0;
        // An .esq file has a fixed number of frames, so it is not opened here.
        if (solidar::HasExtension(call.text.c_str(), ".esq")) {
            frames = solidar_authoring::EsqFrameCount;
        } else {
            const solidar::ModelDescription *description = Describe(call.text);
            if (description == nullptr) return;
            // A file without animation frames counts as having one, so its last frame is 0.
            frames = std::max(description->animationFrames, 1);
        }
        // Frames count from 0: in a file of 20 frames an end frame of 19 is accepted, and 20 is
        // reported with 19 as the last.
        if (call.endFrame >= frames)
            warnings_.push_back(call.key + ": end frame " + std::to_string(call.endFrame) + " is past the file's last frame, " +
                                std::to_string(frames - 1) + ": the frames after it repeat that one");
    }
}
