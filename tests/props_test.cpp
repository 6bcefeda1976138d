// Props: models held on the named joints of a Solidar object's model.
#include <allegro.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "camera/projection.h"
#include "host/prop_placement.h"
#include "render/render_pipeline.h"
#include "state/global_settings.h"
#include "state/prop_models.h"
#include "state/screen.h"
#include "state/solidar_table.h"
#include "support/model_fixtures.h"
#include "support/plugin_harness.h"

using namespace model_fixtures;

namespace {

constexpr intptr_t kInstance = 0;

// A game whose characters (at x = 100 + 10 n) each hold the bent bar of the pose tests.
class PropGame {
public:
    // The order matters: model files are written first, characters are added before the room is
    // entered, and the Solidar objects are created for those characters afterwards, each with the
    // bar already loaded when a test begins.
    explicit PropGame(int characters = 1, PluginHarness::Start start = PluginHarness::Started)
        : game(Screen{}, standin::DefaultEngineVersion, start) {
        bar = folder.Write("bar.ms3d", authoring::WriteMs3d(BentBarMs3d(true)));
        authoring::Ms3dModel cube;
        cube.groups = {authoring::Ms3dGroup{"cube", {}, -1}};
        // The box is centred on its own origin, so the position of a placed prop is also the
        // centre of what is drawn.
        AddBox(cube, V(-0.1f, -0.1f, -0.1f), V(0.1f, 0.1f, 0.1f), Faces::Outward);
        prop = folder.Write("prop.ms3d", authoring::WriteMs3d(cube));
        game.engine.SetBackgroundColour(0, 0, 255);
        const int view = game.engine.AddView(8, 2, 0);
        for (int n = 0; n < characters; ++n) {
            AGSCharacter ch = standin::DefaultCharacter();
            ch.defview = ch.view = view;
            ch.x = 100 + 10 * n;
            game.engine.AddCharacter(ch);
        }
        game.engine.EnterRoom(1);
        for (int n = 0; n < characters; ++n) {
            objects.push_back(game.CallPointer("Solidar::Create^1", n));
            game.Call("Solidar::LoadModel^1", objects.back(), bar.c_str());
        }
    }

    // Gives the place the prop took, counted from 1, or 0 when it could not be attached. The later
    // calls for offset, rotation, scale and detaching take this number.
    int Attach(int n, const std::string &file, const char *joint) {
        return game.CallInt("Solidar::AttachProp^2", objects[n], file.c_str(), joint);
    }

    // Declared first, so the harness is built before the folder and the other members, and
    // destroyed after them.
    PluginHarness game;
    TempDir folder;
    std::string bar, prop;
    // Indexed by character number: objects[n] belongs to the character standing at x = 100 + 10 n.
    std::vector<void *> objects;
};

TEST(Props, AttachingFindsTheJointByNameOrGivesZero) {
    PropGame g;
    void *object = g.objects[0];
    EXPECT_EQ(g.Attach(0, g.prop, "nothing"), 0);
    EXPECT_EQ(g.Attach(0, g.prop, ""), 0);
    EXPECT_EQ(g.Attach(0, g.prop, "b"), 1);
    EXPECT_EQ(g.Attach(0, g.prop, "B"), 2) << "without regard to case when no name matches exactly";
    // Places 1 and 2 are held by now, so six more attachments fill 3 to 8, and the next one finds
    // none of the eight free.
    for (int place = 3; place <= 8; ++place) EXPECT_EQ(g.Attach(0, g.prop, "a"), place);
    EXPECT_EQ(g.Attach(0, g.prop, "a"), 0) << "every place taken";
    const struct {
        const char *function;
        int place;
        float x, y, z;
        // The expected return: 1 when the values were taken, 0 when refused. Places 1 and 2 are
        // occupied here, so a 0 for them comes from the numbers (not finite, or as large as 2e6),
        // while 0 and 9 fall outside the places 1 to 8.
        int result;
    } calls[] = {
        {"Solidar::SetPropOffset^4", 1, 1, 2, 3, 1},        {"Solidar::SetPropOffset^4", 1, NAN, 0, 0, 0},
        {"Solidar::SetPropOffset^4", 1, 0, 2e6f, 0, 0},     {"Solidar::SetPropOffset^4", 0, 1, 2, 3, 0},
        {"Solidar::SetPropOffset^4", 9, 1, 2, 3, 0},        {"Solidar::SetPropRotation^4", 2, 90, 0, 45, 1},
        {"Solidar::SetPropRotation^4", 2, 0, INFINITY, 0, 0},
    };
    for (const auto &c : calls) EXPECT_EQ(g.game.CallInt(c.function, object, c.place, c.x, c.y, c.z), c.result) << c.function;
    for (float scale : {0.0f, -1.0f, NAN}) EXPECT_EQ(g.game.CallInt("Solidar::SetPropScale^2", object, 1, scale), 0);
    EXPECT_EQ(g.game.CallInt("Solidar::SetPropScale^2", object, 1, 2.5f), 1);
    EXPECT_EQ(g.game.CallInt("Solidar::DetachProp^1", object, 1), 1);
    EXPECT_EQ(g.game.CallInt("Solidar::DetachProp^1", object, 1), 0) << "already free";
    EXPECT_EQ(g.game.CallInt("Solidar::SetPropScale^2", object, 1, 2.5f), 0) << "a free place";
    // Places 2 to 8 are still held, so the one just given up is the only one to be had.
    EXPECT_EQ(g.Attach(0, g.prop, "b"), 1) << "the first free place again";
    g.game.engine.RunFrame();
    EXPECT_EQ(g.game.engine.AbortCount(), 0);
}

// An object without a model has no joints to hold anything.
TEST(Props, AnObjectWithoutAModelHoldsNothing) {
    PropGame g;
    // The fixture has loaded the bar for character 0, so its object is deleted and created anew to
    // get one with no model. The name "b" does exist in the bar, which leaves the missing model as
    // the reason for the 0.
    void *empty = g.game.CallPointer("Solidar::Create^1", 0);
    g.game.Call("Solidar::Delete", empty);
    empty = g.game.CallPointer("Solidar::Create^1", 0);
    EXPECT_EQ(g.game.CallInt("Solidar::AttachProp^2", empty, g.prop.c_str(), "b"), 0);
}

TEST(Props, APropThatCannotBeLoadedEndsTheGame) {
    PropGame g;
    const std::string missing = g.folder.File("missing.ms3d");
    // A file that cannot be opened does not give 0 like an unknown joint: it exits the process.
    // EXPECT_EXIT runs the call in a child process, so the test run goes on, and the anchored
    // pattern demands that this message is all that was written to stderr.
    EXPECT_EXIT(g.Attach(0, missing, "b"), testing::ExitedWithCode(standin::GameEndedExitCode),
                "^G3DObject::LoadMS3D - Unable to open file: " + missing + "\n$");
}

// Where the bar's far end is in the pose, in the room's 3-D space: the centre of its last
// ring of vertices, as the skinning put them.
solidar::Vector3 BarTip(const solidar::G3DObject &bar) {
    solidar::Vector3 sum{0, 0, 0};
    // The last ring is the four vertices 12 to 15, so each adds a quarter of its position to the
    // mean.
    for (int v = 12; v < 16; ++v) {
        solidar::Vector3 p;
        solidar::MatrixTransformPoint(bar.modelMatrix, bar.posedVertices[v], p);
        sum = solidar::Vector3{sum.x + p.x / 4, sum.y + p.y / 4, sum.z + p.z / 4};
    }
    return sum;
}

// A prop held one unit along joint b stays at the bar's far end, which b carries through
// its quarter turn, within a pixel on the screen and turned with it.
TEST(Props, APropFollowsItsJointThroughAnAnimation) {
    PropGame g(1, PluginHarness::InProcess);
    ASSERT_EQ(g.Attach(0, g.prop, "b"), 1);
    // The offset is in the model's own units, along the joint's axes. With the scale of 40 set
    // next, one unit puts the prop 40 units from joint b in the room, where the scaled bar ends.
    ASSERT_EQ(g.game.CallInt("Solidar::SetPropOffset^4", g.objects[0], 1, 1.0f, 0.0f, 0.0f), 1);
    ASSERT_EQ(g.game.CallInt("Solidar::set_Scale", g.objects[0], 40.0f), 1);
    solidar::Solidar &s = *solidar::solidarTable[0];
    ASSERT_EQ(s.model.LoadAnimation(0, 0, 1, g.bar.c_str()), 1);
    const solidar::Projection projection = solidar::ScreenProjection();
    for (float frame : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
        // The pose is set by hand instead of by running a frame. PlaceProps must come after it,
        // because it places the prop from the joints as they are posed at that moment.
        ASSERT_EQ(s.model.UpdatePose(0, frame), 1);
        solidar::PlaceProps(s, solidar::GlobalSettings.viewMatrix);
        ASSERT_TRUE(solidar::PropShown(s.props[0]));
        const solidar::G3DObject &prop = s.props[0].prop->model;
        const solidar::Vector3 tip = BarTip(s.model), held = prop.position;
        float tipX, tipY, heldX, heldY;
        solidar::Vector3 v;
        // Both points take the same way through view and projection, so the distance between them
        // is measured in pixels.
        solidar::MatrixTransformPoint(solidar::GlobalSettings.viewMatrix, tip, v);
        solidar::ProjectToScreen(projection, v.x, v.y, v.z, tipX, tipY);
        solidar::MatrixTransformPoint(solidar::GlobalSettings.viewMatrix, held, v);
        solidar::ProjectToScreen(projection, v.x, v.y, v.z, heldX, heldY);
        EXPECT_LT(std::hypot(tipX - heldX, tipY - heldY), 1.0f) << "frame " << frame;
        // The prop's own scale was left alone, so it is drawn at the object's 40.
        EXPECT_NEAR(prop.scale, 40.0f, 1e-3f);
        // The bar turns by up to a quarter turn about z as it bends; the prop with it.
        solidar::G3DObject &body = s.model;
        solidar::Matrix3x4 turn;
        solidar::MatrixRotationXYZ(turn, prop.orientation);
        // Frame 0.5, for example, expects 0.7854 radians, an eighth of a turn.
        const float expected = 1.5707964f * frame;
        const solidar::Vector3 bodyAngles = body.orientation;
        solidar::Matrix3x4 bodyTurn, bentTurn, jointTurn;
        solidar::MatrixRotationXYZ(bodyTurn, bodyAngles);
        solidar::MatrixRotationZYX(jointTurn, solidar::Vector3{0, 0, expected});
        // The joint turns within the body, so the expected rotation is the body's turn combined
        // with the joint's, in this order.
        solidar::MatrixMultiply(bodyTurn, jointTurn, bentTurn);
        // These nine entries are the rotation part of the 3x4 matrix; 3, 7 and 11 hold the
        // translation. Matrices are compared instead of angles because different angles can
        // describe the same rotation.
        for (int i : {0, 1, 2, 4, 5, 6, 8, 9, 10}) EXPECT_NEAR(turn[i], bentTurn[i], 1e-4f) << "frame " << frame;
    }
}

// Ten characters holding the same file hold one model; letting go of the last frees it.
TEST(Props, TenCharactersCostOneLoad) {
    PropGame g(10, PluginHarness::InProcess);
    // Places are counted for each object separately, so all ten get place 1.
    for (int n = 0; n < 10; ++n) ASSERT_EQ(g.Attach(n, g.prop, "a"), 1);
    EXPECT_EQ(solidar::LoadedPropModels(), 1);
    g.game.engine.RunFrame();
    EXPECT_EQ(g.game.engine.AbortCount(), 0);
    // The bar is already loaded as the body of these objects, yet as a prop it counts as a second
    // prop model.
    ASSERT_EQ(g.Attach(0, g.bar, "b"), 2);
    EXPECT_EQ(solidar::LoadedPropModels(), 2);
    // This lets go of the cube ten times over. The bar in place 2 of object 0 remains, so one
    // model is still loaded.
    for (int n = 0; n < 10; ++n) EXPECT_EQ(g.game.CallInt("Solidar::DetachProp^1", g.objects[n], 1), 1);
    EXPECT_EQ(solidar::LoadedPropModels(), 1);
    g.game.Call("Solidar::Delete", g.objects[0]);
    // The count is read after a frame has run, so the test does not require the release to happen
    // inside Delete itself.
    g.game.engine.RunFrame();
    EXPECT_EQ(solidar::LoadedPropModels(), 0) << "a deleted object lets go of its props";
}

// A model square facing the viewer, and a textured prop square before or behind it: the
// z-buffer shows the nearer, whichever is drawn last.
TEST(Props, TheZBufferPutsAPropBeforeOrBehindTheModel) {
    TempDir folder;
    // The texture lies in the same folder as the models, since the material names it by a bare
    // file name.
    ASSERT_TRUE(WriteTexture(folder.File("red.bmp"), 4, 4));
    authoring::Ms3dModel body = SquareMs3d(-20, 20, Sides::Both);
    // Ties each vertex to the first joint, the one named "hand" that will also hold the prop.
    for (authoring::Ms3dVertex &v : body.vertices) v.boneIndex = 0;
    authoring::Ms3dJoint root;
    root.name = "hand";
    body.joints = {root};
    const std::string bodyPath = folder.Write("body.ms3d", authoring::WriteMs3d(body));
    authoring::Ms3dModel square = SquareMs3d(-5, 5, Sides::Both);
    square.materials = {{"m", "red.bmp"}};
    square.groups[0].materialIndex = 0;
    const std::string propPath = folder.Write("square.ms3d", authoring::WriteMs3d(square));
    // At the joint's z of 5 the prop is nearer the viewer than the body, at -5 farther away. Each
    // case gets a new game.
    for (float z : {5.0f, -5.0f}) {
        PluginHarness game;
        game.engine.SetBackgroundColour(0, 0, 255);
        AGSCharacter ch = standin::DefaultCharacter();
        ch.defview = ch.view = game.engine.AddView(8, 2, 0);
        game.engine.AddCharacter(ch);
        game.engine.EnterRoom(1);
        void *object = game.CallPointer("Solidar::Create^1", 0);
        game.Call("Solidar::LoadModel^1", object, bodyPath.c_str());
        ASSERT_EQ(game.CallInt("Solidar::AttachProp^2", object, propPath.c_str(), "hand"), 1);
        ASSERT_EQ(game.CallInt("Solidar::SetPropOffset^4", object, 1, 0.0f, 0.0f, z), 1);
        game.engine.RunFrame();
        BITMAP *screen = game.engine.Screen();
        // The body's middle, at its origin: the character's feet, less nothing.
        const int middle = getpixel(screen, ch.x, ch.y - 1);
        // getpixel gives a colour in the bitmap's own format, so the expected colour is made for
        // the same bitmap.
        const int texel = ColourOf(screen, 200, 100, 50);
        if (z > 0)
            EXPECT_EQ(middle, texel) << "the prop in front";
        else
            EXPECT_NE(middle, texel) << "the prop behind";
        // Without this, the case with the prop behind would also pass if nothing at all had been
        // drawn there.
        EXPECT_NE(middle, ColourOf(screen, 0, 0, 255)) << z;
    }
}

// Picking finds the character at its prop's pixels, away from its body.
TEST(Props, PickingFindsTheCharacterAtItsProp) {
    TempDir folder;
    ASSERT_TRUE(WriteTexture(folder.File("red.bmp"), 4, 4));
    authoring::Ms3dModel body = SquareMs3d(-10, 10, Sides::Both);
    for (authoring::Ms3dVertex &v : body.vertices) v.boneIndex = 0;
    body.joints = {authoring::Ms3dJoint{}};
    body.joints[0].name = "hand";
    authoring::Ms3dModel square = SquareMs3d(-5, 5, Sides::Both);
    square.materials = {{"m", "red.bmp"}};
    square.groups[0].materialIndex = 0;
    const std::string bodyPath = folder.Write("body.ms3d", authoring::WriteMs3d(body));
    const std::string propPath = folder.Write("square.ms3d", authoring::WriteMs3d(square));
    PluginHarness game;
    game.engine.SetBackgroundColour(0, 0, 255);
    AGSCharacter ch = standin::DefaultCharacter();
    ch.defview = ch.view = game.engine.AddView(8, 2, 0);
    game.engine.AddCharacter(ch);
    game.engine.EnterRoom(1);
    void *object = game.CallPointer("Solidar::Create^1", 0);
    game.Call("Solidar::LoadModel^1", object, bodyPath.c_str());
    ASSERT_EQ(game.CallInt("Solidar::AttachProp^2", object, propPath.c_str(), "hand"), 1);
    // The prop spans -5 to 5, so this moves it to -45 to -35, well clear of the body's edge at
    // -10.
    ASSERT_EQ(game.CallInt("Solidar::SetPropOffset^4", object, 1, -40.0f, 0.0f, 0.0f), 1);
    game.engine.RunFrame();
    BITMAP *screen = game.engine.Screen();
    const int texel = ColourOf(screen, 200, 100, 50);
    // Scans rows from the top for the first pixel in the prop's colour, then steps two pixels
    // right and down to be inside its edge: a hit at (60, 80) gives (62, 82). It stays -1 if there
    // is none.
    int propX = -1, propY = -1;
    for (int y = 0; y < screen->h && propX < 0; ++y)
        for (int x = 0; x < screen->w && propX < 0; ++x)
            if (getpixel(screen, x, y) == texel) propX = x + 2, propY = y + 2;
    ASSERT_GE(propX, 0) << "the prop is drawn";
    ASSERT_LT(propX, ch.x - 20) << "away from the body";
    int instance = 0;
    EXPECT_EQ(game.CallPointer("SolidarPlugin::GetSolidarAt^2", &instance, propX, propY), object);
    // Thirty rows higher is 28 above the topmost row of the prop, where nothing is drawn, so no
    // object may be found.
    EXPECT_EQ(game.CallPointer("SolidarPlugin::GetSolidarAt^2", &instance, propX, propY - 30), nullptr);
}

}  // namespace
