// The scene file's reader: every key checked with a message naming it, and turned into the
// script calls a game would make, each with the way the plugin shows a refusal.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include <nlohmann/json.hpp>

#include "ags/script_abi.h"
#include "model/clip_table.h"
#include "model/g3d_object.h"
#include "model/names.h"
#include "model/memory_budget.h"
#include "solidar/scene.h"

namespace {

using Json = nlohmann::ordered_json;

// Bounds width and height separately, so the largest screen is 4096 x 4096 = 16777216 pixels, a
// product that still fits an int.
constexpr int MaxScreenSide = 4096;
// Comes to 16384. The viewport's two coordinates are held to the same bound as the room's size.
constexpr int MaxRoomSide = 4 * MaxScreenSide;  // room coordinates; nothing is allocated per room
// 16777216 bytes. Tested against the size the system reports and again against the bytes actually
// read; the messages spell out "16 MiB", so change them together.
constexpr long MaxSceneBytes = 16L << 20;

// A name's position is the number it stands for: "eIdle" gives 2, which indexes hasView and is
// passed to the plugin as the slot. Reordering the names changes what scenes load, and the count 4
// is repeated by hand at each Enum call.
const char *const ViewNames[] = {"eNormal", "eTalk", "eIdle", "eThink"};
// Positions are the values passed to set_Light, so "eGouraud" sends 2.
const char *const LightNames[] = {"eDisable", "eFlat", "eGouraud", "eCelShading"};
const char *const ShadowNames[] = {"off", "projected"};

// Validation: each check writes "key: what" into error and returns false.
struct Checker {
    // Holds the last message written. Callers return as soon as a check fails, so this is the
    // first problem met in the scene.
    std::string error;

    // The constant false lets a caller report and leave in one statement, "return
    // check.Fail(...)".
    bool Fail(const std::string &key, const std::string &what) {
        error = key + ": " + what;
        return false;
    }
    // Both bounds are inclusive. out is written only on success, so a default already in the scene
    // survives a refused value. A number with a fraction part, even 3.0, is not an integer here.
    bool Int(const Json &value, const std::string &key, int least, int most, int *out) {
        if (!value.is_number_integer()) return Fail(key, "must be an integer");
        // A number above the signed range is held unsigned: read signed it would wrap.
        bool huge = value.is_number_unsigned() && value.get<unsigned long long>() > static_cast<unsigned long long>(LLONG_MAX);
        // LLONG_MAX lies above whatever int the caller gives as most, so a huge number ends in the
        // range message below. Read signed, 18446744073709551615 would become -1.
        long long number = huge ? LLONG_MAX : value.get<long long>();
        // Compared as long long, before the cast to int: 4294967297 cast first could turn into 1
        // and pass.
        if (number < least || number > most)
            return Fail(key, "must be between " + std::to_string(least) + " and " + std::to_string(most));
        *out = static_cast<int>(number);
        return true;
    }
    // Takes whole numbers as well, 45 as much as 45.5, and sets no range. A caller that needs a
    // limit tests the result itself, as the scale keys do.
    bool Number(const Json &value, const std::string &key, float *out) {
        if (!value.is_number()) return Fail(key, "must be a number");
        *out = value.get<float>();
        return true;
    }
    // Accepts true and false or 1 and 0. The result is an int because it usually goes straight
    // into a call's arguments.
    bool Bool(const Json &value, const std::string &key, int *out) {
        if (value.is_boolean()) {
            *out = value.get<bool>() ? 1 : 0;
            return true;
        }
        return Int(value, key, 0, 1, out);
    }
    // Looks at the JSON value alone; whether the file exists is not tested here.
    bool Text(const Json &value, const std::string &key, std::string *out) {
        if (!value.is_string() || value.get<std::string>().empty()) return Fail(key, "must be a file name");
        *out = value.get<std::string>();
        return true;
    }
    // The size must match exactly, which is what lets callers index value[0] to value[size - 1]
    // afterwards. The elements' own types are still theirs to check.
    bool Array(const Json &value, const std::string &key, size_t size) {
        if (!value.is_array() || value.size() != size)
            return Fail(key, "must be an array of " + std::to_string(size) + " values");
        return true;
    }
    // A name of names[] or its number.
    bool Enum(const Json &value, const std::string &key, const char *const *names, int count, int *out) {
        // Names are compared exactly, case included. A number written as a string, such as "1", is
        // taken for a name and refused.
        if (value.is_string()) {
            for (int i = 0; i < count; ++i) {
                if (value.get<std::string>() == names[i]) {
                    *out = i;
                    return true;
                }
            }
            // Lists the accepted names in the message, for example "must be one of off,
            // projected".
            std::string list;
            for (int i = 0; i < count; ++i) list += std::string(i ? ", " : "") + names[i];
            return Fail(key, "must be one of " + list);
        }
        // The upper bound is count - 1, so on success out is a valid index into names whichever
        // form the scene used.
        return Int(value, key, 0, count - 1, out);
    }
};

// An absolute path stays as it is. folder keeps its trailing slash, so joining is plain
// concatenation: "scenes/" and "hero.ms3d" give "scenes/hero.ms3d".
std::string Resolve(const Scene &scene, const std::string &path) {
    if (path.empty() || path[0] == '/') return path;
    return scene.folder + path;
}

// The call's value is read back with getter and compared with expected.
ScriptCall ReadBack(ScriptCall call, const std::string &getter, intptr_t expected, bool floatValue) {
    call.check = ScriptCall::ReadBack;
    call.getter = getter;
    call.expected = expected;
    // Tells whoever compares how to read expected: as float bits, 1.0 is 0x3F800000, or 1065353216
    // as an integer.
    call.floatValue = floatValue;
    return call;
}

// args must already have an entry at textArgument; callers put a 0 there as a placeholder. The
// text itself travels beside args in a string the call owns, so copying or moving the call leaves
// no pointer to go stale.
ScriptCall TextCall(const std::string &key, const char *function, ScriptCall::First first,
                    std::vector<intptr_t> args, int textArgument, std::string text) {
    ScriptCall call = MakeScriptCall(key, function, first, std::move(args));
    call.textArgument = textArgument;
    call.text = std::move(text);
    return call;
}

// Turns one setting into one call at the end of scene.settings. The JSON type keeps the keys in
// file order, so the calls are made in the order the scene lists them. A refused value adds no
// call.
bool ReadSetting(Checker &check, Scene &scene, const std::string &name, const Json &value) {
    const std::string key = "settings." + name;
    const ScriptCall::First I = ScriptCall::Instance;
    int i = 0;
    float f = 0;
    // These keys double as property names: "Camera" becomes "SolidarPlugin::set_Camera". A name
    // added to this list needs a setter registered under exactly that spelling.
    if (name == "Camera" || name == "DrawBackFaces" || name == "SquarePixels" || name == "LevelOfDetail") {
        if (!check.Bool(value, key, &i)) return false;
        std::string function = "SolidarPlugin::set_" + name;
        scene.settings.push_back(MakeScriptCall(key, function.c_str(), I, {i}));
    } else if (name == "CameraHeight" || name == "CameraRotation" || name == "CameraFov" ||
               name == "AmbientLight" || name == "ShadowStrength" || name == "TurnSpeed") {
        // No range is set here. The value is read back through the matching getter instead, which
        // shows when the plugin kept another one. Script arguments are integers, so the float is
        // passed as its bits.
        if (!check.Number(value, key, &f)) return false;
        std::string function = "SolidarPlugin::set_" + name;
        scene.settings.push_back(ReadBack(MakeScriptCall(key, function.c_str(), I, {FloatToScriptBits(f)}),
                                          "SolidarPlugin::get_" + name, FloatToScriptBits(f), true));
    } else if (name == "Light") {
        if (!check.Enum(value, key, LightNames, 4, &i)) return false;
        scene.settings.push_back(MakeScriptCall(key, "SolidarPlugin::set_Light", I, {i}));
    } else if (name == "Outline") {
        if (!check.Int(value, key, 0, 1000, &i)) return false;
        scene.settings.push_back(MakeScriptCall(key, "SolidarPlugin::set_Outline", I, {i}));
    } else if (name == "Shadow") {
        if (!check.Enum(value, key, ShadowNames, 2, &i)) return false;
        scene.settings.push_back(MakeScriptCall(key, "SolidarPlugin::set_Shadow", I, {i}));
    } else if (name == "ModelBudget" || name == "MemoryBudget") {
        // The least is 1, so a budget of 0 is refused here and does not reach the plugin. The
        // upper limit is the plugin's own constant.
        if (!check.Int(value, key, 1, solidar::MaxBudgetMegabytes, &i)) return false;
        const std::string function = "SolidarPlugin::set_" + name;
        scene.settings.push_back(MakeScriptCall(key, function.c_str(), I, {i}));
    } else if (name == "AnimationBlend") {
        if (!check.Int(value, key, 0, 100, &i)) return false;
        scene.settings.push_back(MakeScriptCall(key, "SolidarPlugin::set_AnimationBlend", I, {i}));
    } else if (name == "GlobalLight") {
        // In the registered names used here, the number after ^ is the count of arguments, so the
        // four values must fill args exactly.
        if (!check.Array(value, key, 4)) return false;
        std::vector<intptr_t> args;
        for (size_t n = 0; n < 4; ++n) {
            if (!check.Number(value[n], key + "[" + std::to_string(n) + "]", &f)) return false;
            args.push_back(FloatToScriptBits(f));
        }
        // Only the first of the four values is read back. args is passed as a copy on purpose of
        // order: args[0] is read in the same expression, and with a move its value would depend on
        // which argument is evaluated first.
        scene.settings.push_back(ReadBack(MakeScriptCall(key, "SolidarPlugin::SetGlobalLight^4", I, args),
                                          "SolidarPlugin::get_GlobalLightLevel", args[0], true));
    } else if (name == "LightColor") {
        if (!check.Array(value, key, 3)) return false;
        std::vector<intptr_t> args;
        for (size_t n = 0; n < 3; ++n) {
            if (!check.Int(value[n], key + "[" + std::to_string(n) + "]", 0, 255, &i)) return false;
            args.push_back(i);
        }
        scene.settings.push_back(MakeScriptCall(key, "SolidarPlugin::SetLightColor^3", I, args));
    } else if (name == "CelShadingMap") {
        std::string file;
        if (!check.Text(value, key, &file)) return false;
        // The single 0 is the placeholder for the path, which goes in at index 0.
        scene.settings.push_back(
            TextCall(key, "SolidarPlugin::LoadCelShadingMap^1", I, {0}, 0, Resolve(scene, file)));
    } else {
        // An unknown name is an error, so a misspelt setting cannot pass unnoticed.
        return check.Fail(key, "unknown setting");
    }
    return true;
}

// Checks one entry of "animations" and appends one load call to calls. The frame range comes from
// start and end or from a named clip; a named slot also marks the view in character.
bool ReadAnimation(Checker &check, const Scene &scene, SceneCharacter &character, const Json &value,
                   const std::string &key, std::vector<ScriptCall> &calls) {
    if (!value.is_object()) return check.Fail(key, "must be an object");
    for (auto it = value.begin(); it != value.end(); ++it) {
        if (it.key() != "slot" && it.key() != "file" && it.key() != "start" && it.key() != "end" && it.key() != "clip")
            return check.Fail(key + "." + it.key(), "unknown key");
    }
    // Exactly one of the two forms is accepted. A clip together with a start is refused, and so is
    // a start without an end.
    const bool byClip = value.contains("clip");
    if (!value.contains("slot") || !value.contains("file") ||
        (byClip ? value.contains("start") || value.contains("end") : !value.contains("start") || !value.contains("end")))
        return check.Fail(key, "needs slot, file, and start and end or a clip");
    int start = 0, end = 0, slot = 0;
    std::string file, clipName;
    if (!check.Text(value["file"], key + ".file", &file)) return false;
    // Resolved once, before the extension test, so the messages, the clip lookup and the script
    // call use the same path.
    file = Resolve(scene, file);
    if (!solidar::HasExtension(file.c_str(), ".ms3d") && !solidar::HasExtension(file.c_str(), ".esq"))
        return check.Fail(key + ".file", "not an animation Solidar reads: convert it with solidar import");
    if (byClip) {
        // The clip's frames are looked up here too, for the checks made on frame ranges.
        const Json &clip = value["clip"];
        if (!clip.is_string() || clip.get<std::string>().empty()) return check.Fail(key + ".clip", "must be a clip's name");
        clipName = clip.get<std::string>();
        std::vector<solidar::Clip> clips;
        // Opens the animation while the scene is being read; the form with start and end does not
        // open it here. The reason for a failure is left in solidar::errorMessage, so it is copied
        // straight away.
        if (!solidar::ReadFileClips(file.c_str(), clips)) return check.Fail(key + ".file", solidar::errorMessage);
        const solidar::Clip *found = solidar::FindClip(clips, clipName);
        if (found == nullptr)
            return check.Fail(key + ".clip", "no clip named \"" + clipName + "\" in " + file + "; its clips: " +
                                                 solidar::ClipNames(clips));
        // The frames are copied out because clips goes away at the end of this block.
        start = found->first;
        end = found->last;
    } else if (!check.Int(value["start"], key + ".start", 0, 65535, &start) ||
               !check.Int(value["end"], key + ".end", 0, 65535, &end)) {
        return false;
    }
    const ScriptCall::First O = ScriptCall::Object;
    // The two functions lay out their arguments differently. By frames they are number, start,
    // end, file, with the file at index 3; by name they are number, clip, file, with the file at
    // index 2 and the clip at index 1.
    auto load = [&](const char *byFrames, const char *byName, int number) {
        return byClip ? TextCall(key, byName, O, {number, 0, 0}, 2, file) : TextCall(key, byFrames, O, {number, start, end, 0}, 3, file);
    };
    // The JSON type picks the kind of slot: "eTalk" loads default animation 1, while the number 1
    // loads extra animation 1. Enum would take a number too, so this test has to come first.
    if (value["slot"].is_string()) {
        if (!check.Enum(value["slot"], key + ".slot", ViewNames, 4, &slot)) return false;
        // A default animation brings its engine view with it, so the scene need not ask for that
        // view separately.
        character.hasView[slot] = true;
        calls.push_back(RefusableCall(load("Solidar::LoadDefaultAnimation^4", "Solidar::LoadDefaultClip^3", slot),
                                      std::string(ViewNames[slot]) + " has an animation already (delete it first)"));
    } else {
        // Fifty extra slots, 0 to 49, the same range that "animate" accepts for its "extra".
        if (!check.Int(value["slot"], key + ".slot", 0, 49, &slot)) return false;
        calls.push_back(RefusableCall(load("Solidar::LoadExtraAnimation^4", "Solidar::LoadExtraClip^3", slot),
                                      "extra animation " + std::to_string(slot) + " is loaded already (delete it first)"));
    }
    // calls.back() is the load either branch has just added, so nothing may be appended in
    // between. Index 1 is the clip's place in the argument list built by load.
    if (byClip) {
        calls.back().secondTextArgument = 1;
        calls.back().secondText = clipName;
    }
    // Recorded for both forms. A call by clip name does not carry frame numbers in args, so these
    // fields are where its range can be found.
    calls.back().startFrame = start;
    calls.back().endFrame = end;
    return true;
}

// A prop: AttachProp, then what the scene gives of its offset, rotation and scale.
bool ReadProp(Checker &check, const Scene &scene, const Json &value, const std::string &key,
              std::vector<ScriptCall> &calls) {
    if (!value.is_object()) return check.Fail(key, "must be an object");
    for (auto it = value.begin(); it != value.end(); ++it) {
        if (it.key() != "file" && it.key() != "joint" && it.key() != "offset" && it.key() != "rotation" &&
            it.key() != "scale")
            return check.Fail(key + "." + it.key(), "unknown key");
    }
    if (!value.contains("file") || !value.contains("joint")) return check.Fail(key, "needs file and joint");
    std::string file, joint;
    if (!check.Text(value["file"], key + ".file", &file) || !check.Text(value["joint"], key + ".joint", &joint))
        return false;
    const ScriptCall::First O = ScriptCall::Object;
    // Two placeholders: the file goes in at index 0 and the joint's name at index 1.
    ScriptCall attach = TextCall(key, "Solidar::AttachProp^2", O, {0, 0}, 0, Resolve(scene, file));
    attach.secondTextArgument = 1;
    attach.secondText = joint;
    // Comes before the offset, rotation and scale calls, since those act on the place this call
    // returns.
    calls.push_back(RefusableCall(attach, "the model has no joint named \"" + joint + "\", or holds 8 props already"));
    // A fixed order, offset then rotation, whatever the order of the keys in the file. A key that
    // is absent adds no call, leaving that property as the plugin set it.
    for (const char *name : {"offset", "rotation"}) {
        if (!value.contains(name)) continue;
        const std::string where = key + "." + name;
        if (!check.Array(value[name], where, 3)) return false;
        // The leading 0 stands for the prop's place, known only once AttachProp has run. An offset
        // of [1, 2, 3] gives four arguments: 0 and the bits of the three floats.
        std::vector<intptr_t> args{0};
        for (size_t n = 0; n < 3; ++n) {
            float f = 0;
            if (!check.Number(value[name][n], where + "[" + std::to_string(n) + "]", &f)) return false;
            args.push_back(FloatToScriptBits(f));
        }
        calls.push_back(RefusableCall(MakeScriptCall(where, std::string(name) == "offset" ? "Solidar::SetPropOffset^4"
                                                                                           : "Solidar::SetPropRotation^4",
                                                     O, args),
                                      "values beyond a million"));
        // Marks that the leading 0 is to be replaced by the place the last AttachProp gave.
        calls.back().heldProp = true;
    }
    if (value.contains("scale")) {
        float f = 0;
        if (!check.Number(value["scale"], key + ".scale", &f)) return false;
        // Tested after the conversion to float, so a positive number too small for a float, such
        // as 1e-50, has become 0 and is refused too.
        if (!(f > 0)) return check.Fail(key + ".scale", "must be greater than 0");
        calls.push_back(RefusableCall(MakeScriptCall(key + ".scale", "Solidar::SetPropScale^2", O, {0, FloatToScriptBits(f)}),
                                      "a scale beyond a million"));
        calls.back().heldProp = true;
    }
    return true;
}

// Fills character key by key. On failure it may be left half filled; the caller then drops it.
bool ReadCharacter(Checker &check, const Scene &scene, SceneCharacter &character, const Json &value,
                   const std::string &key) {
    if (!value.is_object()) return check.Fail(key, "must be an object");
    const ScriptCall::First O = ScriptCall::Object;
    // Every key first, then the calls in the order a game script makes them.
    std::vector<ScriptCall> model, animations, props, orientation, scale, interpolation;
    // Keys may come in any order. Each kind of call is collected in its own vector, and the
    // vectors are joined after the loop.
    for (auto it = value.begin(); it != value.end(); ++it) {
        const std::string &name = it.key();
        const Json &item = it.value();
        const std::string where = key + "." + name;
        int i = 0;
        float f = 0;
        if (name == "id") {
            // Replaces the default id the caller put in. Whether another character has the same id
            // is tested by the caller.
            if (!check.Int(item, where, 0, standin::MaxCharacters - 1, &character.id)) return false;
        } else if (name == "x") {
            if (!check.Int(item, where, -100000, 100000, &character.x)) return false;
        } else if (name == "y") {
            if (!check.Int(item, where, -100000, 100000, &character.y)) return false;
        } else if (name == "loop") {
            if (!check.Int(item, where, 0, 7, &character.loop)) return false;
        } else if (name == "view") {
            if (!check.Enum(item, where, ViewNames, 4, &character.viewSlot)) return false;
            // The view a character shows must be one it has, so it is marked even when no
            // animation is loaded for it. Views marked by other keys stay marked.
            character.hasView[character.viewSlot] = true;
        } else if (name == "animspeed") {
            if (!check.Int(item, where, 1, 1000, &character.animspeed)) return false;
        } else if (name == "walkspeed") {
            if (!check.Int(item, where, 1, 1000, &character.walkspeed)) return false;
        } else if (name == "model") {
            std::string file;
            if (!check.Text(item, where, &file)) return false;
            if (!solidar::HasExtension(file.c_str(), ".ms3d") && !solidar::HasExtension(file.c_str(), ".emd"))
                return check.Fail(where, "not a model Solidar reads: convert it with solidar import");
            // The extension is tested while reading; the model itself is loaded when the call is
            // made.
            model.push_back(TextCall(where, "Solidar::LoadModel^1", O, {0}, 0, Resolve(scene, file)));
        } else if (name == "orientation") {
            if (!check.Array(item, where, 3)) return false;
            std::vector<intptr_t> args;
            for (size_t n = 0; n < 3; ++n) {
                if (!check.Number(item[n], where + "[" + std::to_string(n) + "]", &f)) return false;
                args.push_back(FloatToScriptBits(f));
            }
            orientation.push_back(MakeScriptCall(where, "Solidar::SetOrientation^3", O, args));
        } else if (name == "scale") {
            if (!check.Number(item, where, &f)) return false;
            // As with a prop's scale, this also refuses a tiny number that became 0 as a float.
            if (!(f > 0)) return check.Fail(where, "must be greater than 0");
            scale.push_back(ReadBack(MakeScriptCall(where, "Solidar::set_Scale", O, {FloatToScriptBits(f)}), "Solidar::get_Scale",
                                     FloatToScriptBits(f), true));
        } else if (name == "interpolation") {
            if (!check.Bool(item, where, &i)) return false;
            interpolation.push_back(MakeScriptCall(where, "Solidar::set_Interpolation", O, {i}));
        } else if (name == "animations") {
            if (!item.is_array()) return check.Fail(where, "must be an array");
            for (size_t n = 0; n < item.size(); ++n) {
                if (!ReadAnimation(check, scene, character, item[n], where + "[" + std::to_string(n) + "]",
                                   animations))
                    return false;
            }
        } else if (name == "props") {
            if (!item.is_array()) return check.Fail(where, "must be an array");
            // All props share one vector, and each entry adds its AttachProp followed by its own
            // adjustments. That keeps "the last AttachProp" the right one for every adjustment;
            // grouping the calls by kind would move them all to the last prop.
            for (size_t n = 0; n < item.size(); ++n)
                if (!ReadProp(check, scene, item[n], where + "[" + std::to_string(n) + "]", props)) return false;
        } else if (name == "walk") {
            if (!item.is_array()) return check.Fail(where, "must be an array of [x, y] points");
            for (size_t n = 0; n < item.size(); ++n) {
                std::string point = where + "[" + std::to_string(n) + "]";
                standin::Point p{0, 0};
                // The array test must stay first: the || stops there on failure, before item[n][0]
                // and item[n][1] are indexed.
                if (!check.Array(item[n], point, 2) || !check.Int(item[n][0], point + "[0]", -100000, 100000, &p.x) ||
                    !check.Int(item[n][1], point + "[1]", -100000, 100000, &p.y))
                    return false;
                character.walk.push_back(p);
            }
        } else if (name == "animate") {
            if (!item.is_object()) return check.Fail(where, "must be an object");
            for (auto a = item.begin(); a != item.end(); ++a) {
                if (a.key() != "frame" && a.key() != "extra" && a.key() != "view")
                    return check.Fail(where + "." + a.key(), "unknown key");
            }
            // All three are required, with no defaults. The lookups below rely on the keys being
            // there.
            if (!item.contains("frame") || !item.contains("extra") || !item.contains("view"))
                return check.Fail(where, "needs frame, extra and view");
            if (!check.Int(item["frame"], where + ".frame", 0, MaxSceneFrames, &character.animateFrame) ||
                !check.Int(item["extra"], where + ".extra", 0, 49, &character.animateExtra) ||
                !check.Int(item["view"], where + ".view", 1, 1000, &character.animateView))
                return false;
            // Set last, once frame, extra and view have all been accepted.
            character.animates = true;
        } else {
            return check.Fail(where, "unknown key");
        }
    }
    // The order of the calls is fixed here: a scene that lists "props" above "model" still loads
    // the model first, which has to be there for a joint to be found in it. Within a group the
    // file's order is kept.
    for (auto *group : {&model, &animations, &props, &orientation, &scale, &interpolation})
        character.calls.insert(character.calls.end(), group->begin(), group->end());
    return true;
}

// Walks the top-level keys in file order and fills scene. Keys that are absent keep the defaults
// of Scene; "characters" is the one that must be present.
bool ReadScene(Checker &check, Scene &scene, const Json &root) {
    if (!root.is_object()) return check.Fail("scene", "must be a JSON object");
    if (!root.contains("characters")) return check.Fail("characters", "missing");
    for (auto it = root.begin(); it != root.end(); ++it) {
        const std::string &name = it.key();
        const Json &item = it.value();
        if (name == "screen") {
            if (!item.is_object()) return check.Fail(name, "must be an object");
            for (auto s = item.begin(); s != item.end(); ++s) {
                const std::string where = "screen." + s.key();
                if (s.key() == "width") {
                    if (!check.Int(s.value(), where, 1, MaxScreenSide, &scene.width)) return false;
                } else if (s.key() == "height") {
                    if (!check.Int(s.value(), where, 1, MaxScreenSide, &scene.height)) return false;
                } else if (s.key() == "depth") {
                    if (!check.Int(s.value(), where, 8, 32, &scene.depth)) return false;
                    // The range test above lets 8 to 32 through; this narrows it to the five
                    // depths, so 12 passes the first and fails here.
                    if (scene.depth != 8 && scene.depth != 15 && scene.depth != 16 && scene.depth != 24 &&
                        scene.depth != 32)
                        return check.Fail(where, "must be 8, 15, 16, 24 or 32");
                } else {
                    return check.Fail(where, "unknown key");
                }
            }
        } else if (name == "background") {
            if (item.is_string()) {
                if (!check.Text(item, name, &scene.backgroundImage)) return false;
                scene.backgroundImage = Resolve(scene, scene.backgroundImage);
            } else {
                // Replaces the message Array wrote, since a value of the wrong kind could have
                // been meant as either form.
                if (!check.Array(item, name, 3)) return check.Fail(name, "must be [r, g, b] or an image file");
                for (size_t n = 0; n < 3; ++n) {
                    if (!check.Int(item[n], name + "[" + std::to_string(n) + "]", 0, 255, &scene.background[n]))
                        return false;
                }
            }
        } else if (name == "lowResCoordinates") {
            int on = 0;
            if (!check.Bool(item, name, &on)) return false;
            scene.lowResCoordinates = on != 0;
        } else if (name == "room" || name == "viewport") {
            // Both keys hold two numbers with the same bounds, so one loop fills whichever array
            // pair points to.
            int *pair = name == "room" ? scene.room : scene.viewport;
            if (!check.Array(item, name, 2)) return false;
            for (size_t n = 0; n < 2; ++n) {
                if (!check.Int(item[n], name + "[" + std::to_string(n) + "]", 0, MaxRoomSide, &pair[n]))
                    return false;
            }
        } else if (name == "frames") {
            if (!check.Int(item, name, 1, MaxSceneFrames, &scene.frames)) return false;
        } else if (name == "save" || name == "restore") {
            // Each is checked alone here. How the two relate is tested after the loop, as
            // "restore" may be listed before "save".
            if (!check.Int(item, name, 0, MaxSceneFrames, name == "save" ? &scene.saveFrame : &scene.restoreFrame))
                return false;
        } else if (name == "settings") {
            if (!item.is_object()) return check.Fail(name, "must be an object");
            for (auto s = item.begin(); s != item.end(); ++s) {
                if (!ReadSetting(check, scene, s.key(), s.value())) return false;
            }
        } else if (name == "characters") {
            if (!item.is_array() || item.empty()) return check.Fail(name, "must be a non-empty array");
            for (size_t n = 0; n < item.size(); ++n) {
                SceneCharacter character;
                character.key = "characters[" + std::to_string(n) + "]";
                // The default id is the place in the array, put in before ReadCharacter so that an
                // "id" key can replace it.
                character.id = static_cast<int>(n);
                if (!ReadCharacter(check, scene, character, item[n], character.key)) return false;
                if (character.id >= standin::MaxCharacters)  // the default id, the character's place
                    return check.Fail(character.key + ".id", "must be between 0 and " +
                                                                 std::to_string(standin::MaxCharacters - 1));
                // Done after reading, when the id is final. Defaults count too: if the first
                // character has "id": 1 and the second has none, the second gets 1 from its place
                // and is refused.
                for (const SceneCharacter &other : scene.characters) {
                    if (other.id == character.id)
                        return check.Fail(character.key + ".id", "character " + std::to_string(character.id) +
                                                                     " appears twice");
                }
                // Reached only by a character that passed every check, so the list holds no
                // half-read one.
                scene.characters.push_back(std::move(character));
            }
        } else {
            return check.Fail(name, "unknown key");
        }
    }
    // A restore needs a strictly earlier save: save 5 with restore 5 is refused, and so is a
    // restore alone, as saveFrame is then -1. A save without a restore is accepted.
    if (scene.restoreFrame >= 0 && !(scene.saveFrame >= 0 && scene.saveFrame < scene.restoreFrame))
        return check.Fail("restore", "must come after a \"save\" frame");
    return true;
}

// Line and column (from 1) of a byte offset.
std::string Position(const std::string &text, size_t byte) {
    size_t line = 1, column = 1;
    for (size_t i = 0; i < byte && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

}  // namespace

// Leaves every other field at its default: no text, no check, no held prop. TextCall, ReadBack and
// RefusableCall add to what this returns.
ScriptCall MakeScriptCall(const std::string &key, const char *function, ScriptCall::First first,
                          std::vector<intptr_t> args) {
    ScriptCall call;
    call.key = key;
    call.function = function;
    call.first = first;
    call.args = std::move(args);
    return call;
}

// Works on its own copy and returns it, so it can wrap a call as it is being built.
ScriptCall RefusableCall(ScriptCall call, const std::string &refusal) {
    call.check = ScriptCall::ResultZero;
    call.refusal = refusal;
    return call;
}

// Reads the whole file, parses it, then checks it into scene. error is written only on failure,
// and scene may by then be partly filled, so its contents count only when the result is true.
bool ReadSceneFile(const std::string &path, Scene *scene, std::string *error) {
    // Opened without blocking and checked to be a regular file before anything is read:
    // a FIFO would hang the open, a device or a folder never end.
    int file = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // The type and size are asked of the open descriptor, not of the path, so they belong to the
    // very file that is read below even if the path is replaced meanwhile.
    struct stat info;
    std::string why;
    if (file < 0 || fstat(file, &info) != 0)
        why = std::strerror(errno);
    else if (!S_ISREG(info.st_mode))
        why = "not a regular file";
    else if (info.st_size > MaxSceneBytes)
        why = "larger than 16 MiB";
    std::string text;
    // Skipped when a test above has set why. It reads until the end of the file and not up to the
    // reported size, which can change meanwhile; hence the second size test, which ends the loop
    // by setting why.
    while (why.empty()) {
        char buffer[65536];
        ssize_t got = read(file, buffer, sizeof buffer);
        if (got < 0) why = std::strerror(errno);
        // Must come before the append: 0 is the end of the file, and -1 cast to size_t would be an
        // enormous length.
        if (got <= 0) break;
        text.append(buffer, static_cast<size_t>(got));
        if (text.size() > static_cast<size_t>(MaxSceneBytes)) why = "larger than 16 MiB";
    }
    // Also closes a file that was opened and then refused. The system's reason is already copied
    // into why, so close cannot overwrite it.
    if (file >= 0) close(file);
    if (!why.empty()) {
        *error = "cannot read the file: " + why;
        return false;
    }
    Json root;
    try {
        root = Json::parse(text);
    } catch (const Json::parse_error &e) {
        // what() is "[json.exception.parse_error.N] parse error at ...: reason"
        std::string what = e.what();
        // Cuts the library's message at its first ": ", which drops its prefix and its own
        // position but keeps the colon before the reason. e.byte counts from 1, with 0 when there
        // is no position, hence the subtraction and its test.
        size_t colon = what.find(": ");
        *error = "not valid JSON at " + Position(text, e.byte > 0 ? e.byte - 1 : 0) +
                 (colon == std::string::npos ? "" : what.substr(colon));
        return false;
    }
    // Has to be set before ReadScene, which resolves paths against it. The slash is kept:
    // "scenes/a.json" gives "scenes/". A path without a slash leaves relative paths as they are
    // written.
    size_t slash = path.rfind('/');
    scene->folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    Checker check;
    if (ReadScene(check, *scene, root)) return true;
    *error = check.error;
    return false;
}
