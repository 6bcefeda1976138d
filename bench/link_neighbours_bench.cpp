// LinkNeighbours against the pairwise definition on the same 20 000-triangle meshes: one
// whose triangles share vertices, and one where every triangle has its own three vertices
// so that every link is found through positions within the tolerance.
#include <benchmark/benchmark.h>

#include <vector>

#include "model/model_build.h"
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

BENCHMARK_TEMPLATE(BM_Link, SharedMesh, false)->Unit(benchmark::kMillisecond)->Name("LinkNeighbours/shared");
BENCHMARK_TEMPLATE(BM_Link, SharedMesh, true)->Unit(benchmark::kMillisecond)->Iterations(1)->Name("Pairwise/shared");
BENCHMARK_TEMPLATE(BM_Link, SplitMesh, false)->Unit(benchmark::kMillisecond)->Name("LinkNeighbours/split");
BENCHMARK_TEMPLATE(BM_Link, SplitMesh, true)->Unit(benchmark::kMillisecond)->Iterations(1)->Name("Pairwise/split");

}  // namespace
