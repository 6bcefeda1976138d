// The per-frame work of a cross-fade and a floor shadow runs on arrays sized at model load:
// it allocates nothing. A program of its own, since it counts every allocation.
#include <allegro.h>
#include <gtest/gtest.h>

#include <vector>

#include "camera/camera.h"
#include "model/pose_blend.h"
#include "render/floor_shadow.h"
#include "render/render_pipeline.h"
#include "support/allocation_counter.h"
#include "support/model_fixtures.h"

namespace {

using namespace solidar;

// Setup that may allocate comes first; the count is then read before and after one frame's worth
// of work, and the two must match.
TEST(PerFrame, FadesAndShadowsAllocateNothing) {
    model_fixtures::InitAllegroForTextures();
    TempDir folder;
    const std::string path =
        folder.Write("square.ms3d", solidar_authoring::WriteMs3d(model_fixtures::AnimatedSquareMs3d(5, 10)));
    G3DObject model;
    ASSERT_EQ(model.LoadModel(path.c_str()), 1);
    ASSERT_EQ(model.LoadAnimation(0, 0, 4, path.c_str()), 1);
    // Sized only after loading, because the model supplies jointCount, and before counting starts,
    // because the vector itself allocates.
    std::vector<JointPose> from(static_cast<size_t>(model.jointCount));
    ShadowScratch shadow;
    ASSERT_EQ(SizeShadowScratch(shadow, model), 1);

    BITMAP *bitmap = create_bitmap_ex(32, 320, 200);
    BITMAP *zbuffer = create_zbuffer(bitmap);
    BITMAP *sprite = create_bitmap_ex(32, 320, 200);
    clear_to_color(bitmap, makecol32(255, 0, 255));
    clear_zbuffer(zbuffer, 0);
    const Projection projection{160, 100, 160, 100};
    // The target below holds a pointer to these rows, so they must outlive it; their size matches
    // its 320x200 screen.
    EdgeFillRows fillRows;
    ASSERT_EQ(SizeEdgeFillRows(fillRows, 320, 200), 1);
    const RenderTarget target{bitmap, zbuffer, 320, 200, projection, &fillRows};
    RenderSettings settings;
    CameraSettings camera;
    camera.cameraHeight = 60;
    BuildCameraMatrix(camera, settings.viewMatrix);
    model.position = Vector3{0, 0, 300};

    long before = allocationCount;
    ::operator delete(::operator new(sizeof(int)));  // the counter sees this program's
    // Proves the counter is live, as a dead one would let the final comparison pass. The delete
    // leaves the count alone.
    ASSERT_EQ(allocationCount, before + 1);
    before = allocationCount;
    ASSERT_EQ(CapturePose(model, 0, 3, 1, from.data()), 1);
    // Five blends, at weights of about 0.1, 0.3, 0.5, 0.7 and 0.9, reuse the one captured pose.
    for (float weight = 0.1f; weight < 1; weight += 0.2f)
        ASSERT_EQ(UpdateBlendedPose(model, 0, 1, from.data(), weight), 1);
    const PixelRect r = DrawFloorShadow(model, settings, target, shadow);
    CopyWithShadow(target, r, sprite, 0, 0.5f);
    EXPECT_EQ(allocationCount, before);
    // An empty rectangle would mean no shadow was drawn, making the unchanged count meaningless.
    EXPECT_FALSE(r.Empty());
    destroy_bitmap(sprite);
    destroy_zbuffer(zbuffer);
    destroy_bitmap(bitmap);
}

}  // namespace
