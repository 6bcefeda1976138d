#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/g3d_object.h"
#include "model/model_build.h"
#include "support/model_fixtures.h"

using namespace solidar;
using namespace model_fixtures;

namespace {

// Takes the triangles by value because both runs write into them, which leaves the caller's mesh
// as it was.
void ExpectSameAsPairwise(std::vector<Triangle> triangles, const std::vector<Vector3> &vertices,
                          const std::string &what) {
    std::vector<Triangle> expected = triangles;
    PairwiseLinkNeighbours(expected.data(), int(expected.size()), vertices.data());
    // LinkNeighbours has to write the entries of unshared edges too: one it skipped would stay 77
    // and differ from an expected 0.
    for (Triangle &t : triangles) t.neighbours[0] = t.neighbours[1] = t.neighbours[2] = 77;
    LinkNeighbours(triangles.data(), int32_t(triangles.size()), vertices.data());
    int linked = 0;
    for (size_t t = 0; t < triangles.size(); ++t)
        for (int k = 0; k < 3; ++k) {
            // The first mismatch leaves this helper only; the calling test goes on with its next
            // mesh.
            ASSERT_EQ(triangles[t].neighbours[k], expected[t].neighbours[k])
                << what << ": triangle " << t << " edge " << k;
            linked += expected[t].neighbours[k] != 0;
        }
    ::testing::Test::RecordProperty(what + " linked", linked);
}

TEST(LinkNeighbours, SameAsPairwiseOnRandomMeshes) {
    // Few vertices and many triangles: edges shared by index, by nearby copies, by many
    // triangles at once, and degenerate triangles that repeat a vertex.
    for (unsigned seed = 1; seed <= 60; ++seed)
        for (int pool : {4, 12, 40}) {
            // The last argument varies with the seed from 30 (seed 7) to 150 (seed 6).
            RandomMesh mesh = MakeRandomMesh(seed, pool, 30 + int(seed % 7) * 20);
            ExpectSameAsPairwise(mesh.triangles, mesh.vertices, "seed " + std::to_string(seed) +
                                                                     " pool " + std::to_string(pool));
        }
}

TEST(LinkNeighbours, SameAsPairwiseOnAGridAndOnRealModels) {
    RandomMesh grid = MakeGridMesh(2000);
    ExpectSameAsPairwise(grid.triangles, grid.vertices, "grid");
    InitAllegroForTextures();
    for (const char *path : {"/usr/share/assimp/models/MS3D/jeep1.ms3d",
                             "/usr/share/assimp/models/MS3D/twospheres_withmats.ms3d",
                             "/usr/share/assimp/models/MS3D/Wuson.ms3d"}) {
        G3DObject object;
        ASSERT_EQ(object.LoadModel(path), 1) << errorMessage;
        // The arrays are copied out, so linking them again does not touch the loaded object.
        std::vector<Triangle> triangles(object.triangles.get(), object.triangles.get() + object.triangleCount);
        std::vector<Vector3> vertices(object.vertices.get(), object.vertices.get() + object.vertexCount);
        ExpectSameAsPairwise(triangles, vertices, path);
    }
}

TEST(LinkNeighbours, SameAsPairwiseWhereverTheVerticesCluster) {
    // Pressed into boxes from within the tolerance (every edge matches every edge) to a few
    // dozen tolerances wide, around cell edges (an offset) and far from the origin.
    const RandomMesh grid = MakeGridMesh(1500);
    for (float side : {0.0f, 0.0005f, 0.0009f, 0.002f, 0.0041f, 0.03f})
        for (float offset : {0.0f, 0.00199f, -1000.0f}) {
            RandomMesh mesh = Pressed(grid, side);
            for (Vector3 &v : mesh.vertices) v.x += offset, v.y -= offset;
            ExpectSameAsPairwise(mesh.triangles, mesh.vertices,
                                 "side " + std::to_string(side) + " offset " + std::to_string(offset));
        }
    for (unsigned seed = 1; seed <= 20; ++seed) {
        RandomMesh mesh = Pressed(MakeRandomMesh(seed, 40, 200), 0.0005f * float(seed % 5));
        ExpectSameAsPairwise(mesh.triangles, mesh.vertices, "random seed " + std::to_string(seed));
    }
}

Triangle Tri(int a, int b, int c) {
    Triangle t{};
    t.vertexIndices[0] = a, t.vertexIndices[1] = b, t.vertexIndices[2] = c;
    return t;
}

TEST(LinkNeighbours, PositionsWithinTheTolerance) {
    // Triangle 1 repeats the shared edge of triangle 0 through copies of its vertices.
    const struct {
        float offset;
        bool linked;
    } cases[] = {{0.0f, true}, {0.0005f, true}, {0.0009765625f, true}, {0.00101f, false}, {-0.002f, false}};
    for (const auto &c : cases) {
        // Vertices 3 and 4 are copies of 1 and 2, moved along x and y. The offset 0.0009765625 is
        // 2 to the power -10, so 1 + offset and 1 - offset are exact floats and the case is not
        // blurred by rounding. The negative offset checks that the size of the difference counts,
        // not its sign.
        std::vector<Vector3> v = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1 + c.offset, 0, 0}, {0, 1 - c.offset, 0}, {1, 1, 0}};
        std::vector<Triangle> t = {Tri(0, 1, 2), Tri(3, 5, 4)};
        LinkNeighbours(t.data(), 2, v.data());
        // Edge 1 of triangle 0 joins vertices 1 and 2; edge 2 of triangle 1 joins 4 and 3, their
        // copies, in the opposite direction.
        EXPECT_EQ(t[0].neighbours[1], c.linked ? 2 : 0) << c.offset;
        EXPECT_EQ(t[1].neighbours[2], c.linked ? 1 : 0) << c.offset;
        ExpectSameAsPairwise(t, v, "offset");
    }
}

TEST(LinkNeighbours, FirstLaterTriangleWinsAndLaterLinksOverwrite) {
    // Three triangles on one edge 0-1: 0 links to 1; 1's edge points back at 0; then 1
    // (whose edge is taken) does not look again, so 2 is linked by nobody.
    std::vector<Vector3> v = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}};
    std::vector<Triangle> t = {Tri(0, 1, 2), Tri(1, 0, 3), Tri(0, 1, 4)};
    LinkNeighbours(t.data(), 3, v.data());
    EXPECT_EQ(t[0].neighbours[0], 2);
    EXPECT_EQ(t[1].neighbours[0], 1);
    EXPECT_EQ(t[2].neighbours[0], 0);
    // A degenerate triangle with the edge twice gets both entries pointed back.
    std::vector<Triangle> d = {Tri(0, 1, 2), Tri(0, 1, 0)};
    LinkNeighbours(d.data(), 2, v.data());
    // Tri(0, 1, 0) has edges 0-1, 1-0 and 0-0, so entries 0 and 1 both match triangle 0.
    EXPECT_EQ(d[1].neighbours[0], 1);
    EXPECT_EQ(d[1].neighbours[1], 1);
    ExpectSameAsPairwise(t, v, "fan");
    ExpectSameAsPairwise(d, v, "degenerate");
}

TEST(LinkNeighbours, NonFiniteAndHugeCoordinates) {
    const float inf = INFINITY, nan = NAN;  // NOLINT
    // Vertices 4 and 5 have equal infinite x, yet inf - inf is NaN, so even identical points give
    // no ordinary difference here.
    std::vector<Vector3> v = {{nan, 0, 0}, {1, 0, 0}, {0, 1, 0}, {nan, 0, 0}, {inf, 1e30f, -1e30f},
                              {inf, 1e30f, -1e30f}, {3e38f, 0, 0}, {3e38f, 0, 0}};
    std::vector<Triangle> t = {Tri(0, 1, 2), Tri(1, 0, 4), Tri(3, 1, 2), Tri(4, 5, 6), Tri(5, 4, 7), Tri(6, 7, 0)};
    ExpectSameAsPairwise(t, v, "non-finite");
    // A NaN difference counts as near, so NaN components make a point near many others.
    const float wild[] = {nan, inf, -inf, 3e38f, -3e38f};
    for (unsigned seed = 1; seed <= 30; ++seed) {
        RandomMesh mesh = MakeRandomMesh(seed, 10, 60);
        for (size_t n = seed % 3; n < mesh.vertices.size(); n += 4) {
            // Steps from x to y or z by pointer, which relies on the three floats lying side by
            // side. With seed 1, vertex 1 gets component (1 + 1) % 3 = 2, which is z, and the
            // value wild[(7 + 1) % 5] = 3e38.
            float *component = &mesh.vertices[n].x + (n + seed) % 3;
            *component = wild[(n * 7 + seed) % 5];
        }
        ExpectSameAsPairwise(mesh.triangles, mesh.vertices, "wild seed " + std::to_string(seed));
    }
}

}  // namespace
