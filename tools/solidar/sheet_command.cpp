// solidar sheet MODEL [--animation FILE [START END]] [--clip NAME ...] [--frames N]
//               [--light MODE ...] [--background R,G,B] [--back-faces] [--square-pixels]
//               [-o OUT.png]:
// the model as the game draws it in all 8 loops side by side, a row per light mode and
// sampled animation frame, each cell labelled; how a game developer checks a model.
#include <allegro.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ags/script_abi.h"
#include "authoring/fixed_view.h"
#include "authoring/pending_files.h"
#include "model/clip_table.h"
#include "model/g3d_object.h"
#include "model/memory_budget.h"
#include "model/names.h"
#include "solidar/commands.h"
#include "solidar/frame_writers.h"
#include "pixel_format.h"
#include "solidar/tool_support.h"
#include "stand_in_engine.h"

namespace {

namespace au = solidar_authoring;

constexpr int LoopCount = 8;
constexpr int Margin = 4;
constexpr int LineHeight = 10;             // Allegro's 8x8 font and a gap
constexpr int MinimumCellWidth = 8 * 13;  // "4 down-right", "eCelShading", "frame 65535"

// Away from the greys and skin tones models are made of, so that no material hides in it.
constexpr int DefaultBackground[3] = {64, 96, 136};
constexpr int DefaultLight = 2;  // eGouraud: shapes show, not silhouettes
constexpr int MaxFrames = 64;
constexpr int FitSteps = 8;  // halvings of the scale tried, then refinements of the fit

const char *const LoopNames[LoopCount] = {"down", "left", "right", "up", "down-right", "up-right", "down-left", "up-left"};
const char *const LightNames[] = {"eDisable", "eFlat", "eGouraud", "eCelShading"};

const char *const UsageText =
    "usage: solidar sheet MODEL [--animation FILE [START END]] [--clip NAME ...] [--frames N]\n"
    "                     [--light MODE ...] [--background R,G,B] [--back-faces] [--budget MB]\n"
    "                     [--square-pixels] [-o OUT.png]\n"
    "  the model in loops 0 to 7 side by side, drawn by the plugin in the fixed view of a\n"
    "  320x200 screen, lit (eGouraud) unless --light names modes: a row per light mode\n"
    "  (eDisable, eFlat, eGouraud, eCelShading) and per frame sampled from START to END of\n"
    "  the animation (--frames, default 4), or from each named clip of it (--clip, the\n"
    "  animation file being the model's own unless --animation names another)\n"
    "  --background R,G,B  the colour behind the model (default 64,96,136)\n"
    "  --back-faces        draw the back faces too, as SolidarPlugin.DrawBackFaces does\n"
    "  --budget MB         raises the plugin's model and memory budgets to MB megabytes\n"
    "  --square-pixels     draw as a game with SolidarPlugin.SquarePixels does\n"
    "  a model too big for the view is drawn smaller, every loop whole, with a warning\n";

struct Row {
    int light = -1;  // -1: the plugin's default
    int frame = -1;  // -1: no animation loaded
    std::vector<std::string> labels;
};

struct Options {
    std::string model;
    std::string animation;
    bool range = false;
    int start = 0, end = 0, frames = 4;
    std::vector<std::string> clips;
    std::vector<int> lights;
    int background[3] = {DefaultBackground[0], DefaultBackground[1], DefaultBackground[2]};
    bool backFaces = false;
    bool squarePixels = false;
    std::string output;
    int budget = 0;  // megabytes; 0 = the plugin's
};

void GameEnded(const char *message, void *) {
    std::fprintf(stderr, "solidar: game ended: %s\n", message);
    std::fflush(stderr);
    std::exit(1);
}

// A light mode by its script name, with or without the "e", or its number.
int LightMode(const std::string &name) {
    for (int i = 0; i < 4; ++i) {
        std::string full = LightNames[i];
        if (name == full || name == full.substr(1) || name == std::to_string(i)) return i;
    }
    return -1;
}

bool ParseColour(const std::string &text, int (&out)[3]) {
    int r = 0, g = 0, b = 0, used = 0;
    if (std::sscanf(text.c_str(), "%d,%d,%d%n", &r, &g, &b, &used) != 3 || used != int(text.size())) return false;
    for (int c : {r, g, b})
        if (c < 0 || c > 255) return false;
    out[0] = r, out[1] = g, out[2] = b;
    return true;
}

bool IsWholeNumber(const char *text) {
    int ignored;
    return ParseWholeNumber(text, 0, 65535, &ignored) || ParseWholeNumber(text, -65535, -1, &ignored);
}

// 0 to go on, else the exit code.
int ParseOptions(int argc, char **argv, Options *options) {
    for (int i = 0; i < argc; ++i) {
        std::string arg = argv[i];
        bool hasValue = i + 1 < argc;
        if (arg == "--help") {
            std::fputs(UsageText, stdout);
            std::exit(0);
        } else if (arg == "--animation" && hasValue) {
            options->animation = argv[++i];
            if (i + 2 < argc && IsWholeNumber(argv[i + 1]) && IsWholeNumber(argv[i + 2])) {
                if (!ParseWholeNumber(argv[i + 1], 0, 65535, &options->start) ||
                    !ParseWholeNumber(argv[i + 2], 0, 65535, &options->end) || options->end < options->start)
                    return Fail("--animation FILE START END: frames 0 <= START <= END <= 65535");
                options->range = true;
                i += 2;
            }
        } else if (arg == "--square-pixels") {
            options->squarePixels = true;
        } else if (arg == "--clip" && hasValue) {
            options->clips.push_back(argv[++i]);
        } else if (arg == "--frames" && hasValue) {
            if (!ParseWholeNumber(argv[++i], 1, MaxFrames, &options->frames))
                return Fail("--frames must be a number from 1 to " + std::to_string(MaxFrames));
        } else if (arg == "--light" && hasValue) {
            while (i + 1 < argc && argv[i + 1][0] != '-') {
                int mode = LightMode(argv[++i]);
                if (mode < 0) return Fail(std::string(argv[i]) + ": the light modes are eDisable, eFlat, eGouraud and eCelShading");
                options->lights.push_back(mode);
            }
            if (options->lights.empty()) return Fail("--light needs at least one mode");
        } else if (arg == "--background" && hasValue) {
            if (!ParseColour(argv[++i], options->background))
                return Fail("--background must be R,G,B, three numbers from 0 to 255");
        } else if (arg == "--back-faces") {
            options->backFaces = true;
        } else if (arg == "--budget" && hasValue) {
            if (!ParseWholeNumber(argv[++i], 1, solidar::MaxBudgetMegabytes, &options->budget))
                return Fail("--budget must be a number of megabytes from 1 to " + std::to_string(solidar::MaxBudgetMegabytes));
        } else if (arg == "-o" && hasValue) {
            options->output = argv[++i];
        } else if (options->model.empty() && arg[0] != '-') {
            options->model = arg;
        } else if (arg == "--animation" || arg == "--clip" || arg == "--frames" || arg == "--light" ||
                   arg == "--background" || arg == "--budget" || arg == "-o") {
            return UsageError(arg + " needs a value", UsageText);
        } else {
            return UnknownArgument(arg, UsageText);
        }
    }
    if (options->model.empty()) return UsageError("which MODEL?", UsageText);
    if (!IsModelFile(options->model)) return Fail(NotAModel(options->model));
    if (!options->animation.empty() && !options->range && options->clips.empty())
        return Fail("--animation " + options->animation + ": give START END, or --clip NAME");
    if (options->range && !options->clips.empty()) return Fail("give --animation FILE START END or --clip NAME, not both");
    if (!options->clips.empty() && options->animation.empty()) options->animation = options->model;
    if (!options->animation.empty() && !solidar::HasExtension(options->animation.c_str(), ".ms3d") &&
        !solidar::HasExtension(options->animation.c_str(), ".esq"))
        return Fail(options->animation + ": not an animation Solidar reads: convert it with solidar import");
    if (options->output.empty()) options->output = std::filesystem::path(options->model).stem().string() + "-sheet.png";
    if (!solidar::HasExtension(options->output.c_str(), ".png")) return Fail(options->output + ": the sheet is written as a .png file");
    return 0;
}

// count frames spread evenly from first to last.
std::vector<int> SampledFrames(int first, int last, int count) {
    count = std::min(count, last - first + 1);
    std::vector<int> frames;
    for (int n = 0; n < count; ++n)
        frames.push_back(count == 1 ? first : first + static_cast<int>(std::lround(double(n) * (last - first) / (count - 1))));
    return frames;
}

// The rows, or the exit code of a clip that is not there.
int Rows(const Options &options, std::vector<Row> *rows) {
    std::vector<solidar::Clip> fileClips;
    if (!options.animation.empty() && !solidar::ReadFileClips(options.animation.c_str(), fileClips))
        return Fail(solidar::errorMessage);
    std::vector<std::pair<int, std::string>> frames;  // frame and the clip it lies in
    auto clipOf = [&](int frame) {
        for (const solidar::Clip &clip : fileClips)
            if (frame >= clip.first && frame <= clip.last) return " " + clip.name;
        return std::string();
    };
    if (options.range) {
        for (int frame : SampledFrames(options.start, options.end, options.frames)) frames.push_back({frame, clipOf(frame)});
    } else if (!options.clips.empty()) {
        for (const std::string &name : options.clips) {
            const solidar::Clip *clip = solidar::FindClip(fileClips, name);
            if (clip == nullptr)
                return Fail(options.animation + ": no clip named \"" + name + "\"; its clips: " + solidar::ClipNames(fileClips));
            for (int frame : SampledFrames(clip->first, std::min(clip->last, 65535), options.frames))
                frames.push_back({frame, " " + clip->name});
        }
    } else {
        frames.push_back({-1, ""});
    }
    std::vector<int> lights = options.lights.empty() ? std::vector<int>{DefaultLight} : options.lights;
    for (const auto &frame : frames)
        for (int light : lights) {
            Row row{light, frame.first, {}};
            if (!options.lights.empty()) row.labels.push_back(LightNames[light]);
            if (frame.first >= 0) row.labels.push_back("frame " + std::to_string(frame.first) + frame.second);
            rows->push_back(row);
        }
    return 0;
}

bool Call(standin::Engine &engine, const char *name, std::vector<intptr_t> args) {
    intptr_t result = 0;
    return engine.CallScriptFunction(name, args.data(), static_cast<int>(args.size()), &result) == 1;
}

struct Bounds {
    int left, top, right, bottom;
};

// Bounds of the pixels that differ from the background, grown into the running union.
void GrowBounds(BITMAP *frame, int background, Bounds &b) {
    for (int y = 0; y < frame->h; ++y)
        for (int x = 0; x < frame->w; ++x) {
            if (getpixel(frame, x, y) == background) continue;
            b.left = std::min(b.left, x), b.right = std::max(b.right, x);
            b.top = std::min(b.top, y), b.bottom = std::max(b.bottom, y);
        }
}

// The model standing at the centre of the fixed view, as the game draws it.
class Stage {
public:
    Stage(const Options &options, int width, int height)
        : engine_(width, height, 32), options_(options), width_(width), height_(height) {}

    // 0 when ready, else the exit code.
    int Start() {
        engine_.SetAbortHandler(&GameEnded, nullptr);
        if (!engine_.LoadPlugin(PluginPath())) return Fail(engine_.LastError());
        engine_.SetBackgroundColour(options_.background[0], options_.background[1], options_.background[2]);
        AGSCharacter hero = standin::DefaultCharacter();
        // The fixed view draws the model's origin at the screen's centre: a character standing
        // there is shown exactly as rendered, nothing cut by the sprite's placement.
        hero.x = width_ / 2;
        hero.y = height_ / 2;
        hero.defview = hero.view = engine_.AddView(LoopCount, 2, 0);
        otherView_ = engine_.AddView(LoopCount, 1, 0);
        engine_.AddCharacter(hero);
        engine_.StartPlugin();
        engine_.EnterRoom(1);
        intptr_t args[1] = {0};
        if (!engine_.CallScriptFunction("Solidar::Create^1", args, 1, &object_) || object_ == 0)
            return Fail("the plugin made no Solidar object");
        if (options_.budget > 0) {
            Call(engine_, "SolidarPlugin::set_ModelBudget", {0, options_.budget});
            Call(engine_, "SolidarPlugin::set_MemoryBudget", {0, options_.budget});
        }
        Call(engine_, "Solidar::LoadModel^1", {object_, reinterpret_cast<intptr_t>(options_.model.c_str())});
        if (options_.backFaces) Call(engine_, "SolidarPlugin::set_DrawBackFaces", {0, 1});
        if (options_.squarePixels) Call(engine_, "SolidarPlugin::set_SquarePixels", {0, 1});
        background_ = standin::EnginePixel(32, options_.background[0], options_.background[1], options_.background[2]);
        return 0;
    }

    // Every cell at scale into cells (replacing what they held); false when out of memory.
    // cut: a loop of some row touches the edge of the screen, so the view cuts it.
    bool Draw(const std::vector<Row> &rows, float scale, std::vector<BITMAP *> &cells, Bounds &bounds, bool &cut) {
        Call(engine_, "Solidar::set_Scale", {object_, FloatToScriptBits(scale)});
        bounds = {width_, height_, -1, -1};
        cut = false;
        size_t cell = 0;
        for (const Row &row : rows) {
            Call(engine_, "SolidarPlugin::set_Light", {0, row.light});
            // A one-frame normal animation: the standing character shows exactly that frame once
            // a change of view has it posed again.
            if (row.frame >= 0) {
                Call(engine_, "Solidar::LoadDefaultAnimation^4",
                     {object_, 0, row.frame, row.frame, reinterpret_cast<intptr_t>(options_.animation.c_str())});
                engine_.Character(0).view = otherView_;
                engine_.RunFrame();
                engine_.Character(0).view = engine_.Character(0).defview;
            }
            for (int loop = 0; loop < LoopCount; ++loop, ++cell) {
                engine_.Character(0).loop = static_cast<int16_t>(loop);
                engine_.RunFrame();
                if (cell == cells.size()) cells.push_back(create_bitmap_ex(32, width_, height_));
                if (!cells[cell]) return false;
                blit(engine_.Screen(), cells[cell], 0, 0, 0, 0, width_, height_);
                Bounds one = {width_, height_, -1, -1};
                GrowBounds(cells[cell], background_, one);
                if (one.right >= one.left &&
                    (one.left == 0 || one.top == 0 || one.right == width_ - 1 || one.bottom == height_ - 1))
                    cut = true;
                bounds = {std::min(bounds.left, one.left), std::min(bounds.top, one.top), std::max(bounds.right, one.right),
                          std::max(bounds.bottom, one.bottom)};
            }
        }
        return true;
    }

    int Background() const { return background_; }
    void Shutdown() { engine_.ShutdownPlugin(); }

private:
    standin::Engine engine_;
    const Options &options_;
    const int width_, height_;
    intptr_t object_ = 0;
    int otherView_ = 0;
    int background_ = 0;
};

}  // namespace

int RunSheetCommand(int argc, char **argv) {
    Options options;
    if (int code = ParseOptions(argc, argv, &options)) return code;
    std::vector<Row> rows;
    if (int code = Rows(options, &rows)) return code;

    const int width = au::ReferenceScreenWidth, height = au::ReferenceScreenHeight;
    Stage stage(options, width, height);
    if (int code = stage.Start()) return code;
    std::vector<BITMAP *> cells;
    auto release = [&cells] {
        for (BITMAP *cell : cells) destroy_bitmap(cell);
    };
    Bounds bounds{};
    bool cut = false;
    // A model the view cuts is drawn smaller until every loop shows whole: halved until it
    // fits, then the largest scale found between that and twice it.
    float scale = 1, fits = 0, cuts = 1;
    bool drawn = stage.Draw(rows, scale, cells, bounds, cut);
    for (int step = 0; drawn && cut && step < FitSteps; ++step) {
        scale /= 2;
        drawn = stage.Draw(rows, scale, cells, bounds, cut);
        if (!cut) fits = scale, cuts = 2 * scale;
    }
    for (int step = 0; drawn && fits > 0 && step < FitSteps; ++step) {
        float between = (fits + cuts) / 2;
        drawn = stage.Draw(rows, between, cells, bounds, cut);
        (cut ? cuts : fits) = between;
    }
    if (drawn && fits > 0 && fits != scale) drawn = stage.Draw(rows, scale = fits, cells, bounds, cut);
    stage.Shutdown();
    if (!drawn) {
        release();
        return Fail("out of memory");
    }
    if (fits > 0)
        std::fprintf(stderr,
                     "warning: the fixed view of a 320x200 screen cuts the model off at Scale 1; the sheet draws it at "
                     "scale %.3g, and a character of Scale %.3g or less shows whole\n",
                     fits, fits);

    if (bounds.right < bounds.left) bounds = {width / 2, height / 2, width / 2, height / 2};  // nothing drawn
    int cropWidth = bounds.right - bounds.left + 1 + 2 * Margin, cropHeight = bounds.bottom - bounds.top + 1 + 2 * Margin;
    size_t labelLines = 1, longest = 0;
    for (const Row &row : rows) {
        labelLines = std::max(labelLines, 1 + row.labels.size());
        for (const std::string &label : row.labels) longest = std::max(longest, label.size());
    }
    const int labelHeight = LineHeight * static_cast<int>(labelLines);
    int cellWidth = std::max({cropWidth, MinimumCellWidth, 8 * static_cast<int>(longest) + 4});
    int cellHeight = cropHeight + labelHeight;
    const int background = stage.Background();
    BITMAP *sheet = create_bitmap_ex(32, cellWidth * LoopCount, cellHeight * static_cast<int>(rows.size()));
    if (!sheet) {
        release();
        return Fail("out of memory");
    }
    clear_to_color(sheet, background);
    const int ink = standin::EnginePixel(32, 255, 255, 255), band = standin::EnginePixel(32, 40, 40, 40);
    for (size_t r = 0; r < rows.size(); ++r)
        for (int loop = 0; loop < LoopCount; ++loop) {
            int x = loop * cellWidth, y = static_cast<int>(r) * cellHeight;
            blit(cells[r * LoopCount + loop], sheet, bounds.left - Margin, bounds.top - Margin, x + (cellWidth - cropWidth) / 2,
                 y + labelHeight, cropWidth, cropHeight);
            rectfill(sheet, x, y, x + cellWidth - 1, y + labelHeight - 1, band);
            textprintf_ex(sheet, font, x + 2, y + 1, ink, -1, "%d %s", loop, LoopNames[loop]);
            for (size_t line = 0; line < rows[r].labels.size(); ++line)
                textout_ex(sheet, font, rows[r].labels[line].c_str(), x + 2, y + 1 + LineHeight * int(line + 1), ink, -1);
            vline(sheet, x, y, y + cellHeight - 1, band);  // cell borders
        }
    release();

    au::PendingFiles files;
    std::string error;
    std::string temporary = au::MakeParentFolder(options.output, &error) ? files.Add(options.output, &error) : "";
    PngWriter png;
    bool ok = !temporary.empty() && png.Save(temporary, sheet, &error) && files.Commit(&error);
    int sheetWidth = sheet->w, sheetHeight = sheet->h;
    destroy_bitmap(sheet);
    if (!ok) return Fail(error);
    std::printf("wrote %s: %dx%d, %zu rows of %d loops, cells of %dx%d", options.output.c_str(), sheetWidth, sheetHeight,
                rows.size(), LoopCount, cellWidth, cellHeight);
    if (fits > 0) std::printf(", drawn at scale %.3g to fit", fits);
    std::printf("\n");
    return 0;
}
