/*
 * Checks how clips, named frame ranges, are read from the text of a model's comment, looked up by
 * name and read from files. Parsed clips are flattened by Listed into one string, so a single
 * comparison covers their number, order, ranges and names. The first two tests work on text alone,
 * while the last writes real files to a temporary folder.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/clip_table.h"
#include "model/g3d_object.h"
#include "support/model_fixtures.h"

using namespace solidar;

namespace {

// "first-last name" per clip, joined by "|".
std::string Listed(const std::vector<Clip> &clips) {
    std::string out;
    for (const Clip &clip : clips)
        out += (out.empty() ? "" : "|") + std::to_string(clip.first) + "-" + std::to_string(clip.last) + " " + clip.name;
    return out;
}

// An empty expected string means that no clip was accepted. A bad line is dropped alone and those
// after it still count: "clip 5 4 Back" goes, while "clip 4 4 One" stays as a clip of one frame.
// Just one space separates the last number from the name, so in "clip 0 1  Walk  fast " the second
// space belongs to the name, as does the trailing one. The largest number accepted is 2147483647,
// the int32_t maximum.
TEST(ClipTable, ParsesTheTableAndLeavesOutWhatIsNoClip) {
    const struct {
        const char *name;
        std::string comment;
        std::string clips;
    } cases[] = {
        {"empty", "", ""},
        {"a comment without a table", "clip 0 23 Walk\n", ""},
        {"the table", "solidar clips 1\nclip 0 23 Walk\nclip 24 30 Run\n", "0-23 Walk|24-30 Run"},
        {"user text before it, other lines among it", "my hero\nv2\nsolidar clips 1\nanimspeed 4\nclip 1 1 Pose\n",
         "1-1 Pose"},
        {"no end of line after the last", "solidar clips 1\nclip 0 5 Idle", "0-5 Idle"},
        {"Windows line ends", "solidar clips 1\r\nclip 0 5 Idle\r\nclip 6 7 Wave\r\n", "0-5 Idle|6-7 Wave"},
        {"names with spaces and any bytes", "solidar clips 1\nclip 0 1  Walk  fast \nclip 2 3 \xC3\xA9t\xC3\xA9\t\x01\n",
         "0-1  Walk  fast |2-3 \xC3\xA9t\xC3\xA9\t\x01"},
        {"an empty name", "solidar clips 1\nclip 0 1 \nclip 0 1\nclip 2 3 B\n", "2-3 B"},
        {"first after last", "solidar clips 1\nclip 5 4 Back\nclip 4 4 One\n", "4-4 One"},
        {"numbers that are not whole and not negative",
         "solidar clips 1\nclip -1 4 A\nclip 1.5 4 B\nclip 0x1 4 C\nclip +1 4 D\nclip 1 4x E\n", ""},
        {"numbers past what a script passes", "solidar clips 1\nclip 0 2147483648 Big\nclip 0 2147483647 Max\n",
         "0-2147483647 Max"},
        {"two spaces between numbers", "solidar clips 1\nclip  0 1 A\nclip 0  1 B\n", ""},
        {"other words and versions", "solidar clips 2\nclip 0 1 A\n", ""},
        {"a later table line starts no second table", "solidar clips 1\nclip 0 1 A\nsolidar clips 1\nclip 2 3 B\n",
         "0-1 A|2-3 B"},
        {"upper-case keyword", "solidar clips 1\nCLIP 0 1 A\n", ""},
        {"the header with trailing text", "solidar clips 1 extra\nclip 0 1 A\n", ""},
    };
    for (const auto &c : cases) EXPECT_EQ(Listed(ParseClipTable(c.comment)), c.clips) << c.name;
}

// An exact match wins over an earlier one that differs in case: "Walk" gives the clip at 2
// although "walk" comes first. "WALK" matches neither exactly, so the first match without case, at
// 0, is taken. "Run " finds nothing because its trailing space counts.
TEST(ClipTable, NamesMatchExactlyFirstThenWithoutCase) {
    const std::vector<Clip> clips = ParseClipTable("solidar clips 1\nclip 0 1 walk\nclip 2 3 Walk\nclip 4 5 RUN\n");
    const struct {
        const char *name;
        int first;  // -1: not found
    } cases[] = {{"Walk", 2}, {"walk", 0}, {"WALK", 0}, {"run", 4}, {"RUN", 4}, {"Run ", -1}, {"", -1}, {"Jump", -1}};
    for (const auto &c : cases) {
        const Clip *clip = FindClip(clips, c.name);
        // -1 can stand for a missing clip because the parser accepts no negative frame.
        EXPECT_EQ(clip ? clip->first : -1, c.first) << c.name;
    }
    EXPECT_EQ(ClipNames(clips), "walk, Walk, RUN");
    EXPECT_EQ(ClipNames({}), "none");
}

TEST(ClipTable, ClipsOfFiles) {
    TempDir dir;
    solidar_authoring::Ms3dModel model = model_fixtures::SquareMs3d();
    model.sections = true;
    model.hasModelComment = true;
    model.modelComment = "solidar clips 1\nclip 0 9 Walk\n";
    const std::string ms3d = dir.Write("walk.ms3d", solidar_authoring::WriteMs3d(model));
    // Starts with an entry already in it, so the listing below also shows that reading replaces
    // the contents rather than adding to them.
    std::vector<Clip> clips = {Clip{}};
    ASSERT_TRUE(ReadFileClips(ms3d.c_str(), clips)) << errorMessage;
    EXPECT_EQ(Listed(clips), "0-9 Walk");
    // The text is no valid animation, yet the read must succeed and empty the list, which still
    // holds Walk at this point.
    const std::string esq = dir.WriteText("walk.esq", "not read");
    ASSERT_TRUE(ReadFileClips(esq.c_str(), clips));
    EXPECT_TRUE(clips.empty()) << "only MilkShape files name clips";
    // Only the path is made, with no file behind it, so the read must return false and leave the
    // loader's message in errorMessage.
    const std::string missing = dir.File("none.ms3d");
    EXPECT_FALSE(ReadFileClips(missing.c_str(), clips));
    EXPECT_EQ(std::string(errorMessage), "G3DObject::LoadMS3D - Unable to open file: " + missing);
}

}  // namespace
