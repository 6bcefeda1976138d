// The memory models may take: textures shared through one cache, and the budgets of one
// model and of the whole game, checked before a load makes its large arrays.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "model/g3d_object.h"
#include "model/memory_budget.h"
#include "model/texture_cache.h"
#include "support/model_fixtures.h"
#include "support/plugin_harness.h"

using namespace solidar;
using namespace model_fixtures;
namespace au = solidar_authoring;

namespace {

using standin::GameEndedExitCode;

// Passed as the instance in the SolidarPlugin property calls below, which act on settings of the
// whole plugin and need no object behind it.
constexpr intptr_t kInstance = 0;

// The unit square with one textured group per material, material m naming textures[m].
au::Ms3dModel TexturedSquare(const std::vector<std::string> &textures) {
    au::Ms3dModel model = SquareMs3d();
    // The square's own group is dropped, so that groups and materials run in step and group m uses
    // material m.
    model.groups.clear();
    for (size_t m = 0; m < textures.size(); ++m) {
        model.materials.push_back(au::Ms3dMaterial{"m" + std::to_string(m), textures[m]});
        // The square has two triangles, so m % 2 gives each group one that exists. A group names
        // its material in a signed byte: 127 is the highest, and 128 would wrap to -128, which the
        // loader refuses as damage. Groups from 128 on therefore get -1, no material, and a model
        // of 129 materials is wrong in its material count alone.
        model.groups.push_back(au::Ms3dGroup{"g", {uint16_t(m % 2)}, int8_t(m < 128 ? m : -1)});
    }
    return model;
}

// The square bound to the first of jointCount joints, each with two keys a kind.
au::Ms3dModel JointedSquare(int jointCount) {
    au::Ms3dModel model = SquareMs3d();
    for (au::Ms3dVertex &vertex : model.vertices) vertex.boneIndex = 0;
    for (int j = 0; j < jointCount; ++j) {
        au::Ms3dJoint joint;
        joint.name = "j" + std::to_string(j);
        // Every later joint hangs from j0, which stands before it in the list; a parent listed
        // after its child would not be linked.
        if (j > 0) joint.parentName = "j0";
        joint.rotationKeys = {{0, V(0, 0, 0)}, {1, V(0, 1, 0)}};
        joint.translationKeys = {{0, V(0, 0, 0)}, {1, V(1, 0, 0)}};
        model.joints.push_back(joint);
    }
    return model;
}

// Checks errorMessage against a budget refusal of operation naming the budget, any size
// and the path.
void ExpectRefusal(const std::string &operation, const std::string &budget, const std::string &path) {
    // The size needed stands between the budget's name and the path. A caller that wants it
    // checked too passes a longer budget text, up to "would take 4.7"; what follows that text is
    // left free until " MB: ".
    const std::string message = errorMessage;
    const std::string start = operation + " - Over the " + budget;
    EXPECT_EQ(message.substr(0, start.size()), start) << message;
    EXPECT_NE(message.find(" MB: " + path), std::string::npos) << message;
}

class MemoryBudgetTest : public ::testing::Test {
protected:
    TempDir dir;

    void SetUp() override { InitAllegroForTextures(); }

    std::string Texture(const std::string &name, int side) {
        std::filesystem::create_directories(std::filesystem::path(dir.File(name)).parent_path());
        // An ASSERT_ returns without a value, so a function that returns a string can only use
        // EXPECT_. After a failed write the path is still returned, and the test goes on with the
        // failure recorded.
        EXPECT_TRUE(WriteTexture(dir.File(name), side, side));
        return dir.File(name);
    }
    std::string Model(const std::string &name, const au::Ms3dModel &model) {
        return dir.Write(name, au::WriteMs3d(model));
    }
};

TEST_F(MemoryBudgetTest, OneCopyOfATextureHoweverManyMaterialsAndModelsNameIt) {
    Texture("skin.png", 64);
    Texture("other.png", 64);
    // Names 0, 1 and 2 are three spellings of one file, which the cache must see as the same
    // texture; only name 3 is another picture. The 64 materials therefore need two bitmaps.
    std::vector<std::string> names(64, "skin.png");
    names[1] = ".\\skin.png";
    names[2] = "sub/../skin.png";
    // The system looks up "sub" before it steps back out of it, so the folder must exist for the
    // third spelling to open.
    std::filesystem::create_directories(dir.File("sub"));
    names[3] = "other.png";
    const std::string path = Model("many.ms3d", TexturedSquare(names));
    // Held by pointer so that each model can be destroyed at a chosen point and the cache measured
    // in between.
    auto first = std::make_unique<G3DObject>(), second = std::make_unique<G3DObject>();
    ASSERT_EQ(first->LoadModel(path.c_str()), 1) << errorMessage;
    ASSERT_EQ(second->LoadModel(path.c_str()), 1) << errorMessage;
    ASSERT_NE(first->textures[0], nullptr);
    for (int m = 0; m < 64; ++m) {
        EXPECT_EQ(first->textures[m], m == 3 ? first->textures[3] : first->textures[0]) << m;
        EXPECT_EQ(second->textures[m], first->textures[m]) << m;
    }
    EXPECT_NE(first->textures[3], first->textures[0]);
    // Two pictures of 64 x 64 pixels at 4 bytes are 32768 bytes. Both the cache and a single model
    // must count a shared bitmap once: counted by material, the model would reach 64 x 16384
    // bytes.
    EXPECT_EQ(CachedTextureBytes(), 2 * 64 * 64 * 4);
    EXPECT_EQ(ModelTextureBytes(*first), 2 * 64 * 64 * 4);
    first.reset();
    EXPECT_EQ(CachedTextureBytes(), 2 * 64 * 64 * 4) << "the second model still uses them";
    second.reset();
    EXPECT_EQ(CachedTextureBytes(), 0);
    // Beyond the textures, the bytes counted for the models themselves must return to zero, or the
    // game's budget would shrink with each model loaded and dropped.
    EXPECT_EQ(modelBytesHeld, 0);
}

TEST_F(MemoryBudgetTest, AChangedFileIsAnotherTexture) {
    const std::string texture = Texture("skin.png", 64);
    const std::string path = Model("square.ms3d", TexturedSquare({"skin.png"}));
    G3DObject first, second;
    ASSERT_EQ(first.LoadModel(path.c_str()), 1);
    // Same path, new contents. A cache that went by the path alone would hand the second model the
    // old 64-pixel bitmap; the first model must keep that one, since it may still be drawing with
    // it.
    Texture("skin.png", 32);
    ASSERT_EQ(second.LoadModel(path.c_str()), 1);
    EXPECT_NE(second.textures[0], first.textures[0]);
    EXPECT_EQ(second.textures[0]->w, 32);
    EXPECT_EQ(first.textures[0]->w, 64);
}

TEST_F(MemoryBudgetTest, AModelOverABudgetIsRefusedAndTheOneBeforeStays) {
    Texture("a.png", 1024);
    Texture("b.png", 1024);
    const std::string square = Model("square.ms3d", SquareMs3d());
    const std::string withA = Model("a.ms3d", TexturedSquare({"a.png"}));
    const std::string withB = Model("b.ms3d", TexturedSquare({"b.png", "a.png"}));
    // Each picture has 1024 x 1024 pixels at 4 bytes, 4 MB, and the mesh adds a little: a.ms3d
    // needs just over 4 MB and b.ms3d, with both pictures, just over 8. With a.ms3d held by the
    // other object, b.ms3d adds only b.png, so the game's total is about 8 MB and not 12: over 6,
    // within 9.
    const struct {
        int32_t modelMegabytes, memoryMegabytes;
        const std::string *heldByOther;  // loaded into another object first; null = none
        const std::string *path;
        const char *refusedBy;  // null = loads
    } cases[] = {
        {3, 256, nullptr, &withA, "model budget of 3 MB (SolidarPlugin.ModelBudget): the model would take 4.1"},
        {5, 256, nullptr, &withA, nullptr},
        {5, 256, nullptr, &withB, "model budget of 5 MB"},
        {16, 6, &withA, &withB, "memory budget of 6 MB (SolidarPlugin.MemoryBudget): the game's models would take 8.1"},
        {16, 6, &withA, &withA, nullptr},  // the texture held already costs nothing more
        {16, 9, &withA, &withB, nullptr},
    };
    for (const auto &c : cases) {
        memoryBudget.modelMegabytes = c.modelMegabytes;
        memoryBudget.memoryMegabytes = c.memoryMegabytes;
        // Declared inside the loop, so both are destroyed before the next case, also on continue,
        // and no case pays for the textures of the one before.
        G3DObject other, object;
        if (c.heldByOther) {
            ASSERT_EQ(other.LoadModel(c.heldByOther->c_str()), 1) << errorMessage;
        }
        ASSERT_EQ(object.LoadModel(square.c_str()), 1);
        // Taken after the square is in place: a refused load must give back whatever it counted
        // while it was checking.
        const int64_t held = BytesHeld();
        const std::string what = *c.path + " " + std::to_string(c.modelMegabytes);
        if (!c.refusedBy) {
            EXPECT_EQ(object.LoadModel(c.path->c_str()), 1) << what << ": " << errorMessage;
            // Both paths are pointers into the test, so comparing addresses tells which model was
            // loaded: b.ms3d has two materials, a.ms3d one.
            EXPECT_EQ(object.materialCount, 1 + (c.path == &withB)) << what;
            continue;
        }
        EXPECT_EQ(object.LoadModel(c.path->c_str()), 0) << what;
        const std::string message = errorMessage;
        // rfind with position 0 can match only at the start, so this is a prefix test; the next
        // check takes the last characters, 5 for " MB: " and the path's own length, as the ending.
        EXPECT_EQ(message.rfind(std::string("G3DObject::LoadModel - Over the ") + c.refusedBy, 0), 0u) << message;
        EXPECT_EQ(message.substr(message.size() - c.path->size() - 5), " MB: " + *c.path) << message;
        // The material count is what tells the square, which has none, from the refused model: all
        // of these models have four vertices.
        EXPECT_EQ(object.materialCount, 0) << what << ": the square stays";
        EXPECT_EQ(object.vertexCount, 4) << what;
        EXPECT_EQ(BytesHeld(), held) << what << ": nothing taken";
    }
}

TEST_F(MemoryBudgetTest, EveryAnimationSlotOfAModelCountsTogether) {
    // 1200 frames of 64 joints take 2.35 MB a slot: one fits 4 MB, two do not.
    const std::string path = Model("jointed.ms3d", JointedSquare(64));
    memoryBudget.modelMegabytes = 4;
    G3DObject object;
    ASSERT_EQ(object.LoadModel(path.c_str()), 1);
    ASSERT_EQ(object.LoadAnimation(4, 0, 1199, path.c_str()), 1) << errorMessage;
    // Counted on top of the slot it replaces, this load would need 4.7 MB and be refused; the old
    // contents must be taken off the sum first.
    EXPECT_EQ(object.LoadAnimation(4, 0, 1199, path.c_str()), 1) << "a slot loaded again replaces itself";
    EXPECT_EQ(object.LoadAnimation(5, 0, 1199, path.c_str()), 0);
    ExpectRefusal("G3DObject::LoadAnimation", "model budget of 4 MB (SolidarPlugin.ModelBudget): the model would take 4.7", path);
    EXPECT_EQ(object.animations[5].frameCount, 0);
    EXPECT_EQ(object.animations[4].frameCount, 1200) << "the slot loaded before stays";
    // 600 frames take about 1.2 MB, which with slot 4 makes 3.5 of the 4 MB. Once slot 4 is
    // deleted, slot 6 fits in the same way.
    EXPECT_EQ(object.LoadAnimation(5, 0, 599, path.c_str()), 1) << "half as long fits";
    ASSERT_EQ(object.DeleteAnimation(4), 1);
    EXPECT_EQ(object.LoadAnimation(6, 0, 1199, path.c_str()), 1) << "a deleted slot's memory is free again";

    // The game's budget counts every model's slots.
    memoryBudget.modelMegabytes = 128;
    // The first object still holds slots 5 and 6, about 3.5 MB. Another 2.35 MB brings the game to
    // nearly 5.9, over 5, while the model budget of 128 MB is far from reached.
    memoryBudget.memoryMegabytes = 5;
    G3DObject other;
    ASSERT_EQ(other.LoadModel(path.c_str()), 1);
    EXPECT_EQ(other.LoadAnimation(0, 0, 1199, path.c_str()), 0);
    ExpectRefusal("G3DObject::LoadAnimation", "memory budget of 5 MB", path);
}

TEST_F(MemoryBudgetTest, AFileLargerThanTheBudgetIsNotRead) {
    memoryBudget.modelMegabytes = 1;
    const std::string square = Model("square.ms3d", SquareMs3d());
    std::vector<uint8_t> big = au::WriteMs3d(SquareMs3d());
    // The zeros would be read as comments of sub-version 0, which is damage. The message thus
    // shows which check came first: a budget refusal means that the contents were not parsed.
    big.resize(big.size() + 2 * Megabyte);  // zeros after the joints: a damaged comments section
    const std::string path = dir.Write("big.ms3d", big);
    G3DObject object;
    EXPECT_EQ(object.LoadModel(path.c_str()), 0);
    ExpectRefusal("G3DObject::LoadModel", "model budget of 1 MB", path);
    ASSERT_EQ(object.LoadModel(square.c_str()), 1);
    // One frame of a model without joints needs next to nothing, so only the size of the file can
    // cause this refusal.
    EXPECT_EQ(object.LoadAnimation(0, 0, 0, path.c_str()), 0);
    ExpectRefusal("G3DObject::LoadAnimation", "model budget of 1 MB", path);
    // Within a larger budget the file is read, and only then found damaged.
    memoryBudget.modelMegabytes = 4;
    EXPECT_EQ(object.LoadModel(path.c_str()), 0);
    EXPECT_EQ(errorMessage, "G3DObject::LoadMS3D - Damaged file: " + path);
}

TEST_F(MemoryBudgetTest, MaterialsPastTheLastAGroupCanNameAreRefused) {
    // A signed byte reaches material 127, so 128 materials are the most that groups can name. The
    // texture names are empty, so no picture is looked for and no budget comes into play.
    for (int count : {128, 129, 1000}) {
        const std::string path = Model("materials.ms3d", TexturedSquare(std::vector<std::string>(count, "")));
        G3DObject object;
        const int loaded = object.LoadModel(path.c_str());
        EXPECT_EQ(loaded, count <= 128) << count;
        if (count > 128) {
            EXPECT_EQ(std::string(errorMessage), "G3DObject::LoadMS3D - Too many materials (" + std::to_string(count) +
                                                     ", at most 128): " + path);
        }
    }
}

// Through the script: the setting raises the budget; a refusal ends the game naming it.
TEST_F(MemoryBudgetTest, ScriptsSetTheBudgetsAndARefusalEndsTheGame) {
    Texture("a.png", 1024);
    const std::string path = Model("a.ms3d", TexturedSquare({"a.png"}));
    PluginHarness game;
    game.engine.EnterRoom(1);
    const intptr_t obj = game.Call("Solidar::Create^1", game.engine.AddCharacter(standin::DefaultCharacter()));
    EXPECT_EQ(game.CallInt("SolidarPlugin::set_ModelBudget", kInstance, 3), 3);
    // EXPECT_EXIT runs its statement in a child process. The game ends there, while this process
    // keeps obj and its plugin as they were and can try the same load again under a larger budget.
    EXPECT_EXIT(game.Call("Solidar::LoadModel^1", obj, path.c_str()), ::testing::ExitedWithCode(GameEndedExitCode),
                "^G3DObject::LoadModel - Over the model budget of 3 MB \\(SolidarPlugin.ModelBudget\\): the model "
                "would take 4.1 MB: .*a.ms3d\n$");
    EXPECT_EQ(game.CallInt("SolidarPlugin::set_ModelBudget", kInstance, 5), 5);
    EXPECT_EQ(game.CallInt("Solidar::LoadModel^1", obj, path.c_str()), 1);
    // Lowering a budget below what is held, here 2 MB against some 4, is accepted and unloads
    // nothing; it is the next load that is refused. That load would share a.png and add little
    // more than a mesh, but the game's total is already over.
    EXPECT_EQ(game.CallInt("SolidarPlugin::set_MemoryBudget", kInstance, 2), 2);
    EXPECT_EQ(game.CallInt("SolidarPlugin::get_MemoryBudget", kInstance), 2) << "what is loaded stays";
    EXPECT_EXIT(game.Call("Solidar::LoadModel^1", game.Call("Solidar::Create^1",
                                                            game.engine.AddCharacter(standin::DefaultCharacter())),
                          path.c_str()),
                ::testing::ExitedWithCode(GameEndedExitCode), "^G3DObject::LoadModel - Over the memory budget of 2 MB");
}

}  // namespace
