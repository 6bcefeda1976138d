// The guide's examples, run: every scene it shows is written and every command it shows is
// run, in order, in a folder holding the sample character; every picture it shows is made
// by them and committed beside it.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/model_fixtures.h"

using namespace model_fixtures;
namespace fs = std::filesystem;

namespace {

// One fenced block of the guide. The first word of info decides how the test treats it, and the
// second, if there is one, names a file.
struct Block {
    std::string info;  // the fence's words: "sh", "json first.json", "text assets/toon.shd"
    std::string text;
};

// A file that cannot be opened reads as an empty string, which is why the test asserts that the
// guide is not empty.
std::string ReadFile(const std::string &path) {
    std::ifstream stream(path, std::ios::binary);
    std::stringstream text;
    text << stream.rdbuf();
    return text.str();
}

// Every line starting with three backticks toggles between inside and outside; text outside fences
// is dropped, and a fence left open runs to the end.
std::vector<Block> Blocks(const std::string &markdown) {
    std::vector<Block> blocks;
    std::istringstream lines(markdown);
    std::string line;
    Block *open = nullptr;
    while (std::getline(lines, line)) {
        if (line.rfind("```", 0) == 0) {
            if (open) {
                open = nullptr;
            } else {
                blocks.push_back({line.substr(3), ""});
                // Adding to the vector may move its elements, so this pointer lasts only until the
                // next push_back, which cannot come before a closing fence has reset it.
                open = &blocks.back();
            }
        } else if (open) {
            // getline strips the newline; it is put back so that a block can be compared with a
            // file byte for byte.
            open->text += line + "\n";
        }
    }
    return blocks;
}

struct Shell {
    int status;
    std::string err;
};

// One command line in the folder, the tools found by name as after building.
Shell RunLine(const TempDir &dir, const std::string &command) {
    // The PATH prefix applies to the first command of a line and the redirections to the last, so
    // a line holding one simple command gets both.
    std::string line = "cd '" + dir.path() + "' && PATH='" + dir.File("bin") + "':\"$PATH\" " + command + " 2>'" +
                       dir.File("stderr") + "' >/dev/null";
    // std::system returns a wait status, not an exit code; a command ended by a signal is reported
    // as -1.
    int status = std::system(line.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(dir.File("stderr"))};
}

TEST(Guide, EveryExampleRunsAndMakesThePicturesShown) {
    const std::string guide = ReadFile(std::string(SOLIDAR_SOURCE_DIR) + "/docs/guide.md");
    ASSERT_FALSE(guide.empty());
    TempDir dir;
    // The tools where the guide has them, in build/ as the build puts them, and by name.
    for (const char *folder : {"bin", "build"}) {
        fs::create_directories(dir.File(folder));
        fs::create_symlink(SOLIDAR_TOOL_PATH, dir.File(std::string(folder) + "/solidar"));
        fs::create_symlink(SOLIDAR_MAKE_SAMPLES_PATH, dir.File(std::string(folder) + "/solidar_make_samples"));
    }
    int scenes = 0, commands = 0, files = 0;
    for (const Block &block : Blocks(guide)) {
        std::istringstream info(block.info);
        std::string kind, name;
        info >> kind >> name;
        if (kind == "json") {
            ASSERT_FALSE(name.empty()) << "a scene names its file";
            std::ofstream(dir.File(name)) << block.text;
            ++scenes;
        } else if (kind == "sh") {
            std::istringstream lines(block.text);
            for (std::string line; std::getline(lines, line);) {
                if (line.empty() || line[0] == '#') continue;
                // A comment after a command says what the guide expects of it.
                const size_t comment = line.find("  # ");
                const std::string note = comment == std::string::npos ? "" : line.substr(comment);
                line = line.substr(0, comment);
                Shell shell = RunLine(dir, line);
                EXPECT_EQ(shell.status, 0) << line << "\n" << shell.err;
                // A preview warns only where the guide says it does, in a comment after it.
                if (line.rfind("build/solidar preview", 0) == 0 || line.rfind("solidar preview", 0) == 0) {
                    const bool warns = note.find("# warns") != std::string::npos;
                    EXPECT_EQ(shell.err.find("warning:") != std::string::npos, warns) << line << "\n" << shell.err;
                }
                ++commands;
            }
        } else if (kind == "text" && !name.empty()) {
            EXPECT_EQ(ReadFile(dir.File(name)), block.text) << name << " as the guide shows it";
            ++files;
        }
    }
    EXPECT_GE(scenes, 3);
    EXPECT_GE(commands, 12);
    EXPECT_EQ(files, 1);
    const std::regex picture(R"(\]\((images/[^)]+)\))");
    int pictures = 0;
    for (auto it = std::sregex_iterator(guide.begin(), guide.end(), picture); it != std::sregex_iterator(); ++it) {
        std::string image = (*it)[1];
        EXPECT_TRUE(fs::is_regular_file(dir.File(image))) << image << " is made by the guide's commands";
        EXPECT_TRUE(fs::is_regular_file(std::string(SOLIDAR_SOURCE_DIR) + "/docs/" + image)) << image << " is committed";
        ++pictures;
    }
    EXPECT_GE(pictures, 5);
}

}  // namespace
