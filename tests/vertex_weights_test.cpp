/*
 * Checks how the joints and weights of a vertex decide what moves it: one joint, a blend of
 * several, or none, with contradictory data refused as damaged. BindVertex is first asked
 * directly, from a table of cases. The same rules are then tested through whole files, built in
 * memory, written to a temporary folder and loaded into a G3DObject. Damaged files must fail to
 * load and leave the model loaded before them in place. Files whose extras name one joint a vertex
 * must pose exactly like a file without extras, which takes LoadModel, LoadAnimation and
 * UpdatePose in that order.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "model/g3d_object.h"
#include "model/vertex_weights.h"
#include "support/model_fixtures.h"

using namespace solidar;
using namespace model_fixtures;
namespace au = solidar_authoring;

namespace {

// This file has to be installed: the damage test stops if it does not load, and relies on its 1190
// vertices, none of them weighted.
const char *const Jeep = "/usr/share/assimp/models/MS3D/jeep1.ms3d";

TEST(VertexWeights, HowAVertexIsBound) {
    const struct {
        const char *name;
        // Out of range this joint is merely left out, as 9 is below; an entry of joints out of
        // range makes the vertex damaged.
        int32_t own;
        // -1 means no joint. With the 4 joints passed to BindVertex, 0 to 3 are valid, while 4 and
        // -2 are damage.
        int8_t joints[3];
        // Percentages for the own joint, joints[0] and joints[1]; joints[2] gets what is left of
        // 100, so 10, 20, 30 leaves it 40. Three zeros mean no weights at all, and the own joint
        // decides alone.
        uint8_t weights[3];
        // When no joint receives any weight, the vertex is Unbound if it names no joint, but
        // Damaged if it names one: own joint 0 and joints[0] = 1 with weights 0, 0, 40 puts
        // everything on -1.
        VertexBinding binding;
        int32_t joint;           // of a rigid vertex
        // Shares of the same joint are merged: joint 3 with 30 and 30 becomes 0.6. Places left
        // over repeat the first joint at weight 0, so they still hold a valid index.
        int32_t blendJoints[4];  // of a blended one
        // Rescaled to add up to 1 after weight on no joint is dropped: 20 and 60 remain of 100,
        // giving 20/80 = 0.25 and 60/80 = 0.75.
        float blendWeights[4];
    } cases[] = {
        {"no weights: its own joint", 2, {-1, -1, -1}, {0, 0, 0}, VertexBinding::Rigid, 2, {}, {}},
        {"no weights and no joint", -1, {1, 2, 3}, {0, 0, 0}, VertexBinding::Unbound, 0, {}, {}},
        {"its own joint wholly", 1, {-1, -1, -1}, {100, 0, 0}, VertexBinding::Rigid, 1, {}, {}},
        {"another joint wholly", 1, {3, -1, -1}, {0, 100, 0}, VertexBinding::Rigid, 3, {}, {}},
        {"the rest to the last joint", 1, {-1, -1, 2}, {0, 0, 1}, VertexBinding::Rigid, 2, {}, {}},
        {"half and half", 0, {1, -1, -1}, {50, 50, 0}, VertexBinding::Blended, 0, {0, 1, 0, 0}, {0.5f, 0.5f, 0, 0}},
        {"four joints", 0, {1, 2, 3}, {10, 20, 30}, VertexBinding::Blended, 0, {0, 1, 2, 3}, {0.1f, 0.2f, 0.3f, 0.4f}},
        {"a joint twice adds up", 3, {3, 1, -1}, {30, 30, 40}, VertexBinding::Blended, 0, {3, 1, 3, 3},
         {0.6f, 0.4f, 0, 0}},
        {"weight on no joint is left out", 0, {-1, 2, -1}, {20, 20, 60}, VertexBinding::Blended, 0, {0, 2, 0, 0},
         {0.25f, 0.75f, 0, 0}},
        {"an own joint that is no joint is left out", 9, {1, 2, -1}, {40, 30, 30}, VertexBinding::Blended, 0,
         {1, 2, 1, 1}, {0.5f, 0.5f, 0, 0}},
        {"all weight on no joint", -1, {-1, -1, -1}, {100, 0, 0}, VertexBinding::Unbound, 0, {}, {}},
        {"weights over 100", 0, {1, -1, -1}, {60, 41, 0}, VertexBinding::Damaged, 0, {}, {}},
        {"one weight over 100", 0, {-1, -1, -1}, {200, 0, 0}, VertexBinding::Damaged, 0, {}, {}},
        {"a joint past the last", 0, {4, -1, -1}, {50, 50, 0}, VertexBinding::Damaged, 0, {}, {}},
        {"a joint below -1", 0, {-2, -1, -1}, {100, 0, 0}, VertexBinding::Damaged, 0, {}, {}},
        {"joints named but given no weight", 0, {1, -1, -1}, {0, 0, 40}, VertexBinding::Damaged, 0, {}, {}},
    };
    for (const auto &c : cases) {
        // No case expects -7, so a rigid result passes only if BindVertex has set the joint. The
        // 42 below must survive, since the vertex number is the caller's to fill in.
        int32_t joint = -7;
        WeightedVertex blend{};
        blend.vertex = 42;
        ASSERT_EQ(BindVertex(c.own, c.joints, c.weights, 4, joint, blend), c.binding) << c.name;
        if (c.binding == VertexBinding::Rigid) {
            EXPECT_EQ(joint, c.joint) << c.name;
        }
        if (c.binding != VertexBinding::Blended) continue;
        EXPECT_EQ(blend.vertex, 42) << c.name;
        for (int k = 0; k < MaxVertexJoints; ++k) {
            EXPECT_EQ(blend.joints[k], c.blendJoints[k]) << c.name << " " << k;
            EXPECT_FLOAT_EQ(blend.weights[k], c.blendWeights[k]) << c.name << " " << k;
        }
    }
}

// The bar with its vertex extras, its first vertex given the joints and weights of a case.
std::vector<uint8_t> BarWith(const std::function<void(au::Ms3dModel &)> &edit) {
    // A new bar for each call, so that one case's damage does not reach the next.
    au::Ms3dModel model = BentBarMs3d(true);
    edit(model);
    return au::WriteMs3d(model);
}

TEST(VertexWeights, DamagedVertexExtrasAreRefusedAndChangeNothing) {
    InitAllegroForTextures();
    auto weights = [](int8_t joint, uint8_t own, uint8_t first, uint8_t second) {
        // Captured by value, because the parameters are gone by the time BarWith runs the edit.
        return [=](au::Ms3dModel &m) {
            m.vertices[0].joints[0] = joint;
            m.vertices[0].weights[0] = own;
            m.vertices[0].weights[1] = first;
            m.vertices[0].weights[2] = second;
        };
    };
    const struct {
        const char *name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"sub-version 0", BarWith([](au::Ms3dModel &m) { m.vertexExtrasVersion = 0; })},
        {"sub-version 4", BarWith([](au::Ms3dModel &m) { m.vertexExtrasVersion = 4; })},
        {"weights over 100", BarWith(weights(1, 90, 20, 0))},
        {"a joint past the skeleton", BarWith(weights(2, 50, 50, 0))},
        {"a joint below -1", BarWith(weights(-5, 50, 50, 0))},
        {"joints given no weight", BarWith([](au::Ms3dModel &m) {
             // The whole 100 percent falls on joints[1], which is -1, while the own joint 0 is
             // named: damaged, not unbound.
             m.vertices[0].boneIndex = 0;
             m.vertices[0].joints[2] = -1;
             m.vertices[0].weights[1] = 0;
             m.vertices[0].weights[2] = 100;
             m.vertices[0].joints[1] = -1;
             m.vertices[0].joints[0] = -1;
         })},
    };
    TempDir dir;
    G3DObject object;
    // A good model comes first, so that each refused load has something it could wrongly change.
    ASSERT_EQ(object.LoadModel(Jeep), 1);
    auto refused = [&](const std::string &label, const std::vector<uint8_t> &bytes) {
        std::string path = dir.Write("damaged.ms3d", bytes);
        EXPECT_EQ(object.LoadModel(path.c_str()), 0) << label;
        EXPECT_EQ(std::string(errorMessage), "G3DObject::LoadMS3D - Damaged file: " + path) << label;
        EXPECT_EQ(object.vertexCount, 1190) << label;
        EXPECT_EQ(object.weightedVertexCount, 0) << label;
    };
    for (const auto &c : cases) refused(c.name, c.bytes);
    // Cut anywhere in the vertex extras, which begin right after the comments.
    au::Ms3dModel bar = BentBarMs3d(true);
    // Without its sections the bar ends before the comments, so this size plus that of the
    // comments is where the extras begin in the whole file.
    bar.sections = false;
    const size_t start = au::WriteMs3d(bar).size() + au::WriteMs3dComments(bar).size();
    const std::vector<uint8_t> whole = au::WriteMs3d(BentBarMs3d(true));
    // Cuts leave 1 to 163 bytes of the extras. A cut at start itself is not tried, as it leaves no
    // part of them.
    for (size_t size = start + 1; size < start + 4 + 16 * 10; ++size)
        refused("cut after " + std::to_string(size - start) + " bytes of the extras",
                std::vector<uint8_t>(whole.begin(), whole.begin() + size));
}

// Stricter than comparing floats: 0.0 and -0.0 count as different.
bool SameBits(const Vector3 *a, const Vector3 *b, int count) { return std::memcmp(a, b, count * sizeof *a) == 0; }

// Vertex extras that bind each vertex to one joint, in any sub-version and whichever place
// names the joint, pose to the very bits of the same file without them.
TEST(VertexWeights, ExtrasOfOneJointAVertexPoseAsAFileWithoutThem) {
    const struct {
        const char *name;
        int32_t version;
        std::function<void(au::Ms3dVertex &)> edit;
    } cases[] = {
        {"no further joints, sub-version 1", 1, [](au::Ms3dVertex &) {}},
        {"no further joints, sub-version 3", 3, [](au::Ms3dVertex &) {}},
        {"own joint at 100", 2, [](au::Ms3dVertex &v) { v.weights[0] = 100; }},
        {"the joint again in the last place", 2, [](au::Ms3dVertex &v) {
             // The own joint keeps 30 percent and the remaining 70 goes to the same joint again;
             // added up, it is still one joint.
             v.joints[2] = v.boneIndex;
             v.weights[0] = 30;
         }},
        {"the joint in the first place, own joint none", 2, [](au::Ms3dVertex &v) {
             // The joint has to be copied before boneIndex is cleared.
             v.joints[0] = v.boneIndex;
             v.boneIndex = -1;
             v.weights[1] = 100;
         }},
    };
    TempDir dir;
    au::Ms3dModel plain = BentBarMs3d(false);
    G3DObject expected;
    const std::string plainPath = dir.Write("plain.ms3d", au::WriteMs3d(plain));
    ASSERT_EQ(expected.LoadModel(plainPath.c_str()), 1);
    ASSERT_EQ(expected.LoadAnimation(0, 0, 1, plainPath.c_str()), 1);
    ASSERT_EQ(expected.UpdatePose(0, 0.7f), 1);
    for (const auto &c : cases) {
        au::Ms3dModel model = plain;
        model.sections = true;
        model.vertexExtrasVersion = c.version;
        for (au::Ms3dVertex &v : model.vertices) c.edit(v);
        std::string path = dir.Write("extras.ms3d", au::WriteMs3d(model));
        G3DObject object;
        ASSERT_EQ(object.LoadModel(path.c_str()), 1) << c.name << ": " << errorMessage;
        ASSERT_EQ(object.LoadAnimation(0, 0, 1, path.c_str()), 1) << c.name;
        // Shows that no vertex took the blended way, which equal poses alone would not prove.
        EXPECT_EQ(object.weightedVertexCount, 0) << c.name;
        ASSERT_EQ(object.UpdatePose(0, 0.7f), 1) << c.name;
        EXPECT_TRUE(SameBits(object.posedVertices.get(), expected.posedVertices.get(), object.vertexCount)) << c.name;
        EXPECT_TRUE(SameBits(object.posedNormals.get(), expected.posedNormals.get(), object.vertexCount)) << c.name;
    }
}

}  // namespace
