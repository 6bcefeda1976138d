// solidar sheet MODEL [--animation FILE START END] [--frames N] [--light MODE ...] [-o OUT.png]:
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
// Background pixels kept on each side of the cropped model.
constexpr int Margin = 4;
constexpr int LineHeight = 10;             // Allegro's 8x8 font and a gap
// The longest text, "4 down-right", takes 12 characters or 96 pixels and starts 2 pixels in, so
// 104 holds it.
constexpr int MinimumCellWidth = 8 * 13;  // "4 down-right", "eCelShading", "frame 65535"

// Also the colour that marks a pixel as undrawn: GrowBounds does not count a model pixel of
// exactly this grey.
constexpr int Background[3] = {96, 96, 96};
constexpr int MaxFrames = 64;

// Indexed by loop number, so the order must follow the engine's loops.
const char *const LoopNames[LoopCount] = {"down", "left", "right", "up", "down-right", "up-right", "down-left", "up-left"};
// The index is the number passed to set_Light and returned by LightMode.
const char *const LightNames[] = {"eDisable", "eFlat", "eGouraud", "eCelShading"};

const char *const UsageText =
    "usage: solidar sheet MODEL [--animation FILE START END] [--frames N] [--light MODE ...] [--budget MB]\n"
    "                     [-o OUT.png]\n"
    "  the model in loops 0 to 7 side by side, drawn by the plugin in the fixed view of a\n"
    "  320x200 screen; a row per light mode (eDisable, eFlat, eGouraud, eCelShading) and per\n"
    "  frame sampled from START to END of the animation (--frames, default 4); --budget\n"
    "  raises the plugin's model and memory budgets to MB megabytes\n";

// Rows fills this by position, so light, frame and labels must keep their order.
struct Row {
    int light = -1;  // -1: the plugin's default
    int frame = -1;  // -1: no animation loaded
    std::vector<std::string> labels;
};

// An empty lights list means one row set in the plugin's default light, and an empty animation
// means the model as loaded.
struct Options {
    std::string model;
    std::string animation;
    int start = 0, end = 0, frames = 4;
    std::vector<int> lights;
    std::string output;
    int budget = 0;  // megabytes; 0 = the plugin's
};

// Leaves through std::exit, so nothing after the call that ended the game runs and no sheet is
// written.
void GameEnded(const char *message, void *) {
    std::fprintf(stderr, "solidar: game ended: %s\n", message);
    std::fflush(stderr);
    std::exit(1);
}

// A light mode by its script name, with or without the "e", or its number.
int LightMode(const std::string &name) {
    for (int i = 0; i < 4; ++i) {
        std::string full = LightNames[i];
        // "eFlat", "Flat" and "1" all give 1. Case matters, and anything else gives -1.
        if (name == full || name == full.substr(1) || name == std::to_string(i)) return i;
    }
    return -1;
}

// 0 to go on, else the exit code.
int ParseOptions(int argc, char **argv, Options *options) {
    // Starts at 0, so argv holds only what follows the command's name. An option without enough
    // values fails its i + n < argc test, falls through to the last branch and prints the usage.
    for (int i = 0; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help") {
            std::fputs(UsageText, stdout);
            std::exit(0);
        } else if (arg == "--animation" && i + 3 < argc) {
            options->animation = argv[++i];
            // i stands on the file name here, with START and END after it; the i += 2 below steps
            // over them.
            if (!ParseWholeNumber(argv[i + 1], 0, 65535, &options->start) ||
                !ParseWholeNumber(argv[i + 2], 0, 65535, &options->end) || options->end < options->start)
                return Fail("--animation FILE START END: frames 0 <= START <= END <= 65535");
            i += 2;
        } else if (arg == "--frames" && i + 1 < argc) {
            if (!ParseWholeNumber(argv[++i], 1, MaxFrames, &options->frames))
                return Fail("--frames must be a number from 1 to " + std::to_string(MaxFrames));
        } else if (arg == "--light" && i + 1 < argc) {
            // Takes every word up to the next one that starts with '-', so a model named straight
            // after the modes would be read as a mode and refused.
            while (i + 1 < argc && argv[i + 1][0] != '-') {
                int mode = LightMode(argv[++i]);
                if (mode < 0) return Fail(std::string(argv[i]) + ": the light modes are eDisable, eFlat, eGouraud and eCelShading");
                options->lights.push_back(mode);
            }
            if (options->lights.empty()) return Fail("--light needs at least one mode");
        } else if (arg == "--budget" && i + 1 < argc) {
            if (!ParseWholeNumber(argv[++i], 1, solidar::MaxBudgetMegabytes, &options->budget))
                return Fail("--budget must be a number of megabytes from 1 to " + std::to_string(solidar::MaxBudgetMegabytes));
        } else if (arg == "-o" && i + 1 < argc) {
            // The extension is tested after the loop, once the default name has been filled in.
            options->output = argv[++i];
        } else if (options->model.empty() && arg[0] != '-') {
            options->model = arg;
        } else {
            std::fputs(UsageText, stderr);
            return 2;
        }
    }
    if (options->model.empty()) {
        std::fputs(UsageText, stderr);
        return 2;
    }
    // Keeps only the file name without its extension, so the default sheet goes into the current
    // folder: a model file named hero gives hero-sheet.png.
    if (options->output.empty()) options->output = std::filesystem::path(options->model).stem().string() + "-sheet.png";
    if (!solidar::HasExtension(options->output.c_str(), ".png")) return Fail(options->output + ": the sheet is written as a .png file");
    return 0;
}

std::vector<Row> Rows(const Options &options) {
    std::vector<int> frames;
    if (!options.animation.empty()) {
        // No more samples than the range has frames, so none repeats: 5 to 6 gives two rows even
        // with four asked for.
        int count = std::min(options.frames, options.end - options.start + 1);
        // Spreads the samples evenly with both ends included: 10 to 20 with 4 frames gives 10, 13,
        // 17 and 20. A count of 1 is handled apart, as it would divide by zero.
        for (int n = 0; n < count; ++n)
            frames.push_back(count == 1 ? options.start
                                        : options.start + static_cast<int>(std::lround(double(n) * (options.end - options.start) / (count - 1))));
    } else {
        frames.push_back(-1);
    }
    // Both lists hold at least one entry, -1 if nothing was asked for, so there is always at least
    // one row. Frames form the outer loop, which puts the light modes of one frame next to each
    // other.
    std::vector<int> lights = options.lights.empty() ? std::vector<int>{-1} : options.lights;
    std::vector<Row> rows;
    for (int frame : frames)
        for (int light : lights) {
            Row row{light, frame, {}};
            if (light >= 0) row.labels.push_back(LightNames[light]);
            if (frame >= 0) row.labels.push_back("frame " + std::to_string(frame));
            rows.push_back(row);
        }
    return rows;
}

// The arguments are taken by value because the engine wants a pointer to a writable array. For
// SolidarPlugin functions the first is the instance, passed as 0.
bool Call(standin::Engine &engine, const char *name, std::vector<intptr_t> args) {
    intptr_t result = 0;
    return engine.CallScriptFunction(name, args.data(), static_cast<int>(args.size()), &result) == 1;
}

// Bounds of the pixels that differ from the background, grown into the running union.
void GrowBounds(BITMAP *frame, int background, int *left, int *top, int *right, int *bottom) {
    for (int y = 0; y < frame->h; ++y)
        for (int x = 0; x < frame->w; ++x) {
            if (getpixel(frame, x, y) == background) continue;
            *left = std::min(*left, x), *right = std::max(*right, x);
            *top = std::min(*top, y), *bottom = std::max(*bottom, y);
        }
}

}  // namespace

int RunSheetCommand(int argc, char **argv) {
    Options options;
    if (int code = ParseOptions(argc, argv, &options)) return code;
    const std::vector<Row> rows = Rows(options);

    // The fixed view draws the model's origin at the screen's centre: a character standing
    // there is shown exactly as rendered, nothing cut by the sprite's placement.
    const int width = au::ReferenceScreenWidth, height = au::ReferenceScreenHeight;
    standin::Engine engine(width, height, 32);
    engine.SetAbortHandler(&GameEnded, nullptr);
    if (!engine.LoadPlugin(PluginPath())) return Fail(engine.LastError());
    engine.SetBackgroundColour(Background[0], Background[1], Background[2]);
    AGSCharacter hero = standin::DefaultCharacter();
    hero.x = width / 2;
    hero.y = height / 2;
    hero.defview = hero.view = engine.AddView(LoopCount, 2, 0);
    // Used only to switch the character away from its normal view and back.
    const int otherView = engine.AddView(LoopCount, 1, 0);
    // The first character added is number 0, the id given to Create below.
    engine.AddCharacter(hero);
    engine.StartPlugin();
    engine.EnterRoom(1);
    intptr_t args[1] = {0};
    intptr_t object = 0;
    if (!engine.CallScriptFunction("Solidar::Create^1", args, 1, &object) || object == 0)
        return Fail("the plugin made no Solidar object");
    std::string model = options.model, animation = options.animation;
    // The budgets must be raised before LoadModel, which is the call they are meant to let
    // through.
    if (options.budget > 0) {
        Call(engine, "SolidarPlugin::set_ModelBudget", {0, options.budget});
        Call(engine, "SolidarPlugin::set_MemoryBudget", {0, options.budget});
    }
    Call(engine, "Solidar::LoadModel^1", {object, reinterpret_cast<intptr_t>(model.c_str())});

    const int background = standin::EnginePixel(32, Background[0], Background[1], Background[2]);
    std::vector<BITMAP *> cells;
    // Starts inside out, so the first drawn pixel sets all four bounds, and right stays below left
    // if nothing is drawn at all.
    int left = width, top = height, right = -1, bottom = -1;
    for (const Row &row : rows) {
        if (row.light >= 0) Call(engine, "SolidarPlugin::set_Light", {0, row.light});
        // A one-frame normal animation: the standing character shows exactly that frame once
        // a change of view has it posed again.
        if (row.frame >= 0) {
            // The range starts and ends on row.frame, and each row loads over the animation of the
            // row before.
            Call(engine, "Solidar::LoadDefaultAnimation^4",
                 {object, 0, row.frame, row.frame, reinterpret_cast<intptr_t>(animation.c_str())});
            engine.Character(0).view = otherView;
            engine.RunFrame();
            engine.Character(0).view = engine.Character(0).defview;
        }
        for (int loop = 0; loop < LoopCount; ++loop) {
            engine.Character(0).loop = static_cast<int16_t>(loop);
            engine.RunFrame();
            // Cells are kept at full screen size, because the crop is known only after the last
            // one is drawn. They are stored row by row, so a cell is found at r * LoopCount +
            // loop.
            BITMAP *cell = create_bitmap_ex(32, width, height);
            if (!cell) return Fail("out of memory");
            blit(engine.Screen(), cell, 0, 0, 0, 0, width, height);
            // One union for all cells gives them the same crop, so the model's size and position
            // can be compared between them.
            GrowBounds(cell, background, &left, &top, &right, &bottom);
            cells.push_back(cell);
        }
    }
    // Falls back to a single pixel at the centre, which makes a crop of 9 by 9 with the margins.
    if (right < left) left = right = width / 2, top = bottom = height / 2;  // nothing drawn
    int cropWidth = right - left + 1 + 2 * Margin, cropHeight = bottom - top + 1 + 2 * Margin;
    // The first row speaks for all, since each row has the same number of labels. The extra line
    // holds the loop's number and name.
    const int labelHeight = LineHeight * (1 + static_cast<int>(rows[0].labels.size()));
    // Bounds from 140 to 179 make a crop 48 wide, less than the 104 minimum, so the cell is 104
    // wide and the crop sits 28 pixels in.
    int cellWidth = std::max(cropWidth, MinimumCellWidth), cellHeight = cropHeight + labelHeight;
    BITMAP *sheet = create_bitmap_ex(32, cellWidth * LoopCount, cellHeight * static_cast<int>(rows.size()));
    if (!sheet) return Fail("out of memory");
    clear_to_color(sheet, background);
    const int ink = standin::EnginePixel(32, 255, 255, 255), band = standin::EnginePixel(32, 40, 40, 40);
    for (size_t r = 0; r < rows.size(); ++r)
        for (int loop = 0; loop < LoopCount; ++loop) {
            int x = loop * cellWidth, y = static_cast<int>(r) * cellHeight;
            // The margin can reach past the edge of the screen bitmap. Allegro clips that part of
            // the copy, and the background painted on the sheet shows there.
            blit(cells[r * LoopCount + loop], sheet, left - Margin, top - Margin, x + (cellWidth - cropWidth) / 2,
                 y + labelHeight, cropWidth, cropHeight);
            rectfill(sheet, x, y, x + cellWidth - 1, y + labelHeight - 1, band);
            textprintf_ex(sheet, font, x + 2, y + 1, ink, -1, "%d %s", loop, LoopNames[loop]);
            for (size_t line = 0; line < rows[r].labels.size(); ++line)
                textout_ex(sheet, font, rows[r].labels[line].c_str(), x + 2, y + 1 + LineHeight * int(line + 1), ink, -1);
            vline(sheet, x, y, y + cellHeight - 1, band);  // cell borders
        }
    for (BITMAP *cell : cells) destroy_bitmap(cell);
    engine.ShutdownPlugin();

    au::PendingFiles files;
    std::string error;
    // An empty name stands for a failure of either step, with the reason in error.
    std::string temporary = au::MakeParentFolder(options.output, &error) ? files.Add(options.output, &error) : "";
    PngWriter png;
    // The order matters: the sheet is saved under the temporary name, and Commit runs only if that
    // worked.
    bool ok = !temporary.empty() && png.Save(temporary, sheet, &error) && files.Commit(&error);
    // Read before the bitmap is destroyed, as the closing message needs them.
    int sheetWidth = sheet->w, sheetHeight = sheet->h;
    destroy_bitmap(sheet);
    if (!ok) return Fail(error);
    std::printf("wrote %s: %dx%d, %zu rows of %d loops, cells of %dx%d\n", options.output.c_str(), sheetWidth,
                sheetHeight, rows.size(), LoopCount, cellWidth, cellHeight);
    return 0;
}
