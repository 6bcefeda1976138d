// Memory that runs out inside a script call: the readers report it and leave the object
// as it was, and the script layer ends the game with a message rather than letting
// std::bad_alloc escape through the engine.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "model/g3d_object.h"
#include "support/allocation_failure.h"
#include "script/settings_functions.h"
#include "support/plugin_harness.h"
#include "support/model_fixtures.h"

using namespace solidar;
using namespace model_fixtures;
namespace au = solidar_authoring;

namespace {

// A textured, jointed MS3D model with keys, an EMD model with its skeleton, both in dir.
struct Files {
    TempDir dir;
    std::string ms3d, emd, esq;
    Files() {
        InitAllegroForTextures();
        EXPECT_TRUE(WriteTexture(dir.File("skin.png"), 8, 8));
        au::Ms3dModel model = SquareMs3d();
        model.materials = {{"m", "skin.png"}};
        model.groups[0].materialIndex = 0;
        au::Ms3dJoint root, arm;
        root.name = "root";
        arm.name = "arm";
        arm.parentName = "root";
        arm.rotationKeys = {{0.0f, V(0, 0, 0)}, {1.0f, V(0, 1, 0)}};
        model.joints = {root, arm};
        model.vertices[1].boneIndex = 1;
        ms3d = dir.Write("hero.ms3d", au::WriteMs3d(model));
        au::EmdModel emdModel;
        emdModel.textures = {"skin.png"};
        emdModel.vertices = {{V(0, 0, 0), 0}, {V(1, 0, 0), 1}, {V(1, 1, 0), 1}};
        emd = dir.Write("hero.emd", au::WriteEmd(emdModel));
        au::EsqSequence sequence;
        sequence.joints = {au::EsqJoint{}, au::EsqJoint{}};
        sequence.joints[1].parent = 0;
        esq = dir.Write("hero.esq", au::WriteEsq(sequence));
    }
};

// Runs load with the k-th allocation failing for k = 0, 1, 2, ... until it succeeds;
// every failing run must report message and leave the object as check finds it.
void FailEveryAllocationInTurn(const std::function<int(G3DObject &)> &prepare,
                               const std::function<int(G3DObject &)> &load, const std::string &message,
                               const std::function<void(const G3DObject &)> &check) {
    for (long k = 0;; ++k) {
        G3DObject object;
        ASSERT_EQ(prepare(object), 1);
        failingAllocation = k;
        const int result = load(object);
        failingAllocation = -1;
        if (result == 1) {
            EXPECT_GT(k, 0) << "the load allocates nothing?";
            return;
        }
        EXPECT_EQ(std::string(errorMessage), message) << "allocation " << k;
        check(object);
        ASSERT_LT(k, 100000);
    }
}

TEST(AllocationFailure, ModelLoadsReportItAndKeepTheModelHeldBefore) {
    Files files;
    auto holdsEmd = [&](G3DObject &o) { return o.LoadModel(files.emd.c_str()); };
    auto holdsMs3d = [&](G3DObject &o) { return o.LoadModel(files.ms3d.c_str()); };
    FailEveryAllocationInTurn(
        holdsEmd, [&](G3DObject &o) { return o.LoadModel(files.ms3d.c_str()); },
        "G3DObject::LoadModel - Not enough memory: " + files.ms3d, [](const G3DObject &o) {
            EXPECT_EQ(o.modelKind, EmdModel);
            EXPECT_EQ(o.vertexCount, 3);
            EXPECT_EQ(o.jointCount, 2);
        });
    FailEveryAllocationInTurn(
        holdsMs3d, [&](G3DObject &o) { return o.LoadModel(files.emd.c_str()); },
        "G3DObject::LoadModel - Not enough memory: " + files.emd, [](const G3DObject &o) {
            EXPECT_EQ(o.modelKind, Ms3dModel);
            EXPECT_EQ(o.vertexCount, 4);
            EXPECT_NE(o.textures[0], nullptr);
        });
}

TEST(AllocationFailure, AnimationLoadsReportItAndKeepTheSlot) {
    Files files;
    auto withSlot = [](const std::string &model, const std::string &animation) {
        return [model, animation](G3DObject &o) {
            return o.LoadModel(model.c_str()) && o.LoadAnimation(3, 0, 0, animation.c_str());
        };
    };
    auto slotKept = [](const G3DObject &o) { EXPECT_EQ(o.animations[3].frameCount, 1); };
    FailEveryAllocationInTurn(
        withSlot(files.ms3d, files.ms3d), [&](G3DObject &o) { return o.LoadAnimation(3, 0, 30, files.ms3d.c_str()); },
        "G3DObject::LoadAnimation - Not enough memory: " + files.ms3d, slotKept);
    FailEveryAllocationInTurn(
        withSlot(files.emd, files.esq), [&](G3DObject &o) { return o.LoadAnimation(3, 0, 30, files.esq.c_str()); },
        "G3DObject::LoadAnimation - Not enough memory: " + files.esq, slotKept);
}

// Through the script functions: a character's object holding the model at path, then a
// long extra animation whose allocations of failingSize bytes fail.
void LoadLongAnimation(const std::string &path, size_t failing) {
    PluginHarness plugin{Screen{}, standin::DefaultEngineVersion, PluginHarness::InProcess};
    plugin.engine.EnterRoom(1);
    const int hero = plugin.engine.AddCharacter(standin::DefaultCharacter());
    const intptr_t obj = plugin.Call("Solidar::Create^1", hero);
    plugin.Call("Solidar::LoadModel^1", obj, path.c_str());
    failingSize = failing;
    plugin.Call("Solidar::LoadExtraAnimation^4", obj, 0, 0, 100000, path.c_str());
}

void RebuildCameraWithoutMemory() {
    PluginHarness plugin{Screen{}, standin::DefaultEngineVersion, PluginHarness::InProcess};
    plugin.engine.EnterRoom(1);
    failingAllocation = 0;
    RebuildCamera();
}

TEST(AllocationFailureDeathTest, AScriptLoadEndsTheGameWithTheMessage) {
    Files files;
    // The key arrays of the animation are what fails.
    EXPECT_EXIT(LoadLongAnimation(files.ms3d, 100001 * sizeof(AnimationKey)),
                testing::ExitedWithCode(standin::GameEndedExitCode),
                "^G3DObject::LoadAnimation - Not enough memory: .*hero\\.ms3d\n$");
}

TEST(AllocationFailureDeathTest, FrameSoundsAndTheCameraEndTheGameWithTheMessage) {
    Files files;
    // The sound table, not the keys.
    EXPECT_EXIT(LoadLongAnimation(files.ms3d, 100001 * sizeof(int32_t)),
                testing::ExitedWithCode(standin::GameEndedExitCode), "^Solidar - Not enough memory\\.\n$");
    EXPECT_EXIT(RebuildCameraWithoutMemory(), testing::ExitedWithCode(standin::GameEndedExitCode), "^Solidar - Not enough memory\\.\n$");
}

}  // namespace
