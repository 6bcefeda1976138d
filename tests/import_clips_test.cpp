// solidar import names its clips in the model, samples them for the character's
// AnimationSpeed, keeps only those asked for, takes out root motion and adds the clips of
// further files made for the same skeleton.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/ms3d_comment.h"
#include "support/import_fixtures.h"
#include "support/model_fixtures.h"
#include "support/tool_runs.h"

using namespace import_fixtures;
namespace si = solidar_importer;

namespace {

const std::string Wuson = Models + "X/Testwuson.X";
const std::string Mocap = Models + "BVH/01_01.bvh";
const std::string Nested = Models + "Collada/box_nested_animation.dae";

std::string CommentOf(const std::string &path) {
    std::string comment;
    EXPECT_TRUE(solidar::ReadMs3dComment(path.c_str(), comment)) << solidar::errorMessage;
    return comment;
}

std::string Bytes(const std::string &path) {
    std::ifstream stream(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

nlohmann::json Json(const ToolRun &run) { return nlohmann::json::parse(run.output.substr(run.output.find('{'))); }

// The clip table in the model, as solidar import prints the ranges.
TEST(ImportClips, TheModelCommentNamesEachClipAndItsFrames) {
    const struct {
        std::string options;
        const char *table;
    } cases[] = {
        {"", "solidar clips 1\nanimspeed 1\nclip 0 39 Wuson_Run\nclip 40 184 Wuson_Walk\nclip 185 185 Wuson_Bind\n"},
        {"--animspeed 4", "solidar clips 1\nanimspeed 4\nclip 0 10 Wuson_Run\nclip 11 47 Wuson_Walk\nclip 48 48 Wuson_Bind\n"},
        // kept in the order asked, matched without regard to case when nothing matches exactly
        {"--clip wuson_walk --clip Wuson_Run", "solidar clips 1\nanimspeed 1\nclip 0 144 Wuson_Walk\nclip 145 184 Wuson_Run\n"},
        // the same file's clips once more, named apart
        {"--clip Wuson_Bind --add '" + Wuson + "' --clip 'Wuson_Bind 2'",
         "solidar clips 1\nanimspeed 1\nclip 0 0 Wuson_Bind\nclip 1 1 Wuson_Bind 2\n"},
    };
    for (const auto &c : cases) {
        TempDir out;
        ToolRun run = RunSolidar("import '" + Wuson + "' -o '" + out.File("w.ms3d") + "' --no-sheet " + c.options);
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(CommentOf(out.File("w.ms3d")), c.table) << c.options;
    }
}

// What import names, info lists and a scene plays by name.
TEST(ImportClips, InfoListsTheImportedClipsAndAScenePlaysOneByName) {
    TempDir out;
    ToolRun run = RunSolidar("import '" + Wuson + "' -o '" + out.File("w.ms3d") + "' --no-sheet --json");
    ASSERT_EQ(run.status, 0) << run.output;
    nlohmann::json imported = Json(run)["clips"];
    ToolRun info = RunSolidar("info '" + out.File("w.ms3d") + "' --json", false);
    ASSERT_EQ(info.status, 0) << info.output;
    nlohmann::json listed = Json(info)["clips"];
    ASSERT_EQ(listed.size(), imported.size());
    for (size_t i = 0; i < listed.size(); ++i) {
        EXPECT_EQ(listed[i]["name"], imported[i]["name"]);
        EXPECT_EQ(listed[i]["first"], imported[i]["start"]);
        EXPECT_EQ(listed[i]["last"], imported[i]["end"]);
    }
    // The walk by name draws what its frame range draws.
    auto scene = [&](const std::string &name, const std::string &animation) {
        return out.WriteText(name + ".json", R"({"frames": 30, "characters": [{"model": "w.ms3d", "animspeed": 1,
            "animations": [{"slot": "eNormal", "file": "w.ms3d", )" + animation + "}]}]}");
    };
    ToolRun byName = RunSolidar("preview '" + scene("named", R"("clip": "Wuson_Walk")") + "' -o '" +
                                out.File("named.png") + "'");
    ToolRun byRange = RunSolidar("preview '" + scene("ranged", R"("start": 40, "end": 184)") + "' -o '" +
                                 out.File("ranged.png") + "'");
    ASSERT_EQ(byName.status, 0) << byName.output;
    ASSERT_EQ(byRange.status, 0) << byRange.output;
    EXPECT_EQ(Bytes(out.File("named.png")), Bytes(out.File("ranged.png")));
}

// A glTF triangle whose node moves in one clip of each name (keyed once: a frame each).
std::string WriteNamedClips(const TempDir &dir, const std::vector<std::string> &names) {
    // 3 positions, then a key time of 0 and a translation of 0
    const std::string buffer = "data:application/octet-stream;base64,"
                               "AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAAAAAAAAAAAAAAAAAAAAAAAA==";
    nlohmann::json gltf = {
        {"asset", {{"version", "2.0"}}},
        {"scene", 0},
        {"scenes", {{{"nodes", {0}}}}},
        {"nodes", {{{"mesh", 0}}}},
        {"meshes", {{{"primitives", {{{"attributes", {{"POSITION", 0}}}}}}}}},
        {"buffers", {{{"byteLength", 52}, {"uri", buffer}}}},
        {"bufferViews", {{{"buffer", 0}, {"byteOffset", 0}, {"byteLength", 36}},
                         {{"buffer", 0}, {"byteOffset", 36}, {"byteLength", 4}},
                         {{"buffer", 0}, {"byteOffset", 40}, {"byteLength", 12}}}},
        {"accessors", {{{"bufferView", 0}, {"componentType", 5126}, {"count", 3}, {"type", "VEC3"},
                        {"min", {0, 0, 0}}, {"max", {1, 1, 0}}},
                       {{"bufferView", 1}, {"componentType", 5126}, {"count", 1}, {"type", "SCALAR"},
                        {"min", {0}}, {"max", {0}}},
                       {{"bufferView", 2}, {"componentType", 5126}, {"count", 1}, {"type", "VEC3"}}}},
        {"animations", nlohmann::json::array()}};
    for (const std::string &name : names)
        gltf["animations"].push_back({{"name", name},
                                      {"samplers", {{{"input", 1}, {"output", 2}}}},
                                      {"channels", {{{"sampler", 0}, {"target", {{"node", 0}, {"path", "translation"}}}}}}});
    return dir.WriteText("clips.gltf", gltf.dump());
}

// Names that would break the table's lines are mended, long ones cut; a table larger than
// a comment holds is refused.
TEST(ImportClips, ClipNamesAreKeptToWhatTheTableHolds) {
    TempDir source;
    const std::string longName(300, 'n');
    Imported imported(WriteNamedClips(source, {"two\nlines", "back\r\n", longName, " "}));
    EXPECT_EQ(CommentOf(imported.path), "solidar clips 1\nanimspeed 1\nclip 0 0 two lines\nclip 1 1 back  \nclip 2 2 " +
                                            longName.substr(0, 255) + "\nclip 3 3 animation 3\n");

    std::vector<std::string> many;
    for (int i = 0; i < 3000; ++i) many.push_back("a clip with a long enough name " + std::to_string(i));
    TempDir out;
    ToolRun run = RunSolidar("import '" + WriteNamedClips(source, many) + "' -o '" + out.File("m.ms3d") + "'");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("the names of 3000 clips take "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(" bytes: an MS3D comment holds at most 65536 (keep fewer with --clip)"), std::string::npos)
        << run.output;
    EXPECT_TRUE(FilesIn(out.path()).empty());
}

TEST(ImportClips, AnUnknownClipIsRefusedNamingTheClips) {
    TempDir out;
    ToolRun run = RunSolidar("import '" + Wuson + "' -o '" + out.File("w.ms3d") + "' --clip Swim");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("--clip \"Swim\": no clip of that name; the clips are \"Wuson_Run\", \"Wuson_Walk\", "
                              "\"Wuson_Bind\""),
              std::string::npos)
        << run.output;
    EXPECT_TRUE(FilesIn(out.path()).empty());
}

// Keyframes come 40 / AnimationSpeed times a second, so a clip lasts as long in the game as
// in the file; the speed chosen keeps every key of the file.
TEST(ImportClips, KeyframesFollowTheAnimationSpeed) {
    const struct {
        std::string file;
        int asked, speed;
        double seconds;  // of the first clip
        const char *reason;
    } cases[] = {
        {Wuson, 0, 1, 4640.0 / 4800, "the file keys its clips up to 30 times a second; 40 keyframes a second keep them"},
        {Wuson, 2, 2, 4640.0 / 4800, "as --animspeed says"},
        {Wuson, 7, 7, 4640.0 / 4800, "as --animspeed says"},
        {Models + "glTF2/simple_skin/simple_skin.gltf", 0, 4, 5.5,
         "the file keys its clips up to 2 times a second; 10 keyframes a second keep them"},
        {Mocap, 0, 1, 2751 / 120.0,  // 2751 frames at 120 a second
         "the file keys its clips up to 120 times a second; the engine shows at most 40 frames a second"},
    };
    for (const auto &c : cases) {
        si::ImportOptions options;
        options.animationSpeed = c.asked;
        Imported imported(c.file, options);
        EXPECT_EQ(imported.model.animationSpeed, c.speed) << c.file << " " << c.asked;
        EXPECT_EQ(imported.model.animationSpeedReason, c.reason) << c.file << " " << c.asked;
        EXPECT_FLOAT_EQ(imported.model.model.fps, 40.0f / c.speed);
        const si::Clip &clip = imported.model.clips[0];
        // the last keyframe is the one nearest to the end
        EXPECT_NEAR((clip.end - clip.start) * c.speed / 40.0, c.seconds, c.speed / 80.0) << c.file << " " << c.asked;
    }
}

// The mean position of the vertices bound to joint 0, the root, or when it holds none (a
// motion capture's hips), to the joints it carries.
solidar::Vector3 RootAt(solidar::G3DObject &object, const si::ImportedModel &model, int frame) {
    EXPECT_EQ(object.UpdatePose(4, float(frame)), 1);
    const auto &joints = model.model.joints;
    const auto &vertices = model.model.vertices;
    bool rootHolds = std::any_of(vertices.begin(), vertices.end(), [](const auto &v) { return v.boneIndex == 0; });
    auto carried = [&](int joint) {
        return joint == 0 || (!rootHolds && joint > 0 && joints[size_t(joint)].parentName == joints[0].name);
    };
    solidar::Vector3 sum{0, 0, 0};
    int count = 0;
    for (size_t v = 0; v < vertices.size(); ++v) {
        if (!carried(vertices[v].boneIndex)) continue;
        sum = {sum.x + object.posedVertices[v].x, sum.y + object.posedVertices[v].y, sum.z + object.posedVertices[v].z};
        ++count;
    }
    EXPECT_GT(count, 0);
    return {sum.x / count, sum.y / count, sum.z / count};
}

// A motion capture wanders about the room; in place it stays within a few pixels of its
// start, what the hips' turning moves the joints below them (at the fixed view of a 320x200
// screen a unit is 2/3 of a pixel), and its up and down motion is left as it was.
TEST(ImportClips, InPlaceKeepsTheRootOverItsStart) {
    double worst[2] = {0, 0}, rise[2] = {0, 0};
    for (int inPlace = 0; inPlace < 2; ++inPlace) {
        si::ImportOptions options;
        options.inPlace = inPlace == 1;
        options.animationSpeed = 4;
        Imported imported(Mocap, options);
        const si::Clip &clip = imported.model.clips.at(0);
        ASSERT_EQ(imported.object.LoadAnimation(4, clip.start, clip.end, imported.path.c_str()), 1) << solidar::errorMessage;
        solidar::Vector3 start = RootAt(imported.object, imported.model, 0);
        for (int frame = 0; frame <= clip.end - clip.start; frame += 5) {
            solidar::Vector3 at = RootAt(imported.object, imported.model, frame);
            worst[inPlace] = std::max(worst[inPlace], double(std::hypot(at.x - start.x, at.z - start.z)) * 2 / 3);
            rise[inPlace] = std::max(rise[inPlace], double(std::fabs(at.y - start.y)));
        }
    }
    EXPECT_GT(worst[0], 20) << "the capture walks about";
    EXPECT_LT(worst[1], 3);
    EXPECT_NEAR(rise[1], rise[0], 1e-3);
}

// The MovementSpeed of something that slides along is its root's travel in fixed-view
// pixels a game frame.
TEST(ImportClips, MovementSpeedIsTheRootsTravelInPixelsAGameFrame) {
    Imported imported(Nested);
    const si::Clip &clip = imported.model.clips.at(0);
    ASSERT_EQ(imported.object.LoadAnimation(4, clip.start, clip.end, imported.path.c_str()), 1) << solidar::errorMessage;
    solidar::Vector3 first = RootAt(imported.object, imported.model, 0);
    solidar::Vector3 last = RootAt(imported.object, imported.model, clip.end - clip.start);
    double pixels = std::hypot(last.x - first.x, last.z - first.z) * 2 / 3;
    double frames = (clip.end - clip.start) * imported.model.animationSpeed;
    EXPECT_NEAR(si::MovementSpeedOf(clip), pixels / frames, 1e-3 * pixels / frames);

    TempDir out;
    ToolRun run = RunSolidar("import '" + Nested + "' -o '" + out.File("n.ms3d") + "' --no-sheet --json");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NEAR(Json(run)["clips"][0]["movementSpeed"].get<double>(), si::MovementSpeedOf(clip), 1e-9);
}

// Hips 3 units up over two feet that take turns: one stands and slides back 2 units in a
// second while the other lifts 3 units and swings forward; with travel, the hips move
// forward 2 units a second, and the standing foot stays where it is.
std::string WriteWalker(const TempDir &dir, const std::string &name, bool travel) {
    namespace au = solidar_authoring;
    using model_fixtures::V;
    au::Ms3dModel model;
    model.groups = {{"walker", {}, -1}};
    auto part = [&](au::Vec3 low, au::Vec3 high, int joint) {
        size_t first = model.vertices.size();
        model_fixtures::AddBox(model, low, high);
        for (size_t v = first; v < model.vertices.size(); ++v) model.vertices[v].boneIndex = int8_t(joint);
    };
    part(V(-1, 2.5f, -0.5f), V(1, 3, 0.5f), 0);
    part(V(-1, 0, -0.2f), V(-0.6f, 0.2f, 0.2f), 1);
    part(V(0.6f, 0, -0.2f), V(1, 0.2f, 0.2f), 2);
    au::Ms3dJoint hips{"hips", "", V(0, 0, 0), V(0, 0, 0), {{0, V(0, 0, 0)}, {2, V(0, 0, 0)}}, {}};
    for (float t : {0.0f, 2.0f}) hips.translationKeys.push_back({t, V(0, 0, travel ? 2 * t : 0)});
    au::Ms3dJoint left{"left", "hips", V(0, 0, 0), V(0, 0, 0), {{0, V(0, 0, 0)}, {2, V(0, 0, 0)}}, {}};
    au::Ms3dJoint right = left;
    right.name = "right";
    // against the hips: stand from +1 to -1 in a second, swing back up and over in the next
    left.translationKeys = {{0, V(0, 0, 1)}, {1, V(0, 0, -1)}, {1.5f, V(0, 3, 0)}, {2, V(0, 0, 1)}};
    right.translationKeys = {{0, V(0, 0, -1)}, {0.5f, V(0, 3, 0)}, {1, V(0, 0, 1)}, {2, V(0, 0, -1)}};
    model.joints = {hips, left, right};
    return dir.Write(name + ".ms3d", au::WriteMs3d(model));
}

TEST(ImportClips, MovementSpeedIsHowFastTheFeetMoveOverTheGround) {
    TempDir source;
    for (bool travel : {false, true}) {
        Imported imported(WriteWalker(source, travel ? "travels" : "on-the-spot", travel));
        ASSERT_EQ(imported.model.clips.size(), 1u);
        const si::Clip &clip = imported.model.clips[0];
        double scale = imported.model.placement.scale;
        EXPECT_NEAR(clip.groundSpeed, 2 * scale, 0.05 * 2 * scale) << travel;
        EXPECT_NEAR(si::MovementSpeedOf(clip), clip.groundSpeed * 2 / 3 / 40, 1e-9);
        EXPECT_EQ(clip.rootTravels, travel);
    }
    // Drawn small, it walks slower than the slowest MovementSpeed: the Scale that fits is told.
    TempDir out;
    std::string walk = WriteWalker(source, "walk", false);
    ToolRun run = RunSolidar("import '" + walk + "' -o '" + out.File("w.ms3d") + "' --no-sheet --height 20");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find(", the slowest there is, is too fast for it: it moves over the ground "), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("; its feet keep their place at Scale 3.1 (with MovementLinkedToAnimation off)"),
              std::string::npos)
        << run.output;
}

TEST(ImportClips, TheWalkClipsMovementSpeedIsPrinted) {
    TempDir out;
    ToolRun run = RunSolidar("import '" + Wuson + "' -o '" + out.File("w.ms3d") + "' --no-sheet");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("AnimationSpeed 1: give the character this AnimationSpeed and the clips play at their own "
                              "speed (the file keys its clips up to 30 times a second; 40 keyframes a second keep them)"),
              std::string::npos)
        << run.output;
    // Wuson's hooves, where they stand, hardly move against its body
    EXPECT_NE(run.output.find("MovementSpeed: \"Wuson_Walk\" does not move over the ground, so its steps cannot be "
                              "measured; choose the MovementSpeed at which the feet do not slide in solidar preview"),
              std::string::npos)
        << run.output;
    ToolRun still = RunSolidar("import '" + Wuson + "' -o '" + out.File("b.ms3d") + "' --no-sheet --clip Wuson_Bind");
    EXPECT_EQ(still.output.find("MovementSpeed"), std::string::npos) << still.output;
}

// Clips of another file go onto the model only when its skeleton has the model's joints,
// by name, and moves no other.
TEST(ImportClips, AddedClipsNeedTheModelsSkeleton) {
    TempDir out;
    ToolRun added = RunSolidar("import '" + Wuson + "' -o '" + out.File("w.ms3d") + "' --no-sheet --json --add '" +
                               Wuson + "'");
    ASSERT_EQ(added.status, 0) << added.output;
    nlohmann::json clips = Json(added)["clips"];
    ASSERT_EQ(clips.size(), 6u);
    EXPECT_EQ(clips[4]["name"], "Wuson_Walk 2");
    // the added walk poses as the model's own
    si::ImportOptions options;
    options.add = {Wuson};
    Imported imported(Wuson, options);
    const si::Clip &walk = imported.model.clips[1], &again = imported.model.clips[4];
    ASSERT_EQ(walk.end - walk.start, again.end - again.start);
    solidar::G3DObject &object = imported.object;
    ASSERT_EQ(object.LoadAnimation(4, walk.start, walk.end, imported.path.c_str()), 1);
    ASSERT_EQ(object.LoadAnimation(5, again.start, again.end, imported.path.c_str()), 1);
    for (int frame : {0, 50, walk.end - walk.start}) {
        ASSERT_EQ(object.UpdatePose(4, float(frame)), 1);
        std::vector<solidar::Vector3> own(object.posedVertices.get(), object.posedVertices.get() + object.vertexCount);
        ASSERT_EQ(object.UpdatePose(5, float(frame)), 1);
        for (int v = 0; v < object.vertexCount; ++v) ASSERT_FLOAT_EQ(object.posedVertices[v].x, own[v].x) << frame;
    }

    ToolRun other = RunSolidar("import '" + Wuson + "' -o '" + out.File("x.ms3d") + "' --add '" + Mocap + "'");
    EXPECT_EQ(other.status, 1);
    EXPECT_NE(other.output.find(Mocap + ": its skeleton does not match the model's (joints are matched by name): the "
                                "model's joints \"Root\", \"Spine_Back01\", "),
              std::string::npos)
        << other.output;
    EXPECT_NE(other.output.find("it moves \"Hips\", "), std::string::npos) << other.output;
    ToolRun still = RunSolidar("import '" + Wuson + "' -o '" + out.File("y.ms3d") + "' --add '" + Models +
                               "OBJ/box.obj'");
    EXPECT_EQ(still.status, 1);
    EXPECT_NE(still.output.find("box.obj: --add takes a file with clips, and it has none"), std::string::npos)
        << still.output;
    ToolRun missing = RunSolidar("import '" + Wuson + "' -o '" + out.File("z.ms3d") + "' --add '" + out.File("none.fbx") +
                                 "'");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.output.find("solidar: " + Wuson + ": " + out.File("none.fbx") + ": "), std::string::npos)
        << missing.output;
    EXPECT_EQ(FilesIn(out.path()), (std::vector<std::string>{"w-colour-808080.png", "w.ms3d"}));
}

}  // namespace
