/*
 * Turns a scene laid out 320 wide into one for a larger screen: records the screen's size and
 * depth, multiplies coordinates and walking speeds by the whole factor k, and saves the result.
 */
#include <fstream>
#include <nlohmann/json.hpp>

#include "pictures.h"

namespace {

// A fraction is cut before multiplying: 1.5 at k = 2 gives 2.
void ScalePair(nlohmann::json &pair, int k) {
    for (auto &value : pair) value = value.get<int>() * k;
}

}  // namespace

bool WriteSceneForScreen(const std::string &in, const std::string &out, int width, int height, int depth,
                         std::string *error) {
    std::ifstream input(in);
    // With exceptions off, malformed or unreadable input yields a discarded value, caught by the
    // next check.
    nlohmann::json scene = nlohmann::json::parse(input, nullptr, false);
    if (scene.is_discarded() || !scene.is_object()) {
        *error = in + ": not a scene";
        return false;
    }
    // The game's coordinates are screen pixels, k times the 320-wide scene's.
    const int k = width / 320;
    scene["screen"] = {{"width", width}, {"height", height}, {"depth", depth}};
    for (const char *key : {"room", "viewport"}) {
        if (scene.contains(key)) ScalePair(scene[key], k);
    }
    // A scene without characters gains a null entry here, over which the loop runs zero times.
    for (auto &character : scene["characters"]) {
        // The game walks k times as fast too (SetWalkSpeed(3 * k, 3 * k)).
        for (const char *key : {"x", "y", "walkspeed"})
            if (character.contains(key)) character[key] = character[key].get<int>() * k;
        if (character.contains("walk")) {
            for (auto &point : character["walk"]) ScalePair(point, k);
        }
    }
    std::ofstream output(out);
    output << scene.dump(1) << "\n";
    if (!output) {
        *error = out + ": not written";
        return false;
    }
    return true;
}
