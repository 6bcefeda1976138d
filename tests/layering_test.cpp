// plugin/ is built in layers, each using only the ones before it. Its #include lines keep
// that true: a file that includes a later layer, or a folder that is no layer, fails here.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// In order: a file may include its own layer and the ones before it.
const std::vector<std::string> kLayers = {"math",   "formats", "model",  "camera",
                                          "render", "state",   "script", "host"};
// Open to every layer: the engine interface in include/ags/.
const std::string kInterface = "ags";

int Rank(const std::string &layer) {
    const auto found = std::find(kLayers.begin(), kLayers.end(), layer);
    return found == kLayers.end() ? -1 : static_cast<int>(found - kLayers.begin());
}

struct Scan {
    int includes = 0;                 // quoted includes read
    std::vector<std::string> faults;  // "file:line: why"
};

Scan ScanLayers(const fs::path &root) {
    Scan scan;
    const std::regex include(R"(^\s*#\s*include\s*"([^"]*)\")");
    for (const fs::directory_entry &entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        const fs::path file = fs::relative(entry.path(), root);
        const std::string own = file.begin()->string();
        if (Rank(own) < 0 || file.parent_path().empty()) {
            scan.faults.push_back(file.string() + ": not in a layer's folder");
            continue;
        }
        std::ifstream in(entry.path());
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            std::smatch match;
            if (!std::regex_search(line, match, include)) continue;
            ++scan.includes;
            const std::string target = match[1];
            const std::string layer = target.substr(0, target.find('/'));
            const std::string where = file.string() + ":" + std::to_string(number) + ": \"" + target + "\"";
            if (layer == kInterface && target.find('/') != std::string::npos) continue;
            if (target.find('/') == std::string::npos || Rank(layer) < 0)
                scan.faults.push_back(where + " is in no layer");
            else if (Rank(layer) > Rank(own))
                scan.faults.push_back(where + " is a later layer than " + own);
        }
    }
    std::sort(scan.faults.begin(), scan.faults.end());
    return scan;
}

std::string Lines(const std::vector<std::string> &texts) {
    std::string joined;
    for (const std::string &text : texts) joined += text + "\n";
    return joined;
}

TEST(Layering, PluginIncludesOnlyEarlierLayers) {
    const Scan scan = ScanLayers(fs::path(SOLIDAR_SOURCE_DIR) / "plugin");
    EXPECT_GT(scan.includes, 100) << "the include lines were not read";
    EXPECT_TRUE(scan.faults.empty()) << Lines(scan.faults);
}

TEST(Layering, LaterLayersAndForeignFoldersAreFaults) {
    TempDir dir;
    dir.WriteText("model/mesh.cpp",
                  "#include \"render/lighting.h\"\n"    // later
                  "#include \"math/vector3.h\"\n"       // earlier
                  "#include \"model/g3d_object.h\"\n"   // its own
                  "#include \"ags/agsplugin.h\"\n"      // the engine interface
                  "#include <allegro.h>\n"              // a library
                  "  #  include \"host/plugin.h\"\n"    // later, spaced
                  "// #include \"state/engine.h\"\n");  // a comment
    dir.WriteText("host/tool.cpp", "#include \"stand_in_engine.h\"\n#include \"tools/x.h\"\n");
    dir.WriteText("extra/thing.cpp", "#include \"math/vector3.h\"\n");
    const Scan scan = ScanLayers(dir.path());
    EXPECT_EQ(scan.includes, 7);
    const std::vector<std::string> expected = {
        "extra/thing.cpp: not in a layer's folder",
        "host/tool.cpp:1: \"stand_in_engine.h\" is in no layer",
        "host/tool.cpp:2: \"tools/x.h\" is in no layer",
        "model/mesh.cpp:1: \"render/lighting.h\" is a later layer than model",
        "model/mesh.cpp:6: \"host/plugin.h\" is a later layer than model",
    };
    EXPECT_EQ(expected, scan.faults) << Lines(scan.faults);
}

}  // namespace
