// UpdatePose of a 30-joint, 5 000-vertex model at fractional frames, for both model kinds,
// against the bare skinning loop done four vertices at a time over the copies posing reads:
// every bound vertex and normal transformed once by its joint's matrices (the normal made
// unit length), with the same bits as the one-at-a-time loop. The same four-lane loop reading
// the model's own scattered vertices (lanes_us, ratio_lanes) and the one-at-a-time loop
// (scalar_us, ratio_scalar) are timed alongside; and of the
// same MS3D model with every vertex weighted to four joints, against the bare weighted loop.
// Counts allocations made while posing (there must be none).
#include <benchmark/benchmark.h>
#include <xmmintrin.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <new>
#include <string>

#include "math/matrix3x4.h"
#include "math/vector3.h"
#include "model/g3d_object.h"
#include "support/allocation_counter.h"
#include "support/bench_scenes.h"
#include "support/model_fixtures.h"

namespace {

namespace au = solidar_authoring;
using model_fixtures::V;
// With 5000 vertices taken three at a time the meshes get 1666 triangles, and vertices 4998 and
// 4999 lie in none. They are still bound to joints, so they count in the skinning work.
constexpr int Joints = 30, Vertices = 5000, Frames = 24;

// A chain of joints, each vertex bound to one of them (weighted: to four, 40, 30, 20 and
// 10 percent), keys on every frame.
std::string WriteMs3dModel(const TempDir &dir, bool weighted = false) {
    au::Ms3dModel model;
    model.fps = 24;
    model.sections = weighted;
    for (int v = 0; v < Vertices; ++v) {
        au::Ms3dVertex vertex{V(float(v % 17), float(v % 29) * 0.5f, float(v % 7)), int8_t(v % Joints)};
        for (int k = 0; k < 3; ++k) vertex.joints[k] = int8_t((v + 1 + 6 * k) % Joints);
        if (weighted) vertex.weights[0] = 40, vertex.weights[1] = 30, vertex.weights[2] = 20;
        model.vertices.push_back(vertex);
    }
    for (int t = 0; t + 2 < Vertices; t += 3) {
        au::Ms3dTriangle triangle;
        for (int k = 0; k < 3; ++k) triangle.vertexIndices[k] = uint16_t(t + k);
        model.triangles.push_back(triangle);
    }
    for (int j = 0; j < Joints; ++j) {
        au::Ms3dJoint joint;
        joint.name = "j" + std::to_string(j);
        if (j > 0) joint.parentName = "j" + std::to_string(j - 1);
        joint.position = V(0, 0.5f, 0);
        joint.rotation = V(0.01f * j, 0.02f, 0);
        for (int f = 0; f <= Frames; ++f) {
            joint.rotationKeys.push_back({f / 24.0f, V(0.1f * f, 0, 0.05f * j)});
            joint.translationKeys.push_back({f / 24.0f, V(0, 0.01f * f, 0)});
        }
        model.joints.push_back(joint);
    }
    return dir.Write("pose.ms3d", au::WriteMs3d(model));
}

// Writes two files but returns only the path of the mesh. The caller finds the animation by its
// name, pose.esq, so the two names must stay in step.
std::string WriteEmdModel(const TempDir &dir) {
    au::EmdModel model;
    model.textures = {""};
    for (int v = 0; v < Vertices; ++v)
        model.vertices.push_back({V(float(v % 17), float(v % 29) * 0.5f, float(v % 7)), int16_t(v % Joints)});
    for (int t = 0; t + 2 < Vertices; t += 3) {
        au::EmdTriangle triangle;
        for (int k = 0; k < 3; ++k) triangle.vertexIndices[k] = uint16_t(t + k);
        model.triangles.push_back(triangle);
    }
    au::EsqSequence sequence;
    for (int j = 0; j < Joints; ++j) {
        au::EsqJoint joint;
        joint.pivot = V(0, 0.5f * j, 0);
        // Joint 0 gets parent -1, which marks the root.
        joint.parent = int16_t(j - 1);
        for (int f = 0; f < au::EsqFrameCount; ++f)
            joint.frames.push_back({V(0, 0.01f * f, 0), V(1, 1 + 0.001f * f, 1), V(float(f % 32), 0, float(j))});
        sequence.joints.push_back(joint);
    }
    dir.Write("pose.esq", au::WriteEsq(sequence));
    return dir.Write("pose.emd", au::WriteEmd(model));
}

// The floor: each bound vertex transformed once by its joint's matrix and each normal by
// the joint's normal matrix and made unit length, as the last UpdatePose left the joints,
// with nothing of the joint arithmetic around it.
// One vertex and its normal, by the joint's matrix m and normal matrix r.
inline void SkinVertex(solidar::G3DObject &model, const float *m, const float *r, int32_t v) {
    const solidar::Vector3 &p = model.vertices[v], &q = model.normals[v];
    model.posedVertices[v] = {m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3], m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7],
                              m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]};
    solidar::Vector3 normal{r[0] * q.x + r[1] * q.y + r[2] * q.z, r[4] * q.x + r[5] * q.y + r[6] * q.z,
                            r[8] * q.x + r[9] * q.y + r[10] * q.z};
    solidar::Vector3Normalize(normal);
    model.posedNormals[v] = normal;
}

void BareSkinning(solidar::G3DObject &model) {
    for (int32_t j = 0; j < model.jointCount; ++j) {
        const solidar::Joint &joint = model.joints[j];
        const solidar::Matrix3x4 matrix = joint.absoluteMatrix;
        solidar::Matrix3x4 normalMatrix;
        solidar::MatrixNormalTransform(matrix, normalMatrix);
        for (int32_t n = 0; n < joint.vertexCount; ++n) SkinVertex(model, matrix.m, normalMatrix.m, joint.vertexIndices[n]);
    }
}

// A joint's matrix and normal matrix, each element in all four lanes.
struct JointLanes {
    __m128 m[12], r[12];

    explicit JointLanes(const solidar::Joint &joint) {
        const solidar::Matrix3x4 matrix = joint.absoluteMatrix;
        solidar::Matrix3x4 normalMatrix;
        solidar::MatrixNormalTransform(matrix, normalMatrix);
        for (int i = 0; i < 12; ++i) {
            m[i] = _mm_set1_ps(matrix.m[i]);
            r[i] = _mm_set1_ps(normalMatrix.m[i]);
        }
    }
};

// Four vertices (places p, normals q, a lane each) skinned by the joint, each lane doing the
// scalar loop's operations in its order (no fused multiply-add; IEEE square root and
// division), so that its results are the scalar loop's bit for bit; stored at vertices.
inline void SkinFour(const JointLanes &joint, __m128 px, __m128 py, __m128 pz, __m128 qx, __m128 qy, __m128 qz,
                     const int32_t *vertices, solidar::G3DObject &model) {
    auto row = [](const __m128 *a, int i, __m128 x, __m128 y, __m128 z) {
        return _mm_add_ps(_mm_add_ps(_mm_mul_ps(a[i], x), _mm_mul_ps(a[i + 1], y)), _mm_mul_ps(a[i + 2], z));
    };
    const __m128 *m = joint.m, *r = joint.r;
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    alignas(16) float out[6][4];
    _mm_store_ps(out[0], _mm_add_ps(row(m, 0, px, py, pz), m[3]));
    _mm_store_ps(out[1], _mm_add_ps(row(m, 4, px, py, pz), m[7]));
    _mm_store_ps(out[2], _mm_add_ps(row(m, 8, px, py, pz), m[11]));
    const __m128 nx = row(r, 0, qx, qy, qz), ny = row(r, 4, qx, qy, qz), nz = row(r, 8, qx, qy, qz);
    const __m128 length =
        _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, nx), _mm_mul_ps(ny, ny)), _mm_mul_ps(nz, nz)));
    // A zero length leaves the normal as it is: a factor of one.
    const __m128 isZero = _mm_cmpeq_ps(length, zero);
    const __m128 inverse = _mm_or_ps(_mm_and_ps(isZero, one), _mm_andnot_ps(isZero, _mm_div_ps(one, length)));
    _mm_store_ps(out[3], _mm_mul_ps(nx, inverse));
    _mm_store_ps(out[4], _mm_mul_ps(ny, inverse));
    _mm_store_ps(out[5], _mm_mul_ps(nz, inverse));
    for (int k = 0; k < 4; ++k) {
        model.posedVertices[vertices[k]] = {out[0][k], out[1][k], out[2][k]};
        model.posedNormals[vertices[k]] = {out[3][k], out[4][k], out[5][k]};
    }
}

// The same per-vertex work four vertices at a time, gathered from where they lie: the floor
// a four-lane posing was first held to.
void BareSkinningLanes(solidar::G3DObject &model) {
    for (int32_t j = 0; j < model.jointCount; ++j) {
        const solidar::Joint &joint = model.joints[j];
        const JointLanes lanes(joint);
        int32_t n = 0;
        for (; n + 4 <= joint.vertexCount; n += 4) {
            const int32_t *v = joint.vertexIndices.get() + n;
            const solidar::Vector3 *p[4], *q[4];
            for (int k = 0; k < 4; ++k) {
                p[k] = &model.vertices[v[k]];
                q[k] = &model.normals[v[k]];
            }
            SkinFour(lanes, _mm_setr_ps(p[0]->x, p[1]->x, p[2]->x, p[3]->x), _mm_setr_ps(p[0]->y, p[1]->y, p[2]->y, p[3]->y),
                     _mm_setr_ps(p[0]->z, p[1]->z, p[2]->z, p[3]->z), _mm_setr_ps(q[0]->x, q[1]->x, q[2]->x, q[3]->x),
                     _mm_setr_ps(q[0]->y, q[1]->y, q[2]->y, q[3]->y), _mm_setr_ps(q[0]->z, q[1]->z, q[2]->z, q[3]->z), v,
                     model);
        }
        if (n < joint.vertexCount) {
            const solidar::Matrix3x4 matrix = joint.absoluteMatrix;
            solidar::Matrix3x4 normalMatrix;
            solidar::MatrixNormalTransform(matrix, normalMatrix);
            for (; n < joint.vertexCount; ++n) SkinVertex(model, matrix.m, normalMatrix.m, joint.vertexIndices[n]);
        }
    }
}

// The same loop over the copies posing reads (the model's skin blocks: each joint's vertices
// and normals four to a block, side by side), so that the gathering is not what tells the two
// apart: the floor posing is held to now.
void BareSkinningBlocks(solidar::G3DObject &model) {
    for (int32_t j = 0; j < model.jointCount; ++j) {
        const solidar::Joint &joint = model.joints[j];
        const JointLanes lanes(joint);
        const solidar::SkinBlock *blocks = model.skinBlocks.get() + joint.firstBlock;
        for (const solidar::SkinBlock *b = blocks; b != blocks + joint.blockCount; ++b)
            SkinFour(lanes, _mm_loadu_ps(b->x), _mm_loadu_ps(b->y), _mm_loadu_ps(b->z), _mm_loadu_ps(b->normalX),
                     _mm_loadu_ps(b->normalY), _mm_loadu_ps(b->normalZ), b->vertex, model);
    }
}

// The posed vertices and normals, to compare two skinnings bit for bit.
std::vector<uint8_t> PosedBytes(const solidar::G3DObject &model) {
    const size_t bytes = size_t(model.vertexCount) * sizeof(solidar::Vector3);
    std::vector<uint8_t> out(2 * bytes);
    std::memcpy(out.data(), model.posedVertices.get(), bytes);
    std::memcpy(out.data() + bytes, model.posedNormals.get(), bytes);
    return out;
}

template <bool Emd>
void BM_PoseVsBareSkinning(benchmark::State &state) {
    TempDir dir;
    solidar::G3DObject model;
    std::string path = Emd ? WriteEmdModel(dir) : WriteMs3dModel(dir);
    std::string animation = Emd ? dir.File("pose.esq") : path;
    if (model.LoadModel(path.c_str()) != 1 || model.jointCount != Joints ||
        model.LoadAnimation(0, 0, Frames, animation.c_str()) != 1) {
        state.SkipWithError(solidar::errorMessage);
        return;
    }
    model.UpdatePose(0, 3.3f);
    BareSkinning(model);
    const std::vector<uint8_t> scalar = PosedBytes(model);
    BareSkinningLanes(model);
    const bool lanesSame = PosedBytes(model) == scalar;
    BareSkinningBlocks(model);
    if (!lanesSame || PosedBytes(model) != scalar) {
        state.SkipWithError("the four-lane skinning does not give the scalar loop's bits");
        return;
    }
    float frame = 0;
    double ours = 0, floor = 0, lanes = 0, scalarFloor = 0;
    const long before = allocationCount;
    for (auto _ : state) {
        bench_scenes::Clock::time_point start = bench_scenes::Clock::now();
        model.UpdatePose(0, frame);
        benchmark::ClobberMemory();
        const double us = bench_scenes::MicrosecondsSince(start);
        ours += us;
        start = bench_scenes::Clock::now();
        BareSkinningBlocks(model);
        benchmark::ClobberMemory();
        floor += bench_scenes::MicrosecondsSince(start);
        start = bench_scenes::Clock::now();
        BareSkinningLanes(model);
        benchmark::ClobberMemory();
        lanes += bench_scenes::MicrosecondsSince(start);
        start = bench_scenes::Clock::now();
        BareSkinning(model);
        benchmark::ClobberMemory();
        scalarFloor += bench_scenes::MicrosecondsSince(start);
        frame = frame < Frames ? frame + 0.37f : 0;
        state.SetIterationTime(us / 1e6);
    }
    state.counters["allocations"] = double(allocationCount - before);
    bench_scenes::ReportRatio(state, ours, floor);
    state.counters["lanes_us"] = lanes / double(state.iterations());
    state.counters["ratio_lanes"] = lanes > 0 ? ours / lanes : 0;
    state.counters["scalar_us"] = scalarFloor / double(state.iterations());
    state.counters["ratio_scalar"] = scalarFloor > 0 ? ours / scalarFloor : 0;
}

// The weighted floor: each joint's map from model space and its normal map, then each
// weighted vertex moved by each of its joints' maps and its normal turned by each of their
// normal maps, the results summed by weight and the normal made unit length.
void BareWeightedSkinning(solidar::G3DObject &model) {
    solidar::Matrix3x4 skins[Joints], normals[Joints];
    for (int32_t j = 0; j < model.jointCount; ++j) {
        solidar::MatrixMultiply(model.joints[j].absoluteMatrix, model.joints[j].inverseBindMatrix, skins[j]);
        solidar::MatrixNormalTransform(skins[j], normals[j]);
    }
    for (int32_t n = 0; n < model.weightedVertexCount; ++n) {
        const solidar::WeightedVertex &w = model.weightedVertices[n];
        const solidar::Vector3 &p = model.vertices[w.vertex], &q = model.normals[w.vertex];
        solidar::Vector3 point{0, 0, 0}, normal{0, 0, 0};
        for (int k = 0; k < solidar::MaxVertexJoints; ++k) {
            solidar::Vector3 moved, turned;
            solidar::MatrixTransformPoint(skins[w.joints[k]], p, moved);
            solidar::MatrixRotatePoint(normals[w.joints[k]], q, turned);
            const float weight = w.weights[k];
            point = {point.x + weight * moved.x, point.y + weight * moved.y, point.z + weight * moved.z};
            normal = {normal.x + weight * turned.x, normal.y + weight * turned.y, normal.z + weight * turned.z};
        }
        solidar::Vector3Normalize(normal);
        model.posedVertices[w.vertex] = point;
        model.posedNormals[w.vertex] = normal;
    }
}

void BM_WeightedPoseVsBareWeightedSkinning(benchmark::State &state) {
    TempDir dir;
    solidar::G3DObject model;
    std::string path = WriteMs3dModel(dir, true);
    if (model.LoadModel(path.c_str()) != 1 || model.jointCount != Joints ||
        model.LoadAnimation(0, 0, Frames, path.c_str()) != 1) {
        state.SkipWithError(solidar::errorMessage);
        return;
    }
    if (model.weightedVertexCount != Vertices) {
        state.SkipWithError("the model's vertices are not weighted as written");
        return;
    }
    float frame = 0;
    double ours = 0, floor = 0;
    const long before = allocationCount;
    for (auto _ : state) {
        bench_scenes::Clock::time_point start = bench_scenes::Clock::now();
        model.UpdatePose(0, frame);
        benchmark::ClobberMemory();
        const double us = bench_scenes::MicrosecondsSince(start);
        ours += us;
        start = bench_scenes::Clock::now();
        BareWeightedSkinning(model);
        benchmark::ClobberMemory();
        floor += bench_scenes::MicrosecondsSince(start);
        frame = frame < Frames ? frame + 0.37f : 0;
        state.SetIterationTime(us / 1e6);
    }
    state.counters["allocations"] = double(allocationCount - before);
    bench_scenes::ReportRatio(state, ours, floor);
}

BENCHMARK_TEMPLATE(BM_PoseVsBareSkinning, false)->Name("PoseVsBareSkinning/ms3d")->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_PoseVsBareSkinning, true)->Name("PoseVsBareSkinning/emd")->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WeightedPoseVsBareWeightedSkinning)->Name("PoseVsBareSkinning/weighted")->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
