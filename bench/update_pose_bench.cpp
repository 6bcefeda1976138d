// UpdatePose of a 30-joint, 5 000-vertex model at fractional frames, for both model kinds,
// against the bare skinning loop: every bound vertex and normal transformed once by its
// joint's matrices (the normal made unit length); and of the same MS3D model with every
// vertex weighted to four joints, against the bare weighted loop. Counts allocations made
// while posing (there must be none).
#include <benchmark/benchmark.h>

#include <cstdlib>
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
void BareSkinning(solidar::G3DObject &model) {
    for (int32_t j = 0; j < model.jointCount; ++j) {
        const solidar::Joint &joint = model.joints[j];
        const solidar::Matrix3x4 matrix = joint.absoluteMatrix;
        solidar::Matrix3x4 normalMatrix;
        solidar::MatrixNormalTransform(matrix, normalMatrix);
        const float *m = matrix.m, *r = normalMatrix.m;
        for (int32_t n = 0; n < joint.vertexCount; ++n) {
            const int32_t v = joint.vertexIndices[n];
            const solidar::Vector3 &p = model.vertices[v], &q = model.normals[v];
            model.posedVertices[v] = {m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3],
                                      m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7],
                                      m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]};
            solidar::Vector3 normal{r[0] * q.x + r[1] * q.y + r[2] * q.z, r[4] * q.x + r[5] * q.y + r[6] * q.z,
                                    r[8] * q.x + r[9] * q.y + r[10] * q.z};
            solidar::Vector3Normalize(normal);
            model.posedNormals[v] = normal;
        }
    }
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

enum class Kind { Ms3d, Emd, Weighted };

template <Kind K>
void BM_PoseVsBareSkinning(benchmark::State &state) {
    TempDir dir;
    solidar::G3DObject model;
    std::string path = K == Kind::Emd ? WriteEmdModel(dir) : WriteMs3dModel(dir, K == Kind::Weighted);
    std::string animation = K == Kind::Emd ? dir.File("pose.esq") : path;
    if (model.LoadModel(path.c_str()) != 1 || model.jointCount != Joints ||
        model.LoadAnimation(0, 0, Frames, animation.c_str()) != 1) {
        state.SkipWithError(solidar::errorMessage);
        return;
    }
    if (model.weightedVertexCount != (K == Kind::Weighted ? Vertices : 0)) {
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
        if (K == Kind::Weighted)
            BareWeightedSkinning(model);
        else
            BareSkinning(model);
        benchmark::ClobberMemory();
        floor += bench_scenes::MicrosecondsSince(start);
        frame = frame < Frames ? frame + 0.37f : 0;
        state.SetIterationTime(us / 1e6);
    }
    state.counters["allocations"] = double(allocationCount - before);
    bench_scenes::ReportRatio(state, ours, floor);
}

BENCHMARK_TEMPLATE(BM_PoseVsBareSkinning, Kind::Ms3d)->Name("PoseVsBareSkinning/ms3d")->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_PoseVsBareSkinning, Kind::Emd)->Name("PoseVsBareSkinning/emd")->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_PoseVsBareSkinning, Kind::Weighted)->Name("PoseVsBareSkinning/weighted")->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
