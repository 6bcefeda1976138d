// solidar preview SCENE.json -o OUT [--frames N]: runs a scene through the stand-in engine
// and the real plugin, calling the plugin's script functions as a game script would, and
// writes what the game shows.
#include <allegro.h>
#include <gif_lib.h>
#include <loadpng.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ags/script_abi.h"
#include "solidar/commands.h"
#include "stand_in_engine.h"

namespace {

using Json = nlohmann::ordered_json;

constexpr int GifDelayCentiseconds = 4;  // 25 frames per second
constexpr int MaxScreenSide = 4096;
constexpr int MaxFrames = 100000;

const char *const ViewNames[] = {"eNormal", "eTalk", "eIdle", "eThink"};
const char *const LightNames[] = {"eDisable", "eFlat", "eGouraud", "eCelShading"};

// One call of a registered script function, as the scene asks for it.
struct ScriptCall {
    enum First { NoFirst, Instance, Object };
    std::string key;       // where in the scene, for messages
    std::string function;  // registered name
    First first = NoFirst;
    std::vector<intptr_t> args;  // after the instance or object
    int textArgument = -1;       // index in args that takes text
    std::string text;
};

struct SceneCharacter {
    std::string key;
    int id = 0;
    int x = 160;
    int y = 150;
    int loop = 0;
    int viewSlot = 0;                               // ViewSolidar the character shows
    bool hasView[4] = {true, false, false, false};  // engine views to give it
    int animspeed = 4;
    std::vector<ScriptCall> calls;  // after Create, in order
    std::vector<standin::Point> walk;
    bool animates = false;
    int animateFrame = 0;
    int animateExtra = 0;
    int animateView = 0;  // 1-based engine view
    void *object = nullptr;
};

struct Scene {
    std::string folder;  // relative paths start here
    int width = 320;
    int height = 200;
    int depth = 32;
    int background[3] = {0, 0, 0};
    std::string backgroundImage;
    int frames = 1;
    std::vector<ScriptCall> settings;
    std::vector<SceneCharacter> characters;
};

// Validation: each check writes "key: what" into error and returns false.
struct Checker {
    std::string error;

    bool Fail(const std::string &key, const std::string &what) {
        error = key + ": " + what;
        return false;
    }
    bool Int(const Json &value, const std::string &key, int least, int most, int *out) {
        if (!value.is_number_integer()) return Fail(key, "must be an integer");
        long long number = value.get<long long>();
        if (number < least || number > most)
            return Fail(key, "must be between " + std::to_string(least) + " and " + std::to_string(most));
        *out = static_cast<int>(number);
        return true;
    }
    bool Number(const Json &value, const std::string &key, float *out) {
        if (!value.is_number()) return Fail(key, "must be a number");
        *out = value.get<float>();
        return true;
    }
    bool Bool(const Json &value, const std::string &key, int *out) {
        if (value.is_boolean()) {
            *out = value.get<bool>() ? 1 : 0;
            return true;
        }
        return Int(value, key, 0, 1, out);
    }
    bool Text(const Json &value, const std::string &key, std::string *out) {
        if (!value.is_string() || value.get<std::string>().empty()) return Fail(key, "must be a file name");
        *out = value.get<std::string>();
        return true;
    }
    bool Array(const Json &value, const std::string &key, size_t size) {
        if (!value.is_array() || value.size() != size)
            return Fail(key, "must be an array of " + std::to_string(size) + " values");
        return true;
    }
    // A name of names[] or its number.
    bool Enum(const Json &value, const std::string &key, const char *const *names, int count, int *out) {
        if (value.is_string()) {
            for (int i = 0; i < count; ++i) {
                if (value.get<std::string>() == names[i]) {
                    *out = i;
                    return true;
                }
            }
            std::string list;
            for (int i = 0; i < count; ++i) list += std::string(i ? ", " : "") + names[i];
            return Fail(key, "must be one of " + list);
        }
        return Int(value, key, 0, count - 1, out);
    }
};

std::string Resolve(const Scene &scene, const std::string &path) {
    if (path.empty() || path[0] == '/') return path;
    return scene.folder + path;
}

ScriptCall Call(const std::string &key, const char *function, ScriptCall::First first,
                std::vector<intptr_t> args = {}) {
    ScriptCall call;
    call.key = key;
    call.function = function;
    call.first = first;
    call.args = std::move(args);
    return call;
}

ScriptCall TextCall(const std::string &key, const char *function, ScriptCall::First first,
                    std::vector<intptr_t> args, int textArgument, std::string text) {
    ScriptCall call = Call(key, function, first, std::move(args));
    call.textArgument = textArgument;
    call.text = std::move(text);
    return call;
}

bool ReadSetting(Checker &check, Scene &scene, const std::string &name, const Json &value) {
    const std::string key = "settings." + name;
    const ScriptCall::First I = ScriptCall::Instance;
    int i = 0;
    float f = 0;
    if (name == "Camera" || name == "DrawBackFaces") {
        if (!check.Bool(value, key, &i)) return false;
        scene.settings.push_back(Call(key, name == "Camera" ? "SolidarPlugin::set_Camera"
                                                            : "SolidarPlugin::set_DrawBackFaces", I, {i}));
    } else if (name == "CameraHeight" || name == "CameraRotation" || name == "CameraFov" ||
               name == "AmbientLight") {
        if (!check.Number(value, key, &f)) return false;
        std::string function = "SolidarPlugin::set_" + name;
        scene.settings.push_back(Call(key, function.c_str(), I, {FloatToScriptBits(f)}));
    } else if (name == "Light") {
        if (!check.Enum(value, key, LightNames, 4, &i)) return false;
        scene.settings.push_back(Call(key, "SolidarPlugin::set_Light", I, {i}));
    } else if (name == "Outline") {
        if (!check.Int(value, key, 0, 1000, &i)) return false;
        scene.settings.push_back(Call(key, "SolidarPlugin::set_Outline", I, {i}));
    } else if (name == "GlobalLight") {
        if (!check.Array(value, key, 4)) return false;
        std::vector<intptr_t> args;
        for (size_t n = 0; n < 4; ++n) {
            if (!check.Number(value[n], key + "[" + std::to_string(n) + "]", &f)) return false;
            args.push_back(FloatToScriptBits(f));
        }
        scene.settings.push_back(Call(key, "SolidarPlugin::SetGlobalLight^4", I, args));
    } else if (name == "LightColor") {
        if (!check.Array(value, key, 3)) return false;
        std::vector<intptr_t> args;
        for (size_t n = 0; n < 3; ++n) {
            if (!check.Int(value[n], key + "[" + std::to_string(n) + "]", 0, 255, &i)) return false;
            args.push_back(i);
        }
        scene.settings.push_back(Call(key, "SolidarPlugin::SetLightColor^3", I, args));
    } else if (name == "CelShadingMap") {
        std::string file;
        if (!check.Text(value, key, &file)) return false;
        scene.settings.push_back(
            TextCall(key, "SolidarPlugin::LoadCelShadingMap^1", I, {0}, 0, Resolve(scene, file)));
    } else {
        return check.Fail(key, "unknown setting");
    }
    return true;
}

bool ReadAnimation(Checker &check, const Scene &scene, SceneCharacter &character, const Json &value,
                   const std::string &key, std::vector<ScriptCall> &calls) {
    if (!value.is_object()) return check.Fail(key, "must be an object");
    for (auto it = value.begin(); it != value.end(); ++it) {
        if (it.key() != "slot" && it.key() != "file" && it.key() != "start" && it.key() != "end")
            return check.Fail(key + "." + it.key(), "unknown key");
    }
    if (!value.contains("slot") || !value.contains("file") || !value.contains("start") || !value.contains("end"))
        return check.Fail(key, "needs slot, file, start and end");
    int start = 0, end = 0, slot = 0;
    std::string file;
    if (!check.Text(value["file"], key + ".file", &file) ||
        !check.Int(value["start"], key + ".start", 0, 65535, &start) ||
        !check.Int(value["end"], key + ".end", 0, 65535, &end))
        return false;
    const ScriptCall::First O = ScriptCall::Object;
    if (value["slot"].is_string()) {
        if (!check.Enum(value["slot"], key + ".slot", ViewNames, 4, &slot)) return false;
        character.hasView[slot] = true;
        calls.push_back(TextCall(key, "Solidar::LoadDefaultAnimation^4", O, {slot, start, end, 0}, 3,
                                           Resolve(scene, file)));
    } else {
        if (!check.Int(value["slot"], key + ".slot", 0, 49, &slot)) return false;
        calls.push_back(TextCall(key, "Solidar::LoadExtraAnimation^4", O, {slot, start, end, 0}, 3,
                                           Resolve(scene, file)));
    }
    return true;
}

bool ReadCharacter(Checker &check, const Scene &scene, SceneCharacter &character, const Json &value,
                   const std::string &key) {
    if (!value.is_object()) return check.Fail(key, "must be an object");
    const ScriptCall::First O = ScriptCall::Object;
    // Every key first, then the calls in the order a game script makes them.
    std::vector<ScriptCall> model, animations, orientation, scale, interpolation;
    for (auto it = value.begin(); it != value.end(); ++it) {
        const std::string &name = it.key();
        const Json &item = it.value();
        const std::string where = key + "." + name;
        int i = 0;
        float f = 0;
        if (name == "id") {
            if (!check.Int(item, where, 0, standin::MaxCharacters - 1, &character.id)) return false;
        } else if (name == "x") {
            if (!check.Int(item, where, -100000, 100000, &character.x)) return false;
        } else if (name == "y") {
            if (!check.Int(item, where, -100000, 100000, &character.y)) return false;
        } else if (name == "loop") {
            if (!check.Int(item, where, 0, 7, &character.loop)) return false;
        } else if (name == "view") {
            if (!check.Enum(item, where, ViewNames, 4, &character.viewSlot)) return false;
            character.hasView[character.viewSlot] = true;
        } else if (name == "animspeed") {
            if (!check.Int(item, where, 1, 1000, &character.animspeed)) return false;
        } else if (name == "model") {
            std::string file;
            if (!check.Text(item, where, &file)) return false;
            model.push_back(TextCall(where, "Solidar::LoadModel^1", O, {0}, 0, Resolve(scene, file)));
        } else if (name == "orientation") {
            if (!check.Array(item, where, 3)) return false;
            std::vector<intptr_t> args;
            for (size_t n = 0; n < 3; ++n) {
                if (!check.Number(item[n], where + "[" + std::to_string(n) + "]", &f)) return false;
                args.push_back(FloatToScriptBits(f));
            }
            orientation.push_back(Call(where, "Solidar::SetOrientation^3", O, args));
        } else if (name == "scale") {
            if (!check.Number(item, where, &f)) return false;
            if (!(f > 0)) return check.Fail(where, "must be greater than 0");
            scale.push_back(Call(where, "Solidar::set_Scale", O, {FloatToScriptBits(f)}));
        } else if (name == "interpolation") {
            if (!check.Bool(item, where, &i)) return false;
            interpolation.push_back(Call(where, "Solidar::set_Interpolation", O, {i}));
        } else if (name == "animations") {
            if (!item.is_array()) return check.Fail(where, "must be an array");
            for (size_t n = 0; n < item.size(); ++n) {
                if (!ReadAnimation(check, scene, character, item[n], where + "[" + std::to_string(n) + "]",
                                   animations))
                    return false;
            }
        } else if (name == "walk") {
            if (!item.is_array()) return check.Fail(where, "must be an array of [x, y] points");
            for (size_t n = 0; n < item.size(); ++n) {
                std::string point = where + "[" + std::to_string(n) + "]";
                standin::Point p{0, 0};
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
            if (!item.contains("frame") || !item.contains("extra") || !item.contains("view"))
                return check.Fail(where, "needs frame, extra and view");
            if (!check.Int(item["frame"], where + ".frame", 0, MaxFrames, &character.animateFrame) ||
                !check.Int(item["extra"], where + ".extra", 0, 49, &character.animateExtra) ||
                !check.Int(item["view"], where + ".view", 1, 1000, &character.animateView))
                return false;
            character.animates = true;
        } else {
            return check.Fail(where, "unknown key");
        }
    }
    for (auto *group : {&model, &animations, &orientation, &scale, &interpolation})
        character.calls.insert(character.calls.end(), group->begin(), group->end());
    return true;
}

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
                if (!check.Array(item, name, 3)) return check.Fail(name, "must be [r, g, b] or an image file");
                for (size_t n = 0; n < 3; ++n) {
                    if (!check.Int(item[n], name + "[" + std::to_string(n) + "]", 0, 255, &scene.background[n]))
                        return false;
                }
            }
        } else if (name == "frames") {
            if (!check.Int(item, name, 1, MaxFrames, &scene.frames)) return false;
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
                character.id = static_cast<int>(n);
                if (!ReadCharacter(check, scene, character, item[n], character.key)) return false;
                for (const SceneCharacter &other : scene.characters) {
                    if (other.id == character.id)
                        return check.Fail(character.key + ".id", "character " + std::to_string(character.id) +
                                                                     " appears twice");
                }
                scene.characters.push_back(std::move(character));
            }
        } else {
            return check.Fail(name, "unknown key");
        }
    }
    return true;
}

// --- Output ------------------------------------------------------------------------------------

struct Output {
    enum Kind { Png, Gif, Folder };
    Kind kind = Png;
    std::string path;
    BITMAP *rgb = nullptr;  // 24-bit copy of a frame for PNG files
    GifFileType *gif = nullptr;
    std::vector<GifByteType> red, green, blue, indices;

    Output() = default;
    Output(const Output &) = delete;
    Output &operator=(const Output &) = delete;
    ~Output() {
        if (rgb) destroy_bitmap(rgb);
    }
};

bool EndsWith(const std::string &text, const char *suffix) {
    size_t n = std::strlen(suffix);
    if (text.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
        if (std::tolower(static_cast<unsigned char>(text[text.size() - n + i])) != suffix[i]) return false;
    }
    return true;
}

bool OpenGif(Output &out, int width, int height, std::string *error) {
    // Opened here rather than by giflib, which would make the file readable by its owner only.
    int file = open(out.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (file < 0) {
        *error = out.path + ": " + std::strerror(errno);
        return false;
    }
    int code = 0;
    out.gif = EGifOpenFileHandle(file, &code);
    if (!out.gif) {
        close(file);
        *error = out.path + ": " + GifErrorString(code);
        return false;
    }
    EGifSetGifVersion(out.gif, true);
    // The screen has no global colour map: every frame brings its own.
    if (EGifPutScreenDesc(out.gif, width, height, 8, 0, nullptr) == GIF_ERROR) {
        *error = out.path + ": " + GifErrorString(out.gif->Error);
        return false;
    }
    static const GifByteType loopForever[] = {1, 0, 0};
    if (EGifPutExtensionLeader(out.gif, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
        EGifPutExtensionBlock(out.gif, 11, "NETSCAPE2.0") == GIF_ERROR ||
        EGifPutExtensionBlock(out.gif, 3, loopForever) == GIF_ERROR || EGifPutExtensionTrailer(out.gif) == GIF_ERROR) {
        *error = out.path + ": " + GifErrorString(out.gif->Error);
        return false;
    }
    size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    out.red.resize(pixels);
    out.green.resize(pixels);
    out.blue.resize(pixels);
    out.indices.resize(pixels);
    return true;
}

bool AddGifFrame(Output &out, BITMAP *frame, std::string *error) {
    int depth = bitmap_color_depth(frame);
    size_t i = 0;
    for (int y = 0; y < frame->h; ++y) {
        for (int x = 0; x < frame->w; ++x, ++i) {
            int pixel = getpixel(frame, x, y);
            out.red[i] = static_cast<GifByteType>(getr_depth(depth, pixel));
            out.green[i] = static_cast<GifByteType>(getg_depth(depth, pixel));
            out.blue[i] = static_cast<GifByteType>(getb_depth(depth, pixel));
        }
    }
    int colours = 256;
    GifColorType palette[256];
    if (GifQuantizeBuffer(static_cast<unsigned>(frame->w), static_cast<unsigned>(frame->h), &colours, out.red.data(),
                          out.green.data(), out.blue.data(), out.indices.data(), palette) == GIF_ERROR) {
        *error = out.path + ": cannot reduce the frame to 256 colours";
        return false;
    }
    ColorMapObject *map = GifMakeMapObject(256, palette);
    GraphicsControlBlock control = {};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.DelayTime = GifDelayCentiseconds;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    size_t length = EGifGCBToExtension(&control, extension);
    bool ok = map && EGifPutExtension(out.gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) != GIF_ERROR &&
              EGifPutImageDesc(out.gif, 0, 0, frame->w, frame->h, false, map) != GIF_ERROR;
    for (int y = 0; ok && y < frame->h; ++y) {
        ok = EGifPutLine(out.gif, out.indices.data() + static_cast<size_t>(y) * static_cast<size_t>(frame->w),
                         frame->w) != GIF_ERROR;
    }
    GifFreeMapObject(map);
    if (!ok) *error = out.path + ": " + GifErrorString(out.gif->Error);
    return ok;
}

bool CloseGif(Output &out, std::string *error) {
    if (!out.gif) return true;
    int code = 0;
    bool ok = EGifCloseFile(out.gif, &code) != GIF_ERROR;
    out.gif = nullptr;
    if (!ok) *error = out.path + ": " + GifErrorString(code);
    return ok;
}

// PNG files are written from a 24-bit copy: from a 32-bit bitmap loadpng would write the
// unused fourth byte as alpha, and every pixel would come out fully transparent.
bool SavePng(const std::string &path, BITMAP *frame, BITMAP *rgb, std::string *error) {
    blit(frame, rgb, 0, 0, 0, 0, frame->w, frame->h);
    if (save_png(path.c_str(), rgb, nullptr) != 0) {
        *error = path + ": cannot write the PNG file";
        return false;
    }
    return true;
}

// --- Running -----------------------------------------------------------------------------------

struct Run {
    Output output;
};

// The plugin ends the game: an animated GIF half written is removed, then the tool ends.
void GameEnded(const char *message, void *context) {
    Output &out = static_cast<Run *>(context)->output;
    if (out.gif) {
        int code = 0;
        EGifCloseFile(out.gif, &code);
        out.gif = nullptr;
        std::remove(out.path.c_str());
    }
    std::fprintf(stderr, "solidar: game ended: %s\n", message);
    std::fflush(stderr);
    std::exit(1);
}

int SceneError(const char *file, const std::string &what) {
    std::fprintf(stderr, "solidar: %s: %s\n", file, what.c_str());
    return 2;
}

int Usage() {
    std::fputs("usage: solidar preview SCENE.json -o OUT [--frames N]\n"
               "  OUT ending in .png: the last frame; .gif: every frame, animated;\n"
               "  an existing folder: frame-0001.png, frame-0002.png, ...\n",
               stderr);
    return 2;
}

bool Perform(standin::Engine &engine, ScriptCall &call, void *object, intptr_t *result) {
    static int pluginInstance = 0;  // the SolidarPlugin struct a game declares; ignored
    intptr_t args[standin::MaxScriptArguments] = {};
    int count = 0;
    if (call.first == ScriptCall::Instance) args[count++] = reinterpret_cast<intptr_t>(&pluginInstance);
    if (call.first == ScriptCall::Object) args[count++] = reinterpret_cast<intptr_t>(object);
    for (size_t i = 0; i < call.args.size(); ++i) {
        args[count++] = static_cast<int>(i) == call.textArgument ? reinterpret_cast<intptr_t>(call.text.c_str())
                                                                 : call.args[i];
    }
    return engine.CallScriptFunction(call.function.c_str(), args, count, result) == 1;
}

}  // namespace

int RunPreviewCommand(int argc, char **argv) {
    const char *sceneFile = nullptr;
    const char *outPath = nullptr;
    int frameOverride = 0;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
            outPath = argv[++i];
        } else if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            char *end = nullptr;
            long frames = std::strtol(argv[++i], &end, 10);
            if (*end || frames < 1 || frames > MaxFrames) {
                std::fprintf(stderr, "solidar: --frames must be a number from 1 to %d\n", MaxFrames);
                return 2;
            }
            frameOverride = static_cast<int>(frames);
        } else if (!sceneFile && argv[i][0] != '-') {
            sceneFile = argv[i];
        } else {
            return Usage();
        }
    }
    if (!sceneFile || !outPath) return Usage();

    std::ifstream stream(sceneFile, std::ios::binary);
    if (!stream) return SceneError(sceneFile, std::string("cannot read the file: ") + std::strerror(errno));
    std::stringstream text;
    text << stream.rdbuf();
    Json root = Json::parse(text.str(), nullptr, false);
    if (root.is_discarded()) return SceneError(sceneFile, "not valid JSON");
    Scene scene;
    std::string sceneName = sceneFile;
    size_t slash = sceneName.rfind('/');
    scene.folder = slash == std::string::npos ? "" : sceneName.substr(0, slash + 1);
    Checker check;
    if (!ReadScene(check, scene, root)) return SceneError(sceneFile, check.error);
    if (frameOverride) scene.frames = frameOverride;

    Run run;
    run.output.path = outPath;
    struct stat info;
    if (stat(outPath, &info) == 0 && S_ISDIR(info.st_mode)) {
        run.output.kind = Output::Folder;
        if (run.output.path.back() != '/') run.output.path += '/';
    } else if (EndsWith(run.output.path, ".gif")) {
        run.output.kind = Output::Gif;
    } else if (EndsWith(run.output.path, ".png")) {
        run.output.kind = Output::Png;
    } else {
        std::fprintf(stderr, "solidar: %s: OUT must end in .png or .gif, or be an existing folder\n", outPath);
        return 2;
    }

    standin::Engine engine(scene.width, scene.height, scene.depth);
    engine.SetAbortHandler(&GameEnded, &run);
    if (!engine.LoadPlugin(PluginPath())) {
        std::fprintf(stderr, "solidar: %s\n", engine.LastError().c_str());
        return 1;
    }
    if (scene.backgroundImage.empty()) {
        engine.SetBackgroundColour(scene.background[0], scene.background[1], scene.background[2]);
    } else {
        BITMAP *image = load_bitmap(scene.backgroundImage.c_str(), nullptr);
        if (!image) return SceneError(sceneFile, "background: cannot read " + scene.backgroundImage);
        engine.SetBackgroundImage(image);
    }

    // Engine characters 0 to the highest id; those the scene does not name stay off.
    int characterCount = 0;
    for (const SceneCharacter &character : scene.characters) characterCount = std::max(characterCount, character.id + 1);
    for (int i = 0; i < characterCount; ++i) {
        AGSCharacter off = standin::DefaultCharacter();
        off.on = 0;
        engine.AddCharacter(off);
    }
    for (SceneCharacter &character : scene.characters) {
        AGSCharacter &record = engine.Character(character.id);
        int32_t *viewFields[4] = {&record.defview, &record.talkview, &record.idleview, &record.thinkview};
        for (int slot = 0; slot < 4; ++slot) {
            // Normal views need two frames a loop (standing and walking), the others one.
            if (character.hasView[slot]) *viewFields[slot] = engine.AddView(8, slot == 0 ? 2 : 1, 0);
        }
        record.on = 1;
        record.x = character.x;
        record.y = character.y;
        record.loop = static_cast<int16_t>(character.loop);
        record.view = *viewFields[character.viewSlot];
        record.animspeed = static_cast<int16_t>(character.animspeed);
        std::snprintf(record.name, sizeof record.name, "Character%d", character.id);
    }
    for (const SceneCharacter &character : scene.characters) {
        while (character.animates && engine.ViewCount() < character.animateView) engine.AddView(8, 1, 0);
    }

    engine.StartPlugin();
    // Every function the scene needs must exist before anything runs.
    auto missing = [&](const std::string &function) { return engine.FindRegisteredFunction(function.c_str()) == nullptr; };
    for (const ScriptCall &call : scene.settings) {
        if (missing(call.function)) return SceneError(sceneFile, call.key + ": the plugin has no " + call.function);
    }
    for (const SceneCharacter &character : scene.characters) {
        if (missing("Solidar::Create^1"))
            return SceneError(sceneFile, character.key + ": the plugin has no Solidar::Create^1");
        for (const ScriptCall &call : character.calls) {
            if (missing(call.function)) return SceneError(sceneFile, call.key + ": the plugin has no " + call.function);
        }
        if (character.animates && (missing("Solidar::ExtraView^1") || missing("Solidar::Animate^1")))
            return SceneError(sceneFile, character.key + ".animate: the plugin has no Solidar::Animate^1");
    }

    engine.EnterRoom(1);
    for (ScriptCall &call : scene.settings) Perform(engine, call, nullptr, nullptr);
    for (SceneCharacter &character : scene.characters) {
        intptr_t args[1] = {character.id};
        intptr_t object = 0;
        engine.CallScriptFunction("Solidar::Create^1", args, 1, &object);
        character.object = reinterpret_cast<void *>(object);
        if (!character.object) {
            std::fprintf(stderr, "solidar: %s: Solidar.Create gave no object\n", character.key.c_str());
            return 1;
        }
        for (ScriptCall &call : character.calls) Perform(engine, call, character.object, nullptr);
        if (!character.walk.empty()) engine.Walk(character.id, character.walk);
    }

    std::string error;
    if (run.output.kind != Output::Gif) {
        run.output.rgb = create_bitmap_ex(24, scene.width, scene.height);
        if (!run.output.rgb) {
            std::fputs("solidar: out of memory for the frame copy\n", stderr);
            return 1;
        }
    }
    if (run.output.kind == Output::Gif && !OpenGif(run.output, scene.width, scene.height, &error)) {
        CloseGif(run.output, &error);
        std::remove(run.output.path.c_str());
        std::fprintf(stderr, "solidar: %s\n", error.c_str());
        return 1;
    }
    for (int frame = 0; frame < scene.frames; ++frame) {
        for (SceneCharacter &character : scene.characters) {
            if (!character.animates || character.animateFrame != frame) continue;
            ScriptCall extraView = Call(character.key + ".animate", "Solidar::ExtraView^1", ScriptCall::Object,
                                        {character.animateView});
            ScriptCall animate = Call(character.key + ".animate", "Solidar::Animate^1", ScriptCall::Object,
                                      {character.animateExtra});
            Perform(engine, extraView, character.object, nullptr);
            Perform(engine, animate, character.object, nullptr);
        }
        engine.RunFrame();
        bool ok = true;
        if (run.output.kind == Output::Gif) {
            ok = AddGifFrame(run.output, engine.Screen(), &error);
        } else if (run.output.kind == Output::Folder) {
            char name[32];
            std::snprintf(name, sizeof name, "frame-%04d.png", frame + 1);
            ok = SavePng(run.output.path + name, engine.Screen(), run.output.rgb, &error);
        } else if (frame == scene.frames - 1) {
            ok = SavePng(run.output.path, engine.Screen(), run.output.rgb, &error);
        }
        if (!ok) {
            if (run.output.kind == Output::Gif) {
                std::string ignored;
                CloseGif(run.output, &ignored);
                std::remove(run.output.path.c_str());
            }
            std::fprintf(stderr, "solidar: %s\n", error.c_str());
            return 1;
        }
    }
    if (!CloseGif(run.output, &error)) {
        std::fprintf(stderr, "solidar: %s\n", error.c_str());
        return 1;
    }
    engine.ShutdownPlugin();
    return 0;
}
