// LinkNeighbours against the pairwise definition on the same 20 000-triangle meshes: one
// whose triangles share vertices, and one where every triangle has its own three vertices
// so that every link is found through positions within the tolerance. Then the same mesh
// of 65 000 triangles (the most a MilkShape file holds) pressed into a small box against
// itself as it is: the time may grow with the mesh, not with how its vertices cluster.
// Within 0.0009 every vertex is within the tolerance of every other and every edge
// matches every edge; within 0.05 each vertex is near a few dozen others.
#include <benchmark/benchmark.h>

#include <vector>

#include "model/model_build.h"
#include "support/bench_scenes.h"
#include "support/model_fixtures.h"

namespace {

using model_fixtures::RandomMesh;

RandomMesh SharedMesh() { return model_fixtures::MakeGridMesh(20000); }

RandomMesh SplitMesh() {
    RandomMesh shared = SharedMesh(), split;
    for (solidar::Triangle t : shared.triangles) {
        for (int32_t &corner : t.vertexIndices) {
            split.vertices.push_back(shared.vertices[corner]);
            split.vertices.back().x += 0.0004f;  // within the tolerance of its twins
            corner = int32_t(split.vertices.size() - 1);
        }
        split.triangles.push_back(t);
    }
    return split;
}

template <RandomMesh (*Make)(), bool Pairwise>
void BM_Link(benchmark::State &state) {
    RandomMesh mesh = Make();
    for (auto _ : state) {
        if (Pairwise)
            model_fixtures::PairwiseLinkNeighbours(mesh.triangles.data(), int(mesh.triangles.size()),
                                                   mesh.vertices.data());
        else
            solidar::LinkNeighbours(mesh.triangles.data(), int32_t(mesh.triangles.size()), mesh.vertices.data());
        benchmark::DoNotOptimize(mesh.triangles.data());
    }
    state.counters["triangles"] = double(mesh.triangles.size());
}

template <int SideMillionths>
void BM_ClusteredVsNormal(benchmark::State &state) {
    const RandomMesh normal = model_fixtures::MakeGridMesh(65000);
    const RandomMesh clustered = model_fixtures::Pressed(normal, float(SideMillionths) * 1e-6f);
    std::vector<solidar::Triangle> a = normal.triangles, b = clustered.triangles;
    double ours = 0, floor = 0;
    for (auto _ : state) {
        bench_scenes::Clock::time_point start = bench_scenes::Clock::now();
        solidar::LinkNeighbours(b.data(), int32_t(b.size()), clustered.vertices.data());
        benchmark::DoNotOptimize(b.data());
        ours += bench_scenes::MicrosecondsSince(start);
        start = bench_scenes::Clock::now();
        solidar::LinkNeighbours(a.data(), int32_t(a.size()), normal.vertices.data());
        benchmark::DoNotOptimize(a.data());
        floor += bench_scenes::MicrosecondsSince(start);
    }
    state.counters["triangles"] = double(a.size());
    bench_scenes::ReportRatio(state, ours, floor);
}

BENCHMARK_TEMPLATE(BM_ClusteredVsNormal, 900)->Unit(benchmark::kMillisecond)->Name("ClusteredVsNormal/within0.0009");
BENCHMARK_TEMPLATE(BM_ClusteredVsNormal, 50000)->Unit(benchmark::kMillisecond)->Name("ClusteredVsNormal/within0.05");
BENCHMARK_TEMPLATE(BM_Link, SharedMesh, false)->Unit(benchmark::kMillisecond)->Name("LinkNeighbours/shared");
BENCHMARK_TEMPLATE(BM_Link, SharedMesh, true)->Unit(benchmark::kMillisecond)->Iterations(1)->Name("Pairwise/shared");
BENCHMARK_TEMPLATE(BM_Link, SplitMesh, false)->Unit(benchmark::kMillisecond)->Name("LinkNeighbours/split");
BENCHMARK_TEMPLATE(BM_Link, SplitMesh, true)->Unit(benchmark::kMillisecond)->Iterations(1)->Name("Pairwise/split");

}  // namespace
