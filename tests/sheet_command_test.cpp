// solidar sheet: the model in all 8 loops, a labelled row per light mode and animation frame.
#include <gtest/gtest.h>

#include <allegro.h>
#include <loadpng.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "support/model_fixtures.h"
#include "support/tool_runs.h"

using namespace model_fixtures;
namespace au = solidar_authoring;

namespace {

// Arguments reach the tool as one command string, so callers put the spaces and quotes in
// themselves. The space after the subcommand is added here.
ToolRun RunTool(const std::string &arguments) { return RunSolidar("sheet " + arguments); }

// Each test builds its own directory of sample models, so sheets written by one test cannot be
// found by another.
struct Sheet {
    TempDir dir;
    Sheet() {
        std::string command = std::string(SOLIDAR_MAKE_SAMPLES_PATH) + " " + dir.path() + " > /dev/null";
        // EXPECT and not ASSERT: the ASSERT macros return from the function, which a constructor
        // does not allow. A failed sample run is recorded and the test goes on to fail at its
        // first use of the model.
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
    // The quotes are meant for the command line only. Calls that open a file directly, such as
    // load_png, take dir.File without them.
    std::string Hero() const { return "'" + dir.File("hero.ms3d") + "'"; }
};

// The pixels of one cell below its labels, as a string to compare.
std::string CellPixels(BITMAP *sheet, int column, int row, int cellWidth, int cellHeight, int labelHeight) {
    std::string pixels;
    // Skips the label band and the first pixel column of the cell. Column 2 of cells 50 wide
    // covers x from 101 to 149, so whatever stands at x = 100 cannot make two cells differ.
    for (int y = row * cellHeight + labelHeight; y < (row + 1) * cellHeight; ++y)
        for (int x = column * cellWidth + 1; x < (column + 1) * cellWidth; ++x) pixels += std::to_string(getpixel(sheet, x, y)) + ",";
    return pixels;
}

// Three light modes must give three rows. Within a row the cells go into a set, which shrinks
// below 8 as soon as two loops are drawn alike.
TEST(SheetCommand, EightDifferentLoopsInARowPerLightMode) {
    Sheet s;
    ToolRun run = RunTool(s.Hero() + " --light eFlat eGouraud eCelShading -o '" + s.dir.File("sheet.png") + "'");
    ASSERT_EQ(run.status, 0) << run.output;
    int width = 0, height = 0, rows = 0, loops = 0, cellWidth = 0, cellHeight = 0;
    // %*s reads the file name without storing or counting it, so a full match gives 6. It stops at
    // white space, so the output path must hold none.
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
    // Cells tile the sheet exactly, with no margin. CellPixels relies on this when it finds a cell
    // by multiplying.
    EXPECT_EQ(width, 8 * cellWidth);
    EXPECT_EQ(height, 3 * cellHeight);
    EXPECT_GT(cellHeight, 40 + 20) << "the hero, some 43 pixels tall, and two label lines";
    for (int row = 0; row < rows; ++row) {
        std::set<std::string> cells;
        // Two label lines of 10 rows each are left out. Otherwise the text of the labels alone
        // could make the cells differ, and the count of 8 would prove nothing about the model.
        for (int loop = 0; loop < 8; ++loop) cells.insert(CellPixels(sheet, loop, row, cellWidth, cellHeight, 20));
        EXPECT_EQ(cells.size(), 8u) << "row " << row << ": the 8 loops differ";
    }
    EXPECT_NE(CellPixels(sheet, 0, 0, cellWidth, cellHeight, 20), CellPixels(sheet, 0, 1, cellWidth, cellHeight, 20))
        << "flat and Gouraud light differ";
    // The labels are drawn: light ink in the band above each cell.
    int ink = 0;
    // Each comparison adds 0 or 1, so ink counts the pure white pixels in the label band of the
    // first cell. White is built for the colour depth of the loaded sheet, as getpixel returns
    // values in that format.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < cellWidth; ++x) ink += getpixel(sheet, x, y) == makecol_depth(bitmap_color_depth(sheet), 255, 255, 255);
    EXPECT_GT(ink, 50);
    destroy_bitmap(sheet);
}

// Three samples spread over frames 30 to 54 lie (54 - 30) / 2 = 12 apart: 30, 42 and 54, one row
// each. The output goes to a subdirectory that the test does not create itself.
TEST(SheetCommand, ARowPerSampledFrame) {
    Sheet s;
    ToolRun run = RunTool(s.Hero() + " --animation " + s.Hero() + " 30 54 --frames 3 -o '" + s.dir.File("out/wave.png") + "'");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("3 rows of 8 loops"), std::string::npos) << run.output;
    int width = 0, height = 0, cellWidth = 0, cellHeight = 0;
    // The starred %*d fields are matched but not stored, so this match counts 4: the sheet's size
    // and the cell's.
    ASSERT_EQ(std::sscanf(run.output.c_str(), "wrote %*s %dx%d, %*d rows of %*d loops, cells of %dx%d", &width, &height,
                          &cellWidth, &cellHeight),
              4);
    InitAllegroForTextures();
    BITMAP *sheet = load_png(s.dir.File("out/wave.png").c_str(), nullptr);
    ASSERT_NE(sheet, nullptr);
    // Frames 30 and 54 stand alike; at 42 the arm is up.
    std::string start = CellPixels(sheet, 0, 0, cellWidth, cellHeight, 20);
    // The two comparisons need each other: the first shows that the frame changes the picture, the
    // second that an equal pose gives equal pixels.
    EXPECT_NE(start, CellPixels(sheet, 0, 1, cellWidth, cellHeight, 20));
    EXPECT_EQ(start, CellPixels(sheet, 0, 2, cellWidth, cellHeight, 20));
    destroy_bitmap(sheet);
}

// Width, height and cell size from the summary line, or all 0.
struct Summary {
    int width = 0, height = 0, rows = 0, cellWidth = 0, cellHeight = 0;
};
// The match starts at the first character, so the text must begin with the "wrote" line. Output
// that opens with a warning has to be cut first, as the test of the oversized board does. A
// partial match may have filled some fields, hence the fresh Summary on failure.
Summary Summarised(const std::string &output) {
    Summary s;
    if (std::sscanf(output.c_str(), "wrote %*s %dx%d, %d rows of %*d loops, cells of %dx%d", &s.width, &s.height, &s.rows,
                    &s.cellWidth, &s.cellHeight) != 5)
        return Summary{};
    return s;
}

// A file that cannot be opened reads as an empty string, and two of those compare equal. The
// caller therefore asserts the status of both runs before comparing.
std::string FileBytes(const std::string &path) {
    std::string bytes;
    if (FILE *f = std::fopen(path.c_str(), "rb")) {
        // c is an int so that EOF stays distinct from the byte 0xFF.
        for (int c; (c = std::fgetc(f)) != EOF;) bytes += char(c);
        std::fclose(f);
    }
    return bytes;
}

// The drawn extent (pixels other than background) inside one cell below its labels.
struct Extent {
    // Starts inside out, so the first drawn pixel sets all four sides. If nothing is drawn,
    // Width() is -1 - 2^30 + 1, a negative number, and Width() > 0 tells whether the cell holds a
    // picture.
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    int Width() const { return right - left + 1; }
    int Height() const { return bottom - top + 1; }
};
// The extent is in sheet coordinates, not relative to the cell. Its width and height can be
// compared between cells, its sides cannot.
Extent DrawnIn(BITMAP *sheet, int column, int row, const Summary &s, int labelHeight, int background) {
    Extent e;
    for (int y = row * s.cellHeight + labelHeight; y < (row + 1) * s.cellHeight; ++y)
        for (int x = column * s.cellWidth + 1; x < (column + 1) * s.cellWidth; ++x)
            if (getpixel(sheet, x, y) != background) {
                e.left = std::min(e.left, x), e.right = std::max(e.right, x);
                e.top = std::min(e.top, y), e.bottom = std::max(e.bottom, y);
            }
    return e;
}

// Two clips at two frames each give four rows. The clip is asked for as wave, Walk and Wave, so
// letter case must not matter.
TEST(SheetCommand, ClipsByNameAreTheirFramesAndNameTheRows) {
    Sheet s;
    ToolRun byName = RunTool(s.Hero() + " --clip wave --clip Walk --frames 2 -o '" + s.dir.File("name.png") + "'");
    ASSERT_EQ(byName.status, 0) << byName.output;
    EXPECT_EQ(Summarised(byName.output).rows, 4) << byName.output;
    // The same frames by number are labelled with the clips they lie in: the same sheet.
    ToolRun wave = RunTool(s.Hero() + " --animation " + s.Hero() + " 30 54 --frames 2 -o '" + s.dir.File("wave.png") + "'");
    ASSERT_EQ(wave.status, 0) << wave.output;
    ToolRun named = RunTool(s.Hero() + " --clip Wave --frames 2 -o '" + s.dir.File("named.png") + "'");
    ASSERT_EQ(named.status, 0) << named.output;
    // Comparing whole files covers the labels as well as the pictures, so the row names must match
    // too.
    EXPECT_EQ(FileBytes(s.dir.File("wave.png")), FileBytes(s.dir.File("named.png")));
    ToolRun missing = RunTool(s.Hero() + " --clip Jump -o '" + s.dir.File("x.png") + "'");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.output.find("no clip named \"Jump\"; its clips: Walk, Wave, Talk, Stand"), std::string::npos)
        << missing.output;
    // Frames may come from a clip or from an explicit range: giving both is refused here, and
    // giving an animation file with neither on the next line.
    EXPECT_EQ(RunTool(s.Hero() + " --clip Wave --animation " + s.Hero() + " 0 3").status, 1) << "frames or a clip";
    EXPECT_EQ(RunTool(s.Hero() + " --animation " + s.Hero()).status, 1) << "neither frames nor a clip";
    // access returns 0 for a file that exists, so anything else means the refused clip left no
    // sheet behind.
    EXPECT_NE(access(s.dir.File("x.png").c_str(), F_OK), 0);
}

TEST(SheetCommand, LitOnAColouredBackgroundUnlessAskedOtherwise) {
    TempDir dir;
    au::Ms3dModel box = SquareMs3d(0, 0);
    // Only the surrounding model data of the square is kept. The group's triangle indices must go
    // along with the triangles, or they would point at triangles that are no longer there or at
    // those of the box.
    box.vertices.clear(), box.triangles.clear(), box.groups[0].triangleIndices.clear();
    AddBox(box, V(-15, 0, -15), V(15, 40, 15), Faces::Outward);
    const std::string model = dir.Write("box.ms3d", au::WriteMs3d(box));
    InitAllegroForTextures();
    // The label band is 10 rows high by default and 20 once a light mode is named, which adds a
    // second label line. Scanning from the wrong height would count label ink as colours of the
    // box.
    const struct {
        const char *options;
        int labelHeight;
        int background[3];
        bool shaded;  // more than one colour on the box's faces in the 8 loops
    } cases[] = {
        {"", 10, {64, 96, 136}, true},
        {"--light eDisable", 20, {64, 96, 136}, false},
        {"--background 250,250,250", 10, {250, 250, 250}, true},
    };
    for (const auto &c : cases) {
        ToolRun run = RunTool(model + " " + c.options + " -o " + dir.File("box.png"));
        ASSERT_EQ(run.status, 0) << run.output;
        Summary summary = Summarised(run.output);
        BITMAP *sheet = load_png(dir.File("box.png").c_str(), nullptr);
        ASSERT_NE(sheet, nullptr);
        const int background = makecol32(c.background[0], c.background[1], c.background[2]);
        EXPECT_EQ(getpixel(sheet, 2, summary.cellHeight - 2), background) << c.options;
        std::set<int> colours;
        // Scans all 8 cells of the single row together, since one loop alone might show faces of
        // one shade. The test on x % cellWidth drops the first column of every cell, as in
        // CellPixels.
        for (int y = c.labelHeight; y < summary.cellHeight; ++y)
            for (int x = 0; x < summary.width; ++x)
                if (getpixel(sheet, x, y) != background && x % summary.cellWidth != 0) colours.insert(getpixel(sheet, x, y));
        EXPECT_EQ(colours.size() > 1, c.shaded) << c.options << ": " << colours.size() << " colours";
        destroy_bitmap(sheet);
    }
}

TEST(SheetCommand, BackFacesShowASingleSidedModelFromBehind) {
    TempDir dir;
    const std::string model = dir.Write("card.ms3d", au::WriteMs3d(SquareMs3d(-20, 20)));
    InitAllegroForTextures();
    // The same file is written twice. Each pass loads and destroys its sheet before the next run
    // overwrites it.
    for (bool backFaces : {false, true}) {
        ToolRun run = RunTool(model + (backFaces ? " --back-faces" : "") + " -o " + dir.File("card.png"));
        ASSERT_EQ(run.status, 0) << run.output;
        Summary summary = Summarised(run.output);
        BITMAP *sheet = load_png(dir.File("card.png").c_str(), nullptr);
        ASSERT_NE(sheet, nullptr);
        const int background = makecol32(64, 96, 136);
        // The card faces the viewer in one of loops 0 (down) and 3 (up), and turns its back in the other.
        int drawn = DrawnIn(sheet, 0, 0, summary, 10, background).Width() > 0;
        // Adding both loops keeps the test independent of which one shows the front: one picture
        // without back faces, two with them.
        drawn += DrawnIn(sheet, 3, 0, summary, 10, background).Width() > 0;
        EXPECT_EQ(drawn, backFaces ? 2 : 1) << backFaces;
        destroy_bitmap(sheet);
    }
}

TEST(SheetCommand, AModelTooBigForTheViewIsDrawnSmallerAndWhole) {
    TempDir dir;
    // A flat board 100 wide and 400 tall: cut off at scale 1; whole, drawn 2.5 times as tall
    // as wide, as the view spreads x over half of the 320 columns and y over half of the 200 rows.
    au::Ms3dModel board = SquareMs3d(0, 1, Sides::Both);
    // Stretches the unit square to x from -50 to 50 and y from 0 to 400, so the board is centred
    // and stands on its feet.
    for (au::Ms3dVertex &v : board.vertices) v.position = V(v.position.x * 100 - 50, v.position.y * 400, 0);
    const std::string model = dir.Write("board.ms3d", au::WriteMs3d(board));
    ToolRun run = RunSolidar("sheet " + model + " -o " + dir.File("board.png"));
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("warning: the fixed view of a 320x200 screen cuts the model off at Scale 1; the sheet draws it at scale 0.3"),
              std::string::npos)
        << run.output;
    // The warning comes before the summary, and Summarised matches only at the start of its text.
    Summary summary = Summarised(run.output.substr(run.output.find("wrote")));
    ASSERT_GT(summary.cellHeight, 0) << run.output;
    InitAllegroForTextures();
    BITMAP *sheet = load_png(dir.File("board.png").c_str(), nullptr);
    ASSERT_NE(sheet, nullptr);
    Extent front = DrawnIn(sheet, 0, 0, summary, 10, makecol32(64, 96, 136));
    // The board is 400 / 100 = 4 times as tall as wide. The view stretches x by 320 / 200 = 1.6,
    // and 4 / 1.6 = 2.5. The tolerance allows for sides rounded to whole pixels.
    EXPECT_NEAR(double(front.Height()) / front.Width(), 2.5, 0.15) << front.Width() << "x" << front.Height();
    // The ratio would hold for a tiny board as well, so this sets a lower bound on its size.
    EXPECT_GT(front.Height(), 85) << "no smaller than it needs to be: the view shows 100 rows above the feet";
    destroy_bitmap(sheet);
}

// With square pixels the hero, seen from the front, is drawn 1.6 times narrower and as tall.
TEST(SheetCommand, SquarePixelsDrawNarrower) {
    Sheet s;
    InitAllegroForTextures();
    Extent drawn[2];
    for (int square = 0; square < 2; ++square) {
        const std::string out = s.dir.File(square ? "square.png" : "wide.png");
        ToolRun run = RunTool(s.Hero() + (square ? " --square-pixels" : "") + " -o '" + out + "'");
        ASSERT_EQ(run.status, 0) << run.output;
        BITMAP *sheet = load_png(out.c_str(), nullptr);
        ASSERT_NE(sheet, nullptr);
        drawn[square] = DrawnIn(sheet, 0, 0, Summarised(run.output), 10, makecol32(64, 96, 136));
        destroy_bitmap(sheet);
    }
    // A hero 48 pixels wide by default should be 30 wide with square pixels, as 1.6 * 30 = 48.
    // Both widths are whole pixels, hence the slack of 2. The height has none, since only x
    // changes.
    EXPECT_NEAR(drawn[0].Width(), 1.6 * drawn[1].Width(), 2) << drawn[0].Width() << " and " << drawn[1].Width();
    EXPECT_EQ(drawn[0].Height(), drawn[1].Height());
}

// The status is 2 for a call without arguments and 1 for a request that fails. The failing runs
// that are given the shared x.png must not leave it behind, so the one run that succeeds in
// writing it has to come after the checks for its absence.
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
    // Budgets of 1 and 2 MB lie on either side of the jeep's 1.3 MB, so the first must fail and
    // the second pass.
    ToolRun over = RunTool(jeep + " --budget 1" + out);
    EXPECT_EQ(over.status, 1);
    EXPECT_NE(over.output.find("solidar: game ended: G3DObject::LoadModel - Over the model budget of 1 MB"),
              std::string::npos)
        << over.output;
    EXPECT_NE(access(s.dir.File("x.png").c_str(), F_OK), 0);
    // A budget of 0 is refused, not taken to mean no limit.
    EXPECT_EQ(RunTool(jeep + " --budget 0" + out).status, 1);
    EXPECT_EQ(RunTool(jeep + " --budget 2" + out).status, 0);
    ToolRun help = RunTool("--help");
    EXPECT_EQ(help.status, 0);
    // rfind with start position 0 can match only at the beginning, so this tests that the help
    // text starts with the usage line.
    EXPECT_EQ(help.output.rfind("usage: solidar sheet", 0), 0u);
}

}  // namespace
