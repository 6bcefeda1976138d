// solidar sheet: the model in all 8 loops, a labelled row per light mode and animation frame.
#include <gtest/gtest.h>

#include <allegro.h>
#include <loadpng.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "support/model_fixtures.h"
#include "support/tool_runs.h"

using namespace model_fixtures;

namespace {

ToolRun RunTool(const std::string &arguments) { return RunSolidar("sheet " + arguments); }

struct Sheet {
    TempDir dir;
    Sheet() {
        std::string command = std::string(SOLIDAR_MAKE_SAMPLES_PATH) + " " + dir.path() + " > /dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
    std::string Hero() const { return "'" + dir.File("hero.ms3d") + "'"; }
};

// The pixels of one cell below its labels, as a string to compare.
std::string CellPixels(BITMAP *sheet, int column, int row, int cellWidth, int cellHeight, int labelHeight) {
    std::string pixels;
    for (int y = row * cellHeight + labelHeight; y < (row + 1) * cellHeight; ++y)
        for (int x = column * cellWidth + 1; x < (column + 1) * cellWidth; ++x) pixels += std::to_string(getpixel(sheet, x, y)) + ",";
    return pixels;
}

TEST(SheetCommand, EightDifferentLoopsInARowPerLightMode) {
    Sheet s;
    ToolRun run = RunTool(s.Hero() + " --light eFlat eGouraud eCelShading -o '" + s.dir.File("sheet.png") + "'");
    ASSERT_EQ(run.status, 0) << run.output;
    int width = 0, height = 0, rows = 0, loops = 0, cellWidth = 0, cellHeight = 0;
    ASSERT_EQ(std::sscanf(run.output.c_str(), "wrote %*s %dx%d, %d rows of %d loops, cells of %dx%d", &width, &height, &rows,
                          &loops, &cellWidth, &cellHeight),
              6)
        << run.output;
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(loops, 8);
    InitAllegroForTextures();
    BITMAP *sheet = load_png(s.dir.File("sheet.png").c_str(), nullptr);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->w, width);
    EXPECT_EQ(sheet->h, height);
    EXPECT_EQ(width, 8 * cellWidth);
    EXPECT_EQ(height, 3 * cellHeight);
    EXPECT_GT(cellHeight, 40 + 20) << "the hero, some 43 pixels tall, and two label lines";
    for (int row = 0; row < rows; ++row) {
        std::set<std::string> cells;
        for (int loop = 0; loop < 8; ++loop) cells.insert(CellPixels(sheet, loop, row, cellWidth, cellHeight, 20));
        EXPECT_EQ(cells.size(), 8u) << "row " << row << ": the 8 loops differ";
    }
    EXPECT_NE(CellPixels(sheet, 0, 0, cellWidth, cellHeight, 20), CellPixels(sheet, 0, 1, cellWidth, cellHeight, 20))
        << "flat and Gouraud light differ";
    // The labels are drawn: light ink in the band above each cell.
    int ink = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < cellWidth; ++x) ink += getpixel(sheet, x, y) == makecol_depth(bitmap_color_depth(sheet), 255, 255, 255);
    EXPECT_GT(ink, 50);
    destroy_bitmap(sheet);
}

TEST(SheetCommand, ARowPerSampledFrame) {
    Sheet s;
    ToolRun run = RunTool(s.Hero() + " --animation " + s.Hero() + " 30 54 --frames 3 -o '" + s.dir.File("out/wave.png") + "'");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("3 rows of 8 loops"), std::string::npos) << run.output;
    int width = 0, height = 0, cellWidth = 0, cellHeight = 0;
    ASSERT_EQ(std::sscanf(run.output.c_str(), "wrote %*s %dx%d, %*d rows of %*d loops, cells of %dx%d", &width, &height,
                          &cellWidth, &cellHeight),
              4);
    InitAllegroForTextures();
    BITMAP *sheet = load_png(s.dir.File("out/wave.png").c_str(), nullptr);
    ASSERT_NE(sheet, nullptr);
    // Frames 30 and 54 stand alike; at 42 the arm is up.
    std::string start = CellPixels(sheet, 0, 0, cellWidth, cellHeight, 20);
    EXPECT_NE(start, CellPixels(sheet, 0, 1, cellWidth, cellHeight, 20));
    EXPECT_EQ(start, CellPixels(sheet, 0, 2, cellWidth, cellHeight, 20));
    destroy_bitmap(sheet);
}

TEST(SheetCommand, ErrorsLeaveNoSheet) {
    Sheet s;
    std::string out = " -o '" + s.dir.File("x.png") + "'";
    EXPECT_EQ(RunTool("").status, 2);
    EXPECT_EQ(RunTool(s.Hero() + " --light eShiny" + out).status, 1);
    EXPECT_EQ(RunTool(s.Hero() + " --frames 0" + out).status, 1);
    EXPECT_EQ(RunTool(s.Hero() + " --animation x.ms3d 5 4" + out).status, 1);
    EXPECT_EQ(RunTool(s.Hero() + " -o '" + s.dir.File("x.gif") + "'").status, 1);
    ToolRun missing = RunTool("'" + s.dir.File("none.ms3d") + "'" + out);
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.output.find("solidar: game ended: G3DObject::LoadMS3D - Unable to open file: "), std::string::npos)
        << missing.output;
    EXPECT_NE(access(s.dir.File("x.png").c_str(), F_OK), 0);
    // The jeep and its 512 x 512 texture take 1.3 MB.
    const std::string jeep = "/usr/share/assimp/models/MS3D/jeep1.ms3d";
    ToolRun over = RunTool(jeep + " --budget 1" + out);
    EXPECT_EQ(over.status, 1);
    EXPECT_NE(over.output.find("solidar: game ended: G3DObject::LoadModel - Over the model budget of 1 MB"),
              std::string::npos)
        << over.output;
    EXPECT_NE(access(s.dir.File("x.png").c_str(), F_OK), 0);
    EXPECT_EQ(RunTool(jeep + " --budget 0" + out).status, 1);
    EXPECT_EQ(RunTool(jeep + " --budget 2" + out).status, 0);
    ToolRun help = RunTool("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.output.rfind("usage: solidar sheet", 0), 0u);
}

}  // namespace
