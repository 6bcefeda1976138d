// The per-frame work of a cross-fade and a floor shadow runs on arrays sized at model load:
// it allocates nothing. A program of its own, since it counts every allocation.
#include <allegro.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "host/prop_placement.h"
#include "model/pose_blend.h"
#include "model/simplified_mesh.h"
#include "render/floor_shadow.h"
#include "render/outline.h"
#include "render/render_pipeline.h"
#include "state/prop_models.h"
#include "state/screen.h"
#include "state/solidar_table.h"
#include "support/allocation_counter.h"
#include "support/model_fixtures.h"

namespace {

using namespace solidar;

// Everything that allocates is set up first: the textures, the model, the shadow scratch, the fill
// rows and the bitmaps. Only the stretch between the last snapshot of allocationCount and its
// final comparison is measured, so setup added later belongs above that snapshot.
TEST(PerFrame, FadesAndShadowsAllocateNothing) {
    model_fixtures::InitAllegroForTextures();
    TempDir folder;
    const std::string path =
        folder.Write("square.ms3d", solidar_authoring::WriteMs3d(model_fixtures::AnimatedSquareMs3d(5, 10)));
    G3DObject model;
    ASSERT_EQ(model.LoadModel(path.c_str()), 1);
    ASSERT_EQ(model.LoadAnimation(0, 0, 4, path.c_str()), 1);
    // CapturePose and UpdateBlendedPose get only a raw pointer and cannot grow the array, so it
    // must hold one entry per joint beforehand.
    std::vector<JointPose> from(static_cast<size_t>(model.jointCount));
    ShadowScratch shadow;
    ASSERT_EQ(SizeShadowScratch(shadow, model), 1);

    BITMAP *bitmap = create_bitmap_ex(32, 320, 200);
    BITMAP *zbuffer = create_zbuffer(bitmap);
    BITMAP *sprite = create_bitmap_ex(32, 320, 200);
    // Magenta is Allegro's transparent colour at this depth. Its z-buffer holds reciprocal depths,
    // so 0 means infinitely far.
    clear_to_color(bitmap, makecol32(255, 0, 255));
    clear_zbuffer(zbuffer, 0);
    const Projection projection{160, 100, 160, 100};
    EdgeFillRows fillRows;
    ASSERT_EQ(SizeEdgeFillRows(fillRows, 320, 200), 1);
    const RenderTarget target{bitmap, zbuffer, 320, 200, projection, &fillRows};
    RenderSettings settings;
    CameraSettings camera;
    camera.cameraHeight = 60;
    BuildCameraMatrix(camera, settings.viewMatrix);
    model.position = Vector3{0, 0, 300};

    // A direct call to operator new, which an optimiser may not leave out as it may a
    // new-expression. It must raise the count by exactly one; a counter that saw nothing would let
    // the final comparison pass whatever was allocated.
    long before = allocationCount;
    ::operator delete(::operator new(sizeof(int)));  // the counter sees this program's
    ASSERT_EQ(allocationCount, before + 1);
    // Taken again because the probe itself was counted.
    before = allocationCount;
    // The pose of frame 3 is kept, then faded into frame 1 at the weights 0.1, 0.3, 0.5, 0.7 and
    // 0.9; the next step, 1.1, ends the loop.
    ASSERT_EQ(CapturePose(model, 0, 3, 1, from.data()), 1);
    for (float weight = 0.1f; weight < 1; weight += 0.2f)
        ASSERT_EQ(UpdateBlendedPose(model, 0, 1, from.data(), weight), 1);
    const PixelRect r = DrawFloorShadow(model, settings, target, shadow);
    CopyWithShadow(target, r, sprite, 0, 0.5f);
    EXPECT_EQ(allocationCount, before);
    // A shadow that missed the target would also allocate nothing, so the rectangle must show that
    // something was drawn.
    EXPECT_FALSE(r.Empty());
    destroy_bitmap(sprite);
    destroy_zbuffer(zbuffer);
    destroy_bitmap(bitmap);
}

// A weighted model posed and a prop placed on its joint, drawn with its shadow: nothing is
// allocated either.
TEST(PerFrame, WeightedPosesAndPropsAllocateNothing) {
    model_fixtures::InitAllegroForTextures();
    TempDir folder;
    // True gives the bar vertices weighted to both joints, so UpdatePose has blended vertices to
    // work out as well as rigid ones.
    const std::string bar = folder.Write("bar.ms3d", solidar_authoring::WriteMs3d(model_fixtures::BentBarMs3d(true)));
    const std::string square =
        folder.Write("square.ms3d", solidar_authoring::WriteMs3d(model_fixtures::SquareMs3d(-1, 1, model_fixtures::Sides::Both)));
    Solidar s;
    ASSERT_EQ(s.model.LoadModel(bar.c_str()), 1);
    ASSERT_EQ(s.model.LoadAnimation(0, 0, 1, bar.c_str()), 1);
    s.model.scale = 40;
    // A global, set by hand to the depth of the bitmaps below before the prop is loaded.
    colourDepth = 32;
    s.props[0].prop = LoadPropModel(square.c_str());
    ASSERT_NE(s.props[0].prop, nullptr) << errorMessage;
    // Joint 1 is the one the animation bends, so the prop has a moving joint to follow.
    s.props[0].joint = 1;
    s.props[0].offset = Vector3{1, 0, 0};

    BITMAP *bitmap = create_bitmap_ex(32, 320, 200);
    BITMAP *zbuffer = create_zbuffer(bitmap);
    clear_to_color(bitmap, makecol32(255, 0, 255));
    clear_zbuffer(zbuffer, 0);
    // Allegro's z-buffered polygons use one global current z-buffer, which has to be chosen before
    // Render.
    set_zbuffer(zbuffer);
    EdgeFillRows fillRows;
    ASSERT_EQ(SizeEdgeFillRows(fillRows, 320, 200), 1);
    const RenderTarget target{bitmap, zbuffer, 320, 200, Projection{160, 100, 160, 100}, &fillRows};
    RenderSettings settings;
    CameraSettings camera;
    camera.cameraHeight = 60;
    BuildCameraMatrix(camera, settings.viewMatrix);
    s.model.position = Vector3{0, 0, 300};

    long before = allocationCount;
    ::operator delete(::operator new(sizeof(int)));
    ASSERT_EQ(allocationCount, before + 1);
    before = allocationCount;
    // The order is left, right, top, bottom. Both pairs are inverted, so the rectangle stays empty
    // unless a shadow or render adds to it.
    PixelRect drawn{320, -1, 200, -1};
    // Quarters are exact in a float, so the loop poses 0, 0.25, 0.5, 0.75 and 1, the last frame
    // included.
    for (float frame = 0; frame <= 1; frame += 0.25f) {
        ASSERT_EQ(s.model.UpdatePose(0, frame), 1);
        // Placing follows posing, since the prop takes its place from the joint as just posed.
        PlaceProps(s, settings.viewMatrix);
        ASSERT_TRUE(PropShown(s.props[0]));
        G3DObject &prop = s.props[0].prop->model;
        drawn = RectUnion(drawn, DrawFloorShadow(prop, settings, target, s.props[0].prop->shadow));
        drawn = RectUnion(drawn, Render(prop, settings, target));
    }
    EXPECT_EQ(allocationCount, before);
    EXPECT_FALSE(drawn.Empty());
    s.props[0] = HeldProp{};
    // Otherwise Allegro's global would still point to the z-buffer freed next.
    set_zbuffer(nullptr);
    destroy_zbuffer(zbuffer);
    destroy_bitmap(bitmap);
}

// The sample generator is a program of the Linux build: the Windows build of this suite
// runs without this case.
#ifdef SOLIDAR_MAKE_SAMPLES_PATH
// Trading the full mesh for the simplified one and back, between renders with an outline and
// a shadow: the render's arrays were sized for both at load.
TEST(PerFrame, ChangingTheLevelOfDetailAllocatesNothing) {
    model_fixtures::InitAllegroForTextures();
    TempDir folder;
    // The single quotes keep paths with spaces whole in the shell.
    const std::string command = std::string("'") + SOLIDAR_MAKE_SAMPLES_PATH + "' '" + folder.path() + "' >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string path = folder.File("hero.ms3d");
    G3DObject model;
    ASSERT_EQ(model.LoadModel(path.c_str()), 1);
    ASSERT_EQ(model.LoadAnimation(0, 0, 23, path.c_str()), 1);
    // Without triangles in the other level there would be no simplified mesh to trade for.
    ASSERT_GT(model.otherLevel.triangleCount, 0);
    ShadowScratch shadow;
    ASSERT_EQ(SizeShadowScratch(shadow, model), 1);

    BITMAP *bitmap = create_bitmap_ex(32, 320, 200);
    BITMAP *zbuffer = create_zbuffer(bitmap);
    clear_to_color(bitmap, makecol32(255, 0, 255));
    clear_zbuffer(zbuffer, 0);
    set_zbuffer(zbuffer);
    EdgeFillRows fillRows;
    ASSERT_EQ(SizeEdgeFillRows(fillRows, 320, 200), 1);
    const RenderTarget target{bitmap, zbuffer, 320, 200, Projection{160, 100, 160, 100}, &fillRows};
    RenderSettings settings;
    CameraSettings camera;
    camera.cameraHeight = 60;
    BuildCameraMatrix(camera, settings.viewMatrix);
    model.position = Vector3{0, 0, 300};

    const long before = allocationCount;
    for (int frame = 0; frame < 6; ++frame) {
        // Even frames ask for the simplified mesh and odd ones for the full mesh, so six frames
        // cross between them five times.
        ShowSimplifiedMesh(model, frame % 2 == 0);
        ASSERT_EQ(model.UpdatePose(0, float(frame)), 1);
        UpdateTransforms(model, settings.viewMatrix);
        EXPECT_FALSE(Render(model, settings, target).Empty());
        DrawOutline(model, target, 1);
        // The scratch was sized once, before the first trade, and has to serve both levels.
        DrawFloorShadow(model, settings, target, shadow);
    }
    EXPECT_EQ(allocationCount, before);
    destroy_zbuffer(zbuffer);
    destroy_bitmap(bitmap);
}
#endif

}  // namespace
