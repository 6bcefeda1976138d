#include <gtest/gtest.h>
#include <allegro.h>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <vector>

#include "math/matrix3x4.h"
#include "model/allegro_startup.h"
#include "model/g3d_object.h"
#include "render/outline.h"

using namespace solidar;

namespace {

struct Corner {
    float x, y, z;  // view space: modelViewMatrix is the identity
};

struct Face {
    int32_t corners[3];
    int32_t neighbours[3];  // 1 + triangle index, 0 = none
    int32_t flags;
};

constexpr int32_t BackInView = InView | BackFacing;

struct Extent {
    int left, right, top, bottom;
};

// A 320x200 projection and screen, a bitmap cleared to magenta and an empty z-buffer.
class OutlineTest : public ::testing::Test {
protected:
    void SetUp() override { StartAllegro(); }

    void TearDown() override { ReleaseTargets(); }

    void ReleaseTargets() {
        if (zbuf) destroy_zbuffer(zbuf);
        if (bitmap) destroy_bitmap(bitmap);
        zbuf = nullptr;
        bitmap = nullptr;
    }

    // Replaces any targets of an earlier case of the same test.
    void MakeTargets(int depth = 32, int bitmapWidth = 320, int bitmapHeight = 200) {
        ReleaseTargets();
        bitmap = create_bitmap_ex(depth, bitmapWidth, bitmapHeight);
        ASSERT_NE(nullptr, bitmap);
        magenta = makecol_depth(depth, 255, 0, 255);
        clear_to_color(bitmap, magenta);
        zbuf = create_zbuffer(bitmap);
        ASSERT_NE(nullptr, zbuf);
        clear_zbuffer(zbuf, 0);
    }

    void MakeMesh(const std::vector<Corner> &corners, const std::vector<Face> &faces) {
        model.vertexCount = static_cast<int32_t>(corners.size());
        model.posedVertices.reset(new Vector3[corners.size()]);
        for (size_t i = 0; i < corners.size(); ++i)
            model.posedVertices[i] = {corners[i].x, corners[i].y, corners[i].z};
        model.triangleCount = static_cast<int32_t>(faces.size());
        model.triangles.reset(new Triangle[faces.size()]());
        for (size_t i = 0; i < faces.size(); ++i) {
            for (int k = 0; k < 3; ++k) {
                model.triangles[i].vertexIndices[k] = faces[i].corners[k];
                model.triangles[i].neighbours[k] = faces[i].neighbours[k];
            }
            model.triangles[i].renderFlags = faces[i].flags;
        }
        MatrixIdentity(model.modelViewMatrix);
    }

    // A 320x200 screen, projected as set_projection_viewport(0, 0, 320, 200) projects.
    Extent Draw(int width) {
        const RenderTarget target{bitmap, zbuf, 320, 200, Projection{160, 100, 160, 100}};
        const PixelRect e = DrawOutline(model, target, width);
        return Extent{e.left, e.right, e.top, e.bottom};
    }

    bool Black(int x, int y) const { return getpixel(bitmap, x, y) == 0; }

    void SetDepth(int x, int y, float inverseZ) { reinterpret_cast<float *>(zbuf->line[y])[x] = inverseZ; }

    // Every pixel that is neither magenta nor black is a fault; returns the black ones.
    std::vector<std::pair<int, int>> BlackPixels() const {
        std::vector<std::pair<int, int>> black;
        for (int y = 0; y < bitmap->h; ++y)
            for (int x = 0; x < bitmap->w; ++x) {
                const int p = getpixel(bitmap, x, y);
                EXPECT_TRUE(p == 0 || p == magenta) << x << "," << y;
                if (p == 0) black.emplace_back(x, y);
            }
        return black;
    }

    void ExpectExtentCoversExactly(const Extent &e) const {
        const auto black = BlackPixels();
        ASSERT_FALSE(black.empty());
        Extent expected = {bitmap->w, -1, bitmap->h, -1};
        for (const auto &p : black) {
            expected.left = std::min(expected.left, p.first);
            expected.right = std::max(expected.right, p.first);
            expected.top = std::min(expected.top, p.second);
            expected.bottom = std::max(expected.bottom, p.second);
        }
        EXPECT_EQ(expected.left, e.left);
        EXPECT_EQ(expected.right, e.right);
        EXPECT_EQ(expected.top, e.top);
        EXPECT_EQ(expected.bottom, e.bottom);
    }

    G3DObject model;
    BITMAP *bitmap = nullptr;
    ZBUFFER *zbuf = nullptr;
    int magenta = 0;
};

// Projects to (80, 50), (80, 150), (240, 150): a vertical edge at x = 80, a horizontal one
// at y = 150 and a diagonal through (160, 100).
const std::vector<Corner> kTriangle = {{-0.5f, -0.5f, 1}, {-0.5f, 0.5f, 1}, {0.5f, 0.5f, 1}};

}  // namespace

TEST_F(OutlineTest, WidthAddsShiftedLinesInOrder) {
    struct Case {
        int width;
        std::set<int> columns;  // black columns around the vertical edge on row 100
    } cases[] = {
        {1, {80}},
        {2, {80, 81}},
        {3, {79, 80, 81}},
        {4, {79, 80, 81, 82}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "width " << c.width);
        MakeTargets();
        MakeMesh(kTriangle, {{{0, 1, 2}, {0, 0, 0}, BackInView}});
        const Extent e = Draw(c.width);
        std::set<int> columns;
        for (int x = 60; x < 100; ++x)
            if (Black(x, 100)) columns.insert(x);
        EXPECT_EQ(c.columns, columns);
        ExpectExtentCoversExactly(e);
    }
}

TEST_F(OutlineTest, SingleTriangleOutlinedOnlyFromBehind) {
    struct Case {
        const char *name;
        int32_t flags;
        bool outlined;
    } cases[] = {
        {"front face", InView, false},
        {"back face", BackInView, true},
        {"back face out of view", BackFacing, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MakeTargets();
        MakeMesh(kTriangle, {{{0, 1, 2}, {0, 0, 0}, c.flags}});
        const Extent e = Draw(1);
        EXPECT_EQ(c.outlined, Black(80, 100));   // vertical edge
        EXPECT_EQ(c.outlined, Black(160, 150));  // horizontal edge
        EXPECT_EQ(c.outlined, Black(160, 100));  // diagonal
        if (c.outlined) {
            ExpectExtentCoversExactly(e);
        } else {
            EXPECT_TRUE(BlackPixels().empty());
            EXPECT_GT(e.left, e.right);
            EXPECT_GT(e.top, e.bottom);
        }
    }
}

// A tetrahedron with its apex towards the eye: the base (triangle 0) faces away, the three
// sides face the eye and meet in creases at the apex.
TEST_F(OutlineTest, SilhouetteOfClosedMeshWithoutCreases) {
    const std::vector<Corner> corners = {{-1, -1, 2}, {1, -1, 2}, {0, 1, 2}, {0, 0, 1}};
    // Projected: (80, 50), (240, 50), (160, 150) and the apex (160, 100).
    struct Case {
        const char *name;
        int32_t sideFlags[3];
        bool base[3];     // edges 0-1, 1-2, 2-0 outlined
        bool creases[3];  // edges 0-3, 1-3, 2-3 outlined
    } cases[] = {
        {"all sides in view", {InView, InView, InView}, {true, true, true}, {false, false, false}},
        {"one side rejected", {0, InView, InView}, {false, true, true}, {false, false, false}},
        // Side 1-2-3 turned away: its edges towards the front sides become silhouette.
        {"one side also facing away", {InView, BackInView, InView}, {true, false, true}, {false, true, true}},
    };
    const int baseMidpoints[3][2] = {{160, 50}, {200, 100}, {120, 100}};
    const int creaseMidpoints[3][2] = {{120, 75}, {200, 75}, {160, 125}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MakeTargets();
        MakeMesh(corners, {
                              {{0, 1, 2}, {2, 3, 4}, BackInView},
                              {{0, 1, 3}, {1, 3, 4}, c.sideFlags[0]},
                              {{1, 2, 3}, {1, 4, 2}, c.sideFlags[1]},
                              {{2, 0, 3}, {1, 2, 3}, c.sideFlags[2]},
                          });
        Draw(1);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(c.base[k], Black(baseMidpoints[k][0], baseMidpoints[k][1])) << "base edge " << k;
            EXPECT_EQ(c.creases[k], Black(creaseMidpoints[k][0], creaseMidpoints[k][1])) << "crease " << k;
        }
    }
}

TEST_F(OutlineTest, NearerSurfaceHidesEdge) {
    struct Case {
        const char *name;
        float inverseZ;  // the edge itself lies at z = 1
        bool drawn;
    } cases[] = {
        {"nothing drawn", 0.0f, true},
        {"farther surface", 0.5f, true},
        {"same depth", 1.0f, true},
        // The face that shares the edge is rasterised over the edge's own right and
        // bottom lines, a shade nearer than the line's depth: it must not hide them.
        {"the neighbouring face, 0.2 % nearer", 1.002f, true},
        {"a surface 1 % nearer", 1.01f, false},
        {"nearer surface", 2.0f, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MakeTargets();
        MakeMesh(kTriangle, {{{0, 1, 2}, {0, 0, 0}, BackInView}});
        for (int y = 90; y <= 110; ++y)
            for (int x = 70; x <= 90; ++x) SetDepth(x, y, c.inverseZ);
        Draw(1);
        for (int y = 90; y <= 110; ++y) EXPECT_EQ(c.drawn, Black(80, y)) << "row " << y;
        EXPECT_TRUE(Black(80, 80));
        EXPECT_TRUE(Black(80, 120));
    }
}

TEST_F(OutlineTest, PixelsOutsideScreenDropped) {
    // The bitmap is larger than the screen, so a stray write would show.
    MakeTargets(32, 400, 260);
    // Projects to (-320, 50), (-320, 250), (400, 250): two edges leave the screen.
    MakeMesh({{-3, -0.5f, 1}, {-3, 1.5f, 1}, {1.5f, 1.5f, 1}}, {{{0, 1, 2}, {0, 0, 0}, BackInView}});
    const Extent e = Draw(4);
    const auto black = BlackPixels();
    ASSERT_FALSE(black.empty());
    for (const auto &p : black) {
        EXPECT_LT(p.first, 320);
        EXPECT_LT(p.second, 200);
    }
    ExpectExtentCoversExactly(e);
    EXPECT_EQ(0, e.left);
}

TEST_F(OutlineTest, SixteenBitWritesOnePixelEach) {
    MakeTargets(16);
    MakeMesh(kTriangle, {{{0, 1, 2}, {0, 0, 0}, BackInView}});
    const Extent e = Draw(1);
    EXPECT_TRUE(Black(80, 100));
    EXPECT_EQ(magenta, getpixel(bitmap, 81, 100));
    EXPECT_EQ(magenta, getpixel(bitmap, 79, 100));
    ExpectExtentCoversExactly(e);
}

// 15- and 24-bit games pass the depth check: one black pixel each, nothing beside it.
TEST_F(OutlineTest, FifteenAndTwentyFourBitWriteOnePixelEach) {
    for (int depth : {15, 24}) {
        SCOPED_TRACE(testing::Message() << depth << "-bit");
        MakeTargets(depth);
        // The vertical edge at x = 80 and the right end of the horizontal one at x = 319,
        // where a wider write would leave the row.
        MakeMesh({{-0.5f, -0.5f, 1}, {-0.5f, 0.5f, 1}, {0.999f, 0.5f, 1}}, {{{0, 1, 2}, {0, 0, 0}, BackInView}});
        const Extent e = Draw(1);
        EXPECT_TRUE(Black(80, 100));
        EXPECT_EQ(magenta, getpixel(bitmap, 81, 100));
        EXPECT_EQ(magenta, getpixel(bitmap, 79, 100));
        EXPECT_TRUE(Black(300, 150));
        EXPECT_EQ(319, e.right);
        ExpectExtentCoversExactly(e);
    }
}

TEST_F(OutlineTest, EdgeThroughNearPlaneIsClipped) {
    // From (0.1, 0.1, 1), projected (176, 110), towards the eye. Clipped at z = 0.1 the edge
    // ends at (320, 200); unclipped, a point behind the eye would project up and to the left.
    struct Case {
        const char *name;
        Corner nearCorner;
        bool nearFirst;
    } cases[] = {
        {"behind the eye, second", {0.1f, 0.1f, -1}, false},
        {"behind the eye, first", {0.1f, 0.1f, -1}, true},
        {"at the eye", {0.1f, 0.1f, 0}, false},
        {"just in front of the eye", {0.1f, 0.1f, 1e-7f}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MakeTargets();
        const Corner far = {0.1f, 0.1f, 1};
        // A sliver whose other two edges stay behind the eye or collapse onto the first.
        std::vector<Corner> corners = {c.nearFirst ? c.nearCorner : far, c.nearFirst ? far : c.nearCorner,
                                       {0.1f, 0.1f, -2}};
        MakeMesh(corners, {{{0, 1, 2}, {0, 0, 0}, BackInView}});
        const Extent e = Draw(1);
        const auto black = BlackPixels();
        ASSERT_FALSE(black.empty());
        for (const auto &p : black) {
            EXPECT_GE(p.first, 176);
            EXPECT_GE(p.second, 110);
            EXPECT_NEAR(110 + (p.first - 176) * 0.625, p.second, 1.0) << p.first << "," << p.second;
        }
        EXPECT_EQ(176, e.left);
        EXPECT_EQ(110, e.top);
        EXPECT_EQ(319, e.right);
        EXPECT_EQ(199, e.bottom);
        ExpectExtentCoversExactly(e);
    }
}

TEST_F(OutlineTest, EdgeEntirelyNearerThanNearPlaneSkipped) {
    MakeTargets();
    MakeMesh({{-0.5f, -0.5f, 0.05f}, {-0.5f, 0.5f, 0.01f}, {0.5f, 0.5f, -1}}, {{{0, 1, 2}, {0, 0, 0}, BackInView}});
    const Extent e = Draw(3);
    EXPECT_TRUE(BlackPixels().empty());
    EXPECT_GT(e.left, e.right);
}

TEST_F(OutlineTest, DepthAlongEdgeFromFarOffScreen) {
    // From (-199840, 100) at z = 1 to (160, 100) at z = 2: the depth is interpolated from the
    // first end point, far enough away that its squared distance exceeds 32 bits.
    struct Case {
        const char *name;
        float factor;  // z-buffer = factor / depth of the edge
        bool drawn;
    } cases[] = {{"surface just behind", 0.99f, true}, {"surface just in front", 1.01f, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MakeTargets();
        MakeMesh({{-1250, 0, 1}, {0, 0, 2}, {0, 0, 2}}, {{{0, 1, 2}, {0, 2, 0}, BackInView}});
        for (int x = 0; x <= 160; ++x) SetDepth(x, 100, c.factor / (1 + (x + 199840) / 200000.0f));
        Draw(1);
        for (int x = 0; x <= 160; x += 20) EXPECT_EQ(c.drawn, Black(x, 100)) << "column " << x;
    }
}
