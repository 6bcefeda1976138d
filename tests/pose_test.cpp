#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "math/matrix3x4.h"
#include "model/g3d_object.h"
#include "model/model_build.h"
#include "model/pose_blend.h"
#include "support/allocation_counter.h"
#include "support/model_fixtures.h"

using namespace solidar;
using namespace model_fixtures;
namespace au = solidar_authoring;

namespace {

// Compares component by component, so a failure shows which axis is off. A tolerance of 0 asks for
// equal values.
void ExpectNear(const Vector3 &actual, const Vector3 &expected, float tolerance, const std::string &what) {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

// An MS3D model of two chained joints with bind rotations, keyed so that frame f (f = 0-4)
// translates the first joint by (f, 0, 0) and turns the second by f/10 about z.
struct Ms3dFixture {
    TempDir dir;
    G3DObject object;
    std::string path;
    explicit Ms3dFixture(bool zeroKeys = false) {
        au::Ms3dModel model = SquareMs3d();
        // This fifth vertex and vertex 2 hang on the arm (joint 1), vertex 1 on the root. Vertex 3
        // is left without a joint, and Ms3dChildFollowsItsParent relies on that.
        model.vertices.push_back({V(2, 3, 4), 1});
        model.vertices[1].boneIndex = 0;
        model.vertices[2].boneIndex = 1;
        // At one frame a second, key time f and frame f are the same number, so the loop below can
        // use f for both.
        model.fps = 1;
        au::Ms3dJoint root, arm;
        root.name = "root";
        root.position = V(0.5f, 0.25f, 0);
        root.rotation = V(0.3f, -0.2f, 0.1f);
        arm.name = "arm";
        arm.parentName = "root";
        arm.position = V(0, 1, 0.5f);
        arm.rotation = V(0, 0.4f, 0.7f);
        for (int f = 0; f < 5; ++f) {
            // With zeroKeys every key is the rest value, so any frame must give back the mesh as
            // it was loaded.
            float k = zeroKeys ? 0.0f : float(f);
            root.translationKeys.push_back({float(f), V(k, 0, 0)});
            root.rotationKeys.push_back({float(f), V(0, 0, 0)});
            arm.rotationKeys.push_back({float(f), V(0, 0, k / 10)});
        }
        model.joints = {root, arm};
        // One file serves as model and as animation. Its path is kept so that a test can load
        // further slots from it.
        path = dir.Write("m.ms3d", au::WriteMs3d(model));
        // Fatal assertions return from the function and cannot be used in a constructor, hence
        // EXPECT here.
        EXPECT_EQ(object.LoadModel(path.c_str()), 1);
        EXPECT_EQ(object.LoadAnimation(0, 0, 4, path.c_str()), 1);
    }
};

TEST(Pose, FrameSamplingAcrossTheSlot) {
    Ms3dFixture f;
    // The first joint's translation x equals the sampled key value for each frame.
    const struct {
        // Frame 1.25 lies a quarter of the way from key 1 to key 2 and gives 1.25. Frames outside
        // the slot are held at its ends, so -3 gives 0 and 4.5 gives 4; a frame that is not a
        // number gives the first key.
        float frame, translation;
    } cases[] = {{0, 0}, {-3, 0}, {0.25f, 0.25f}, {1.25f, 1.25f}, {1.5f, 1.5f}, {2.0f, 2},
                 {3.99f, 3.99f}, {4, 4}, {4.5f, 4}, {1e9f, 4}, {NAN, 0}};
    for (const auto &c : cases) {
        ASSERT_EQ(f.object.UpdatePose(0, c.frame), 1);
        // out = local x key; with no key rotation the key translation is rotated by the bind.
        Matrix3x4 key, expected;
        MatrixRotationZYX(key, Vector3{0, 0, 0});
        // Element 3 is the x translation: each row of the 3 x 4 matrix holds three rotation terms,
        // then the offset.
        key.m[3] = c.translation;
        MatrixMultiply(f.object.joints[0].localMatrix, key, expected);
        for (int i = 0; i < 12; ++i)
            EXPECT_NEAR(f.object.joints[0].absoluteMatrix.m[i], expected.m[i], 1e-5f) << c.frame;
    }
}

// Poses frame 2, moves away to frame 1 and comes back. Exact equality shows that a pose depends on
// the slot and frame alone and that nothing accumulates from one call to the next.
TEST(Pose, WholeFramesHitKeysExactly) {
    Ms3dFixture f;
    ASSERT_EQ(f.object.UpdatePose(0, 2.0f), 1);
    Matrix3x4 keyed = f.object.joints[1].absoluteMatrix;
    ASSERT_EQ(f.object.UpdatePose(0, 1.0f), 1);
    ASSERT_EQ(f.object.UpdatePose(0, 2.0f), 1);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(f.object.joints[1].absoluteMatrix.m[i], keyed.m[i]);
}

// The slot holds file frame 3 alone, so there is no second key to blend towards, and every
// requested frame, before or past it, must give identical matrices.
TEST(Pose, OneFrameSlotGivesKeyZeroEverywhere) {
    Ms3dFixture f;
    ASSERT_EQ(f.object.LoadAnimation(1, 3, 3, f.path.c_str()), 1);
    ASSERT_EQ(f.object.UpdatePose(1, 0), 1);
    Matrix3x4 first = f.object.joints[0].absoluteMatrix;
    for (float frame : {0.5f, 1.0f, 7.0f, -1.0f}) {
        ASSERT_EQ(f.object.UpdatePose(1, frame), 1);
        for (int i = 0; i < 12; ++i) EXPECT_EQ(f.object.joints[0].absoluteMatrix.m[i], first.m[i]);
    }
}

TEST(Pose, EmptyOrBadSlotChangesNothing) {
    Ms3dFixture f;
    ASSERT_EQ(f.object.UpdatePose(0, 3), 1);
    Vector3 before = f.object.posedVertices[2];
    // Slot 1 has nothing loaded and -1 is no slot at all. A refused call returns 0 and must leave
    // the pose of frame 3 standing, which the arm's vertex 2 shows.
    for (int slot : {1, 53, 54, -1}) EXPECT_EQ(f.object.UpdatePose(slot, 1), 0) << slot;
    EXPECT_EQ(f.object.posedVertices[2].x, before.x);
    EXPECT_EQ(f.object.posedVertices[2].y, before.y);
}

TEST(Pose, Ms3dZeroKeysReproduceTheLoadedMesh) {
    Ms3dFixture f(true);
    ASSERT_EQ(f.object.UpdatePose(0, 2.5f), 1);
    const Vector3 loaded[5] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 3, 4}};
    for (int v = 0; v < 5; ++v) ExpectNear(f.object.posedVertices[v], loaded[v], 1e-5f, std::to_string(v));
    // Normals too: the quad faces -z.
    for (int v = 0; v < 4; ++v) ExpectNear(f.object.posedNormals[v], Vector3{0, 0, -1}, 1e-5f, std::to_string(v));
}

TEST(Pose, Ms3dChildFollowsItsParent) {
    Ms3dFixture f;
    ASSERT_EQ(f.object.UpdatePose(0, 3), 1);
    // Vertex 2 (bound to the arm) as the definition builds it.
    const Joint &root = f.object.joints[0], &arm = f.object.joints[1];
    Matrix3x4 rootKey, armKey, rootAbs, armOut, armAbs;
    MatrixTranslation(rootKey, Vector3{3, 0, 0});
    MatrixRotationZYX(armKey, Vector3{0, 0, 0.3f});
    MatrixMultiply(root.localMatrix, rootKey, rootAbs);
    MatrixMultiply(arm.localMatrix, armKey, armOut);
    MatrixMultiply(rootAbs, armOut, armAbs);
    Vector3 expected;
    // The object keeps a bound vertex in its joint's own space, so the joint's absolute matrix
    // alone carries it into the model. With zero keys the same product gives back the loaded
    // position.
    MatrixTransformPoint(armAbs, f.object.vertices[2], expected);
    ExpectNear(f.object.posedVertices[2], expected, 1e-5f, "arm vertex");
    EXPECT_EQ(f.object.posedVertices[3].x, 0.0f) << "unbound vertices never move";
}

// Rigid and weighted vertices alike.
TEST(Pose, PosingAllocatesNothing) {
    Ms3dFixture f;
    TempDir dir;
    G3DObject bar;
    const std::string barPath = dir.Write("bar.ms3d", au::WriteMs3d(BentBarMs3d(true)));
    ASSERT_EQ(bar.LoadModel(barPath.c_str()), 1);
    ASSERT_EQ(bar.LoadAnimation(0, 0, 1, barPath.c_str()), 1);
    ASSERT_GT(bar.weightedVertexCount, 0);
    long before = allocationCount;
    // The counter sees this program's allocations. A call, not a new-expression, which an
    // optimiser may leave out.
    ::operator delete(::operator new(sizeof(int)));
    ASSERT_EQ(allocationCount, before + 1);
    before = allocationCount;
    for (float frame = 0; frame < 5; frame += 0.1f) {
        f.object.UpdatePose(0, frame);
        bar.UpdatePose(0, frame / 5);
    }
    EXPECT_EQ(allocationCount, before);
}

// An EMD model: a root joint with its pivot at (1, 0, 0) and a child pivoting at (2, 0, 0).
struct EmdFixture {
    TempDir dir;
    G3DObject object;
    std::string esq;
    // Each joint repeats one key over all four frames, so the frame a test asks for does not
    // affect the result. Vertex 0 follows the root, vertex 1 the child and vertex 2 no joint.
    explicit EmdFixture(const au::EsqFrame &rootFrame, const au::EsqFrame &childFrame = {}) {
        au::EmdModel model;
        model.textures = {""};
        model.vertices = {{V(3, 0, 0), 0}, {V(3, 1, 0), 1}, {V(0, 0, 5), -1}};
        au::EmdTriangle t;
        t.vertexIndices[0] = 0, t.vertexIndices[1] = 1, t.vertexIndices[2] = 2;
        model.triangles = {t};
        au::EsqSequence sequence;
        au::EsqJoint root, child;
        root.pivot = V(1, 0, 0);
        child.pivot = V(2, 0, 0);
        child.parent = 0;
        root.frames.assign(4, rootFrame);
        child.frames.assign(4, childFrame);
        sequence.joints = {root, child};
        esq = dir.Write("e.esq", au::WriteEsq(sequence));
        EXPECT_EQ(object.LoadModel(dir.Write("e.emd", au::WriteEmd(model)).c_str()), 1);
        EXPECT_EQ(object.LoadAnimation(0, 0, 3, esq.c_str()), 1);
    }
};

TEST(Pose, EmdRestKeysReproduceTheLoadedMesh) {
    EmdFixture f(au::EsqFrame{});
    ASSERT_EQ(f.object.UpdatePose(0, 1.5f), 1);
    ExpectNear(f.object.posedVertices[0], Vector3{3, 0, 0}, 1e-6f, "root vertex");
    ExpectNear(f.object.posedVertices[1], Vector3{3, 1, 0}, 1e-6f, "child vertex");
    // Elements 0, 5 and 10 are the diagonal of the 3 x 4 matrix: at rest the pivots cancel out and
    // leave the identity.
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(f.object.joints[1].absoluteMatrix.m[i], i % 5 == 0 ? 1 : 0, 1e-6f);
}

TEST(Pose, EmdScaleActsAboutThePivotAndIsInherited) {
    EmdFixture f(au::EsqFrame{V(0, 0, 0), V(2, 2, 2), V(0, 0, 0)});
    ASSERT_EQ(f.object.UpdatePose(0, 0), 1);
    // Root vertex (3,0,0): pivot 1 + 2 x 2 = 5. Child vertex (3,1,0): its own map is the
    // identity, then the root doubles about (1,0,0): (5, 2, 0).
    ExpectNear(f.object.posedVertices[0], Vector3{5, 0, 0}, 1e-6f, "root vertex");
    ExpectNear(f.object.posedVertices[1], Vector3{5, 2, 0}, 1e-6f, "child vertex");
    ExpectNear(f.object.posedVertices[2], Vector3{0, 0, 5}, 0, "unbound vertex");
    // Normals stay unit length: a scaled joint is not a brighter one.
    const Vector3 &n = f.object.posedNormals[0];
    EXPECT_NEAR(std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z), 1.0f, 1e-5f);
}

TEST(Pose, EmdRotationAboutThePivotThenTranslation) {
    // A quarter turn about z (64 units) and a translation, on the child only.
    EmdFixture f(au::EsqFrame{}, au::EsqFrame{V(0, 0, 10), V(1, 1, 1), V(0, 0, 64)});
    ASSERT_EQ(f.object.UpdatePose(0, 2), 1);
    // (3,1,0) - pivot (2,0,0) = (1,1,0), turned: (-1,1,0), + (0,0,10), + pivot: (1,1,10).
    ExpectNear(f.object.posedVertices[1], Vector3{1, 1, 10}, 1e-5f, "child vertex");
    // A child's key must not reach its parent, so the root's vertex stays put.
    ExpectNear(f.object.posedVertices[0], Vector3{3, 0, 0}, 1e-6f, "root vertex");
}

// The MS3D keys carry no scale, and the scale of 3 in slot 0 must not leak into slot 1. With it,
// the root vertex would land at x = 1 + 3 x 2 = 7; without it, (3, 0, 0) only moves up by the
// key's (0, 1, 0).
TEST(Pose, EmdPlayingAnMs3dSlotUsesUnitScale) {
    EmdFixture f(au::EsqFrame{V(0, 0, 0), V(3, 3, 3), V(0, 0, 0)});
    au::Ms3dModel anim = SquareMs3d();
    anim.joints = {au::Ms3dJoint{}, au::Ms3dJoint{}};
    anim.joints[0].name = "a";
    anim.joints[1].name = "b";
    anim.joints[0].translationKeys = {{0, V(0, 1, 0)}};
    std::string path = f.dir.Write("walk.ms3d", au::WriteMs3d(anim));
    ASSERT_EQ(f.object.LoadAnimation(1, 0, 0, path.c_str()), 1);
    ASSERT_EQ(f.object.UpdatePose(1, 0), 1);
    ExpectNear(f.object.posedVertices[0], Vector3{3, 1, 0}, 1e-6f, "root vertex");
}

}  // namespace

namespace {

// Comparing bytes is stricter than ==: it tells -0 from 0 and accepts a NaN that has the same
// bits.
bool SameBits(const Vector3 &a, const Vector3 &b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

// Vertices are skinned in groups: whatever the group, each posed vertex and normal has the
// bits of one vertex moved, turned and normalised alone, zero and underflowing normals too.
TEST(Pose, EveryVertexOfAJointGetsTheBitsOfSkinningItAlone) {
    au::Ms3dModel model = SquareMs3d();
    for (int v = 0; v < 7; ++v) model.vertices.push_back({V(0.3f * v, 2 - v, 0.7f * v), 0});
    for (au::Ms3dVertex &vertex : model.vertices) vertex.boneIndex = 0;
    au::Ms3dJoint root;
    root.name = "root";
    root.rotation = V(0.3f, -0.2f, 0.1f);
    for (int f = 0; f < 3; ++f) {
        root.translationKeys.push_back({float(f), V(0.5f * f, 1, -2)});
        root.rotationKeys.push_back({float(f), V(0.2f * f, 0.7f, -0.1f * f)});
    }
    model.joints = {root};
    model.fps = 1;
    TempDir dir;
    G3DObject object;
    const std::string path = dir.Write("m.ms3d", au::WriteMs3d(model));
    ASSERT_EQ(object.LoadModel(path.c_str()), 1);
    ASSERT_EQ(object.LoadAnimation(0, 0, 2, path.c_str()), 1);
    ASSERT_EQ(object.vertexCount, 11);  // two groups of four and three left over
    const Vector3 normals[] = {{0, 0, 0}, {1e-30f, 0, 0}, {0.3f, -2, 5}, {0, 0, 0}, {-1, 1e-20f, 0}};
    for (int k = 0; k < 5; ++k) object.normals[k * 2] = normals[k];
    ArrangeSkinBlocks(object);  // posing's own copy of the normals
    ASSERT_EQ(object.UpdatePose(0, 1.25f), 1);
    Matrix3x4 normalMatrix;
    MatrixNormalTransform(object.joints[0].absoluteMatrix, normalMatrix);
    for (int v = 0; v < object.vertexCount; ++v) {
        Vector3 point, normal;
        MatrixTransformPoint(object.joints[0].absoluteMatrix, object.vertices[v], point);
        MatrixRotatePoint(normalMatrix, object.normals[v], normal);
        Vector3Normalize(normal);
        EXPECT_TRUE(SameBits(object.posedVertices[v], point)) << v;
        EXPECT_TRUE(SameBits(object.posedNormals[v], normal)) << v;
    }
}

namespace {

struct LoadedBar {
    TempDir dir;
    G3DObject object;
    explicit LoadedBar(bool weighted) {
        const std::string path = dir.Write("bar.ms3d", au::WriteMs3d(BentBarMs3d(weighted)));
        EXPECT_EQ(object.LoadModel(path.c_str()), 1) << errorMessage;
        EXPECT_EQ(object.LoadAnimation(0, 0, 1, path.c_str()), 1) << errorMessage;
    }
};

float Distance(const Vector3 &a, const Vector3 &b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

}  // namespace

// The halves of the bar meet where they are weighted to both joints, whatever the bend; bound
// each to its own joint they part as soon as it bends.
TEST(Pose, WeightsKeepABentBarWhole) {
    const struct {
        bool weighted;
        float frame;
        float gapAbove, gapBelow;  // the widest gap between the halves' vertices at x = 1
    } cases[] = {
        {true, 0, -1, 1e-6f},   {true, 0.5f, -1, 1e-5f}, {true, 1, -1, 1e-5f},
        {false, 0, -1, 1e-6f},  {false, 0.5f, 0.07f, 0.08f}, {false, 1, 0.14f, 0.15f},
    };
    for (const auto &c : cases) {
        LoadedBar bar(c.weighted);
        EXPECT_EQ(bar.object.weightedVertexCount, c.weighted ? 8 : 0);
        ASSERT_EQ(bar.object.UpdatePose(0, c.frame), 1);
        float gap = 0;
        for (int k = 0; k < 4; ++k)
            gap = std::max(gap, Distance(bar.object.posedVertices[4 + k], bar.object.posedVertices[8 + k]));
        EXPECT_GT(gap, c.gapAbove) << c.weighted << " at " << c.frame;
        EXPECT_LT(gap, c.gapBelow) << c.weighted << " at " << c.frame;
        // The far end follows b alone: a quarter turn about (1, 0, 0) takes (2, y, z) to (1 - y, 1, z).
        if (c.frame == 1)
            ExpectNear(bar.object.posedVertices[15], Vector3{0.9f, 1, 0.1f}, 1e-5f, "far end");
    }
}

// A weighted vertex goes where its joints would take it, each by its weight, and its normal
// is the unit vector along their weighted sum.
TEST(Pose, AWeightedVertexIsTheWeightedSumOfItsJointsPlaces) {
    const struct {
        int8_t own, first, second, third;
        uint8_t weights[3];
        float share[2];  // of joints a and b
    } cases[] = {
        {0, 1, -1, -1, {50, 50, 0}, {0.5f, 0.5f}},
        {1, 0, -1, -1, {25, 75, 0}, {0.75f, 0.25f}},
        {0, 1, 0, 1, {10, 20, 30}, {0.4f, 0.6f}},
        {-1, 0, 1, -1, {30, 10, 30}, {0.25f, 0.75f}},
    };
    // Vertex 13 (on the far half) bound to a alone and to b alone, for the two places.
    Vector3 places[2], normals[2];
    for (int j = 0; j < 2; ++j) {
        au::Ms3dModel model = BentBarMs3d(false);
        model.vertices[13].boneIndex = int8_t(j);
        TempDir dir;
        G3DObject object;
        const std::string path = dir.Write("rigid.ms3d", au::WriteMs3d(model));
        ASSERT_EQ(object.LoadModel(path.c_str()), 1);
        ASSERT_EQ(object.LoadAnimation(0, 0, 1, path.c_str()), 1);
        ASSERT_EQ(object.UpdatePose(0, 0.6f), 1);
        places[j] = object.posedVertices[13];
        normals[j] = object.posedNormals[13];
    }
    for (const auto &c : cases) {
        au::Ms3dModel model = BentBarMs3d(false);
        model.sections = true;
        au::Ms3dVertex &v = model.vertices[13];
        v.boneIndex = c.own;
        v.joints[0] = c.first, v.joints[1] = c.second, v.joints[2] = c.third;
        std::memcpy(v.weights, c.weights, 3);
        TempDir dir;
        G3DObject object;
        const std::string path = dir.Write("weighted.ms3d", au::WriteMs3d(model));
        ASSERT_EQ(object.LoadModel(path.c_str()), 1) << errorMessage;
        ASSERT_EQ(object.LoadAnimation(0, 0, 1, path.c_str()), 1);
        ASSERT_EQ(object.weightedVertexCount, 1);
        ASSERT_EQ(object.UpdatePose(0, 0.6f), 1);
        const float a = c.share[0], b = c.share[1];
        const Vector3 place{a * places[0].x + b * places[1].x, a * places[0].y + b * places[1].y,
                            a * places[0].z + b * places[1].z};
        Vector3 normal{a * normals[0].x + b * normals[1].x, a * normals[0].y + b * normals[1].y,
                       a * normals[0].z + b * normals[1].z};
        Vector3Normalize(normal);
        const std::string what = std::to_string(a) + " of a";
        ExpectNear(object.posedVertices[13], place, 1e-5f, what);
        ExpectNear(object.posedNormals[13], normal, 1e-5f, what);
    }
}

// A cross-fade poses the weighted vertices too: at its end they stand where the pose puts
// them, at its start where the pose it fades from had them.
TEST(Pose, CrossFadesMoveWeightedVerticesToo) {
    LoadedBar bar(true);
    std::vector<JointPose> from(static_cast<size_t>(bar.object.jointCount));
    ASSERT_EQ(CapturePose(bar.object, 0, 0, 1, from.data()), 1);
    ASSERT_EQ(bar.object.UpdatePose(0, 1), 1);
    const Vector3 bent = bar.object.posedVertices[4];
    ASSERT_EQ(bar.object.UpdatePose(0, 0), 1);
    const Vector3 straight = bar.object.posedVertices[4];
    ASSERT_EQ(UpdateBlendedPose(bar.object, 0, 1, from.data(), 1), 1);
    ExpectNear(bar.object.posedVertices[4], bent, 1e-5f, "at the end");
    ASSERT_EQ(UpdateBlendedPose(bar.object, 0, 1, from.data(), 0), 1);
    ExpectNear(bar.object.posedVertices[4], straight, 1e-5f, "at the start");
}
