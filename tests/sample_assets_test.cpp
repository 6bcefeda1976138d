/*
 * Checks the sample assets by running their generator into a temporary directory and examining
 * what it wrote. Two tests build a Samples, which loads hero.ms3d and measures the vertices bound
 * to a joint in the pose last computed, so each measurement has to follow its UpdatePose call. The
 * third passes the camera settings of scene.json to the plugin, then maps pixels of room.png
 * through the resulting floor matrix and compares tile brightness.
 */
#include <gtest/gtest.h>

#include <allegro.h>
#include <loadpng.h>

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "ags/script_abi.h"
#include "camera/camera.h"
#include "model/g3d_object.h"
#include "state/global_settings.h"
#include "state/screen.h"
#include "support/model_fixtures.h"
#include "support/plugin_harness.h"
#include "support/temp_dir.h"

using namespace solidar;
using namespace model_fixtures;

namespace {

// Used as indices into hero.joints, so the order has to match the joint order in hero.ms3d.
enum { Hips, Spine, Head, UpperArmL, ForearmL, UpperArmR, ForearmR, ThighL, ShinL, ThighR, ShinR };

struct Samples {
    TempDir dir;
    G3DObject hero;
    Samples() {
        InitAllegroForTextures();
        std::string command = std::string(SOLIDAR_MAKE_SAMPLES_PATH) + " " + dir.path() + " > /dev/null";
        // A constructor cannot use the ASSERT macros, which return a value-less result, so a
        // failure here is recorded and the test goes on.
        EXPECT_EQ(std::system(command.c_str()), 0);
        EXPECT_EQ(hero.LoadModel(dir.File("hero.ms3d").c_str()), 1) << errorMessage;
    }
    // Largest and smallest posed coordinate among the vertices bound to joint.
    float Max(int joint, float Vector3::*axis) const {
        const Joint &j = hero.joints[joint];
        float best = -1e30f;
        for (int n = 0; n < j.vertexCount; ++n) best = std::max(best, hero.posedVertices[j.vertexIndices[n]].*axis);
        return best;
    }
    float Min(int joint, float Vector3::*axis) const {
        const Joint &j = hero.joints[joint];
        float best = 1e30f;
        for (int n = 0; n < j.vertexCount; ++n) best = std::min(best, hero.posedVertices[j.vertexIndices[n]].*axis);
        return best;
    }
};

TEST(SampleAssets, TexturedJointedFigure) {
    Samples s;
    EXPECT_EQ(s.hero.jointCount, 11);
    ASSERT_EQ(s.hero.materialCount, 1);
    ASSERT_NE(s.hero.textures[0], nullptr);
    EXPECT_EQ(s.hero.textures[0]->w, 256);
    // Max and Min would return their seeds, -1e30 and 1e30, for a joint without vertices.
    for (int j = 0; j < s.hero.jointCount; ++j) EXPECT_GT(s.hero.joints[j].vertexCount, 0) << j;
    std::ifstream shd(s.dir.File("toon.shd"));
    int lines = 0;
    for (std::string line; std::getline(shd, line);) ++lines;
    EXPECT_EQ(lines, 16);
}

TEST(SampleAssets, AnimationsDoWhatTheirNamesSay) {
    Samples s;
    ASSERT_EQ(s.hero.LoadAnimation(0, 0, 23, s.dir.File("hero.ms3d").c_str()), 1);
    ASSERT_EQ(s.hero.LoadAnimation(1, 60, 83, s.dir.File("hero.ms3d").c_str()), 1);
    ASSERT_EQ(s.hero.LoadAnimation(2, 30, 53, s.dir.File("hero.ms3d").c_str()), 1);
    ASSERT_EQ(s.hero.LoadAnimation(3, 90, 90, s.dir.File("hero.ms3d").c_str()), 1);
    // Standing: feet on the floor, head on top.
    ASSERT_EQ(s.hero.UpdatePose(3, 0), 1);
    // Kept in a variable because the next UpdatePose replaces the posed vertices; the waving check
    // needs the standing height.
    float headTop = s.Max(Head, &Vector3::y);
    EXPECT_GT(headTop, 55.0f);
    EXPECT_NEAR(s.Min(ShinL, &Vector3::y), 0, 0.01f);
    EXPECT_NEAR(s.Min(ShinR, &Vector3::y), 0, 0.01f);
    // Walking: a quarter cycle in, the left foot is ahead of the right.
    ASSERT_EQ(s.hero.UpdatePose(0, 6), 1);
    EXPECT_GT(s.Max(ShinL, &Vector3::z), s.Max(ShinR, &Vector3::z) + 5);
    // The walk's range 0 to 23 holds 24 frames, so 18 is half a cycle after 6 and the legs have
    // changed places.
    ASSERT_EQ(s.hero.UpdatePose(0, 18), 1);
    EXPECT_LT(s.Max(ShinL, &Vector3::z) + 5, s.Max(ShinR, &Vector3::z));
    // Waving: the right hand goes above the head.
    ASSERT_EQ(s.hero.UpdatePose(2, 12), 1);
    EXPECT_GT(s.Max(ForearmR, &Vector3::y), headTop);
    EXPECT_LT(s.Max(ForearmL, &Vector3::y), 45.0f) << "the left arm stays down";
}

// The room's floor tiles lie where the plugin's own camera, set as samples/scene.json sets
// it, puts the floor: light and dark tiles alternate every 40 floor units.
TEST(SampleAssets, TheRoomsFloorIsTheCamerasFloor) {
    TempDir dir;
    ASSERT_EQ(std::system((std::string(SOLIDAR_MAKE_SAMPLES_PATH) + " " + dir.path() + " > /dev/null").c_str()), 0);
    std::ifstream sceneFile(std::string(SOLIDAR_SOURCE_DIR) + "/samples/scene.json");
    nlohmann::json scene = nlohmann::json::parse(sceneFile);
    ASSERT_EQ(scene["background"], "assets/room.png");
    const nlohmann::json &settings = scene["settings"];
    ASSERT_EQ(settings["Camera"], true);
    // In process, so that the GlobalSettings read below are the ones the plugin's setters change.
    PluginHarness plugin(Screen{scene["screen"]["width"], scene["screen"]["height"], 32},
                         standin::DefaultEngineVersion, PluginHarness::InProcess);
    plugin.engine.EnterRoom(1);
    plugin.Call("SolidarPlugin::set_Camera", 0, 1);
    for (const char *name : {"CameraHeight", "CameraRotation", "CameraFov"})
        plugin.Call(("SolidarPlugin::set_" + std::string(name)).c_str(), 0, settings[name].get<float>());
    BITMAP *room = load_png(dir.File("room.png").c_str(), nullptr);
    ASSERT_NE(room, nullptr);
    ASSERT_EQ(room->w, 640);
    int rowsChecked = 0;
    for (int y = 250; y < 400; y += 10) {  // screen rows from the back wall's foot to the bottom
        int lightest[2] = {0, 0}, darkest[2] = {255, 255};
        for (int x = 0; x < 640; x += 2) {
            solidar::Vector3 floor = solidar::MapScreenToFloor(solidar::GlobalSettings.floorMatrix, x, y);
            double u = floor.x / 40, v = floor.z / 40;
            // Skips samples within a tenth of a tile, 4 floor units, of an edge, where rounding
            // could pick the neighboring tile.
            if (std::fabs(u - std::round(u)) < 0.1 || std::fabs(v - std::round(v)) < 0.1) continue;  // near an edge
            // Floor and the bit mask keep negative coordinates right: x 100 and z -20 give u 2.5
            // and v -0.5, so 2 + -1 = 1, an odd tile. A remainder could be -1 and index outside
            // the arrays.
            int parity = (int(std::floor(u)) + int(std::floor(v))) & 1;
            int red = getr_depth(bitmap_color_depth(room), getpixel(room, x, y));
            lightest[parity] = std::max(lightest[parity], red);
            darkest[parity] = std::min(darkest[parity], red);
        }
        // A parity still at 0 had no usable sample in this row, so there is nothing to compare.
        if (lightest[0] == 0 || lightest[1] == 0) continue;
        EXPECT_GT(darkest[0], lightest[1]) << "screen row " << y << ": even tiles light, odd ones dark";
        ++rowsChecked;
    }
    // Of the 15 rows visited at least 11 must have been compared, or skipped rows could let the
    // test pass unproven.
    EXPECT_GT(rowsChecked, 10);
    destroy_bitmap(room);
}

}  // namespace
