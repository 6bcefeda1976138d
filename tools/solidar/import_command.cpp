// solidar import IN -o OUT.ms3d [--height PIXELS | --scale S] [--up y|z] [--facing +z|-z|+x|-x]
//                [--animspeed N] [--clip NAME]... [--in-place] [--add FILE]... [--no-sheet] [--json]:
// a model of any format assimp reads as a MilkShape file the plugin loads, its textures and
// its contact sheet beside it.
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <allegro.h>

#include "importer/import_model.h"
#include "model/allegro_startup.h"
#include "model/names.h"
#include "solidar/commands.h"
#include "solidar/tool_support.h"

namespace {

namespace si = solidar_importer;

const char *const UsageText =
    "usage: solidar import IN -o OUT.ms3d [--height PIXELS | --scale S] [--up y|z]\n"
    "                      [--facing +z|-z|+x|-x] [--animspeed N] [--clip NAME]... [--in-place]\n"
    "                      [--add FILE]... [--no-sheet] [--json]\n"
    "  --height     how tall the model is drawn by the fixed view of a 320x200 screen at\n"
    "               scale 1 (default 80 pixels; the fixed view shows at most 100), with\n"
    "               SquarePixels or without: the setting keeps the height\n"
    "  --scale      multiply the source's units (centimetres, when the file gives its unit)\n"
    "               by S instead\n"
    "  --up         the source's up axis (default: what the file or its format says, else y)\n"
    "  --facing     where the source's front points once up is +y (default: what the file\n"
    "               or its format says, else +z)\n"
    "  --animspeed  the AnimationSpeed the character will have in the game: keyframes are\n"
    "               sampled 40/N times a second, so the clips play at their own speed at the\n"
    "               engine's 40 frames a second (default: chosen from the file's keys, 1 to 4)\n"
    "  --clip       keep only the clip of that name (give it again for more)\n"
    "  --in-place   take the root's horizontal motion out of every clip, so that a walk\n"
    "               walks on the spot and the engine moves the character\n"
    "  --add        add the clips of FILE (walk.fbx, idle.fbx, ...), made for the same\n"
    "               skeleton: its joints are matched by name\n"
    "  --no-sheet   do not draw OUT-sheet.png, the model in its 8 loops\n";

// A clip the engine walks with: its name says walk.
bool IsWalk(const si::Clip &clip) { return solidar::LowerAscii(clip.name.c_str()).find("walk") != std::string::npos; }

// PrintText and Describe both compare MovementSpeedOf with this.
constexpr double StandingStill = 0.05;  // a MovementSpeed below this is no travel

// The contact sheet beside the model: hero.ms3d, hero-sheet.png.
std::string SheetPath(const std::string &model) {
    std::filesystem::path path(model);
    // Only the last extension is dropped: out/hero.v2.ms3d gives out/hero.v2-sheet.png.
    return (path.parent_path() / (path.stem().string() + "-sheet.png")).string();
}

int Usage(const std::string &what) { return UsageError(what, UsageText); }

// The options that take the next argument as their value. RunImportCommand looks here only after
// its own branches, which ask for a value to be present, so a match means the option came last on
// the line. A new option with a value belongs here too, or leaving its value out would be reported
// as an unknown argument.
const char *const ValueOptions[] = {"-o", "--height", "--scale", "--up", "--facing", "--animspeed", "--clip", "--add"};

void PrintText(const std::string &output, const si::ImportedModel &imported, const std::vector<std::string> &written,
               bool inPlace) {
    const auto &model = imported.model;
    std::printf("wrote %s: %zu vertices, %zu triangles, %zu joints, %zu materials\n", output.c_str(),
                model.vertices.size(), model.triangles.size(), model.joints.size(), model.materials.size());
    // Every path but the last counts as a texture. Writing the test as i + 1 < size() also keeps
    // an empty list from wrapping round, as size() - 1 would.
    for (size_t i = 0; i + 1 < written.size(); ++i) std::printf("texture: %s\n", written[i].c_str());
    std::printf("source axes: %s\n", imported.orientation.c_str());
    if (!imported.clips.empty()) {
        std::printf("clips (first and last frame, for LoadDefaultAnimation and LoadExtraAnimation):\n");
        for (const si::Clip &clip : imported.clips)
            std::printf("  %d %d \"%s\"\n", clip.start, clip.end, clip.name.c_str());
        std::printf("AnimationSpeed %d: give the character this AnimationSpeed and the clips play at their own "
                    "speed (%s)\n",
                    imported.animationSpeed, imported.animationSpeedReason.c_str());
        for (const si::Clip &clip : imported.clips) {
            double speed = si::MovementSpeedOf(clip);
            // A clip that stays in place needs no MovementSpeed, so it is passed over, unless its
            // name says walk: then the user is told why there is no figure.
            if (speed < StandingStill && !IsWalk(clip)) continue;
            // Three cases remain. A walk below StandingStill cannot be measured. From there up to
            // 0.5 the speed would round to 0, so the text names the Scale that brings it up to 1
            // instead: 0.25 pixels a frame gives Scale 4. The division is by 0.05 at the least.
            // From 0.5 on lround gives 1 or more, so 2.6 is printed as 3. The --in-place hint is
            // added only when the clip's root travels and the option was not given.
            if (speed < StandingStill)
                std::printf("MovementSpeed: \"%s\" does not move over the ground, so its steps cannot be measured; "
                            "choose the MovementSpeed at which the feet do not slide in solidar preview\n",
                            clip.name.c_str());
            else if (speed < 0.5)
                std::printf("MovementSpeed 1 for \"%s\", the slowest there is, is too fast for it: it moves over the "
                            "ground %.3g units a second, %.2f pixels a game frame at Scale 1 on a 320x200 screen; its "
                            "feet keep their place at Scale %.2g (with MovementLinkedToAnimation off)\n",
                            clip.name.c_str(), clip.groundSpeed, speed, 1 / speed);
            else
                std::printf("MovementSpeed %ld for \"%s\": it moves over the ground %.3g units a second, %.2f pixels "
                            "a game frame at Scale 1 on a 320x200 screen (with MovementLinkedToAnimation off; twice "
                            "that on a 640x400 screen, times the Scale)%s\n",
                            std::lround(speed), clip.name.c_str(), clip.groundSpeed, speed,
                            clip.rootTravels && !inPlace ? "; import with --in-place so that the engine, not the clip, "
                                                           "moves it"
                                                         : "");
        }
    }
    // On stderr, so that warnings stay out of a report piped elsewhere; the JSON carries them in
    // its own list.
    for (const std::string &warning : imported.warnings) std::fprintf(stderr, "warning: %s\n", warning.c_str());
}

// Builds the report for --json without the sheet, whose path RunImportCommand adds once the sheet
// is drawn.
nlohmann::json Describe(const std::string &output, const si::ImportedModel &imported,
                        const std::vector<std::string> &written) {
    const auto &model = imported.model;
    nlohmann::json out = {{"output", output},
                          {"vertices", model.vertices.size()},
                          {"triangles", model.triangles.size()},
                          {"joints", model.joints.size()},
                          {"materials", model.materials.size()},
                          {"textures", nlohmann::json::array()},
                          {"clips", nlohmann::json::array()},
                          {"axes", imported.orientation},
                          {"animationSpeed", imported.animationSpeed},
                          {"warnings", imported.warnings}};
    for (size_t i = 0; i + 1 < written.size(); ++i) out["textures"].push_back(written[i]);
    for (const si::Clip &clip : imported.clips) {
        nlohmann::json entry = {{"name", clip.name}, {"start", clip.start}, {"end", clip.end}};
        double speed = si::MovementSpeedOf(clip);
        // Left unrounded, unlike in the text report. A clip without this key does not travel, and
        // that includes a walk too slow to measure.
        if (speed >= StandingStill) entry["movementSpeed"] = speed;
        out["clips"].push_back(entry);
    }
    return out;
}

}  // namespace

// Reads and checks the whole command line before it starts Allegro, then imports, writes the
// model, reports and draws the sheet. Each step returns at its first failure, so files written by
// earlier steps stay on disk.
int RunImportCommand(int argc, char **argv) {
    const char *input = nullptr;
    std::string output;
    si::ImportOptions options;
    bool json = false, height = false, sheet = true;
    for (int i = 0; i < argc; ++i) {
        std::string arg = argv[i];
        // Each branch that reads argv[++i] tests this first, which keeps the index in range. The
        // value is taken whatever it looks like, so the -z in "--facing -z" is not read as an
        // option.
        bool hasValue = i + 1 < argc;
        if (arg == "--help") {
            std::fputs(UsageText, stdout);
            return 0;
        } else if (arg == "-o" && hasValue) {
            output = argv[++i];
        } else if (arg == "--height" && hasValue) {
            if (!ParseNumber(argv[++i], 1, 100000, &options.heightPixels)) return Fail("--height must be a number of pixels from 1 to 100000");
            // Kept apart from the value, because heightPixels has a default and cannot show
            // whether the option was given.
            height = true;
        } else if (arg == "--scale" && hasValue) {
            if (!ParseNumber(argv[++i], 1e-9, 1e9, &options.scale)) return Fail("--scale must be a positive number");
        } else if (arg == "--up" && hasValue) {
            std::string up = argv[++i];
            if (up != "y" && up != "z") return Fail("--up must be y or z");
            options.up = up == "y" ? si::UpAxis::Y : si::UpAxis::Z;
        } else if (arg == "--facing" && hasValue) {
            std::string facing = argv[++i];
            if (facing == "+z") options.facing = si::Facing::PlusZ;
            else if (facing == "-z") options.facing = si::Facing::MinusZ;
            else if (facing == "+x") options.facing = si::Facing::PlusX;
            else if (facing == "-x") options.facing = si::Facing::MinusX;
            else return Fail("--facing must be +z, -z, +x or -x");
        } else if (arg == "--animspeed" && hasValue) {
            if (!ParseWholeNumber(argv[++i], 1, si::MaxAnimationSpeed, &options.animationSpeed))
                return Fail("--animspeed must be the character's AnimationSpeed, a whole number from 1 to " +
                            std::to_string(si::MaxAnimationSpeed));
        } else if (arg == "--fps") {
            // Refused with or without a value, and before a number after it could be taken for the
            // input file.
            return Fail("--fps is gone: keyframes follow the engine's 40 frames a second; give --animspeed N, the "
                        "AnimationSpeed the character will have");
        } else if (arg == "--clip" && hasValue) {
            // Repeated --clip and --add options add up in the order given; for the other options
            // with a value the last one wins.
            options.clips.push_back(argv[++i]);
        } else if (arg == "--in-place") {
            options.inPlace = true;
        } else if (arg == "--add" && hasValue) {
            options.add.push_back(argv[++i]);
        } else if (arg == "--no-sheet") {
            sheet = false;
        } else if (arg == "--json") {
            json = true;
        } else if (std::find(std::begin(ValueOptions), std::end(ValueOptions), arg) != std::end(ValueOptions)) {
            return Usage(arg + " needs a value");
        } else if (arg.rfind("-", 0) == 0) {
            // Anything else that begins with a dash ends up here, so an input file with such a
            // name has to be given as ./-name.
            return UnknownArgument(arg, UsageText);
        } else if (input) {
            return Usage("one model at a time: " + std::string(input) + " and " + arg +
                         " (add clips of further files with --add FILE)");
        } else {
            input = argv[i];
        }
    }
    if (!input) return Usage("give the model file to import");
    if (output.empty()) return Usage("give the file to write with -o OUT.ms3d");
    // --scale accepts nothing below 1e-9, so a positive scale is read as the option having been
    // given.
    if (height && options.scale > 0) return Fail("give --height or --scale, not both");
    if (!solidar::HasExtension(output.c_str(), ".ms3d")) return Fail(output + ": the output must end in .ms3d");

    solidar::StartAllegro();
    // Set before the import, so that bitmaps created or loaded at the default depth from here on
    // have 32 bits.
    set_color_depth(32);
    si::ImportedModel imported;
    std::string error;
    // Taken from the output, not the input: "walk.fbx -o out/hero.ms3d" hands "hero" to
    // ImportModel.
    std::string stem = std::filesystem::path(output).stem().string();
    if (!si::ImportModel(input, stem, options, &imported, &error)) return Fail(std::string(input) + ": " + error);
    std::vector<std::string> written;
    if (!si::WriteImportedModel(imported, output, &written, &error)) return Fail(error);
    std::string sheetPath = sheet ? SheetPath(output) : "";
    // The text comes before the sheet, so it is out even if the drawing fails. The JSON waits
    // until after, because it names the sheet, and is not printed at all when the drawing fails.
    if (!json) PrintText(output, imported, written, options.inPlace);
    if (sheet) {
        // Empties the buffer while stdout still leads to its real target; text left in it could
        // end up in /dev/null below.
        std::fflush(stdout);
        std::string model = output;
        char sheetOption[] = "-o";
        // The same as "solidar sheet OUT.ms3d -o OUT-sheet.png" on the command line. The command
        // takes writable strings, hence the local copies.
        char *sheetArguments[] = {model.data(), sheetOption, sheetPath.data()};
        // With --json the sheet's own report is left out: the JSON names the sheet.
        int savedStdout = -1;
        if (json) {
            int null = open("/dev/null", O_WRONLY);
            // Stdout is replaced only once a duplicate of it is held, since without one there
            // would be no way back for the JSON.
            if (null >= 0) savedStdout = dup(STDOUT_FILENO);
            if (savedStdout >= 0) dup2(null, STDOUT_FILENO);
            if (null >= 0) close(null);
        }
        int code = RunSheetCommand(3, sheetArguments);
        // Must run before the descriptor is restored, or the sheet's buffered report would come
        // out ahead of the JSON.
        std::fflush(stdout);
        if (savedStdout >= 0) {
            dup2(savedStdout, STDOUT_FILENO);
            close(savedStdout);
        }
        if (code != 0) return Fail(output + " is written, but not its sheet (--no-sheet leaves the sheet out)");
    }
    if (json) {
        nlohmann::json description = Describe(output, imported, written);
        if (sheet) description["sheet"] = sheetPath;
        // Clip names and paths may hold bytes that are not UTF-8. By default dump throws on them;
        // with replace it writes the replacement character instead.
        std::printf("%s\n", description.dump(2, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    } else if (sheet) {
        // The --up hint offers the axis that was not used: an orientation starting "up +z" or "up
        // -z" suggests y, any other suggests z.
        std::printf("check the sheet: loop 0 (\"0 down\") must show the model's front. If it shows its back, import "
                    "again with --facing -z; its left or right side, with --facing +x or -x; lying down, with --up %s\n",
                    imported.orientation.rfind("up +z", 0) == 0 || imported.orientation.rfind("up -z", 0) == 0 ? "y" : "z");
    }
    return 0;
}
