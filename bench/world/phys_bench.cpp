// One simulation step of 1, 10 and 50 bodies resting on the floor of the large generated block world
// (step_1_ms, step_10_ms, step_50_ms), against two baselines in the same run: the same bodies stepped
// without a world (forces and RK4 only), and one body swept over every face of the chains (the
// brute-force contact check without the face grid).
#include "support/world/world_chains.h"
#include "tools/mkdata/maps/map_fixtures.h"
#include "world/phys_env.h"
#include "world/world_map.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <random>
#include <vector>

namespace {

WorldMap& blockWorld()
{
    static WorldMap* world = [] {
        const auto dir = std::filesystem::temp_directory_path() / "vt_phys_bench" / "data" / "map";
        std::filesystem::create_directories(dir);
        const auto facts = mapgen::writeBlockWorld(dir, "blocs", 40000, 11);
        auto* w = new WorldMap;
        w->addWad(facts.wadPath.string());
        w->load(facts.bspPath.string());
        testworld::linkWorldFaces(*w);
        return w;
    }();
    return *world;
}

// A place where a body (90 x 60) has floor under all its corners and nothing above: found by rays.
bool clearFloor(WorldMap& w, float x, float y)
{
    for (float dx : {-50.0f, 0.0f, 50.0f})
        for (float dy : {-40.0f, 0.0f, 40.0f}) {
            const TraceHit down = w.traceLine({x + dx, y + dy, 80}, {0, 0, -200});
            if (!down.hit || down.point.z > 1.0f || down.point.z < -1.0f)
                return false;
            const TraceHit up = w.traceLine({x + dx, y + dy, 1}, {0, 0, 150});
            if (up.hit)
                return false;
        }
    return true;
}

// Bodies placed on clear floor and stepped until they rest.
std::vector<std::unique_ptr<CPhysEnv>> restingBodies(int n, WorldMap* world)
{
    WorldMap& w = blockWorld();
    const FaceGrid& g = *w.faceGrid;
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> X(float(g.origin.x) + 60, float(g.origin.x) + g.dims[0] * g.cellSize - 60),
        Y(float(g.origin.y) + 60, float(g.origin.y) + g.dims[1] * g.cellSize - 60);
    std::vector<std::unique_ptr<CPhysEnv>> out;
    for (int tries = 0; static_cast<int>(out.size()) < n && tries < 100000; ++tries) {
        const float x = X(rng), y = Y(rng);
        if (!clearFloor(w, x, y))
            continue;
        auto b = std::make_unique<CPhysEnv>();
        b->world = &w;
        b->makeBox({x, y, 0});
        b->placeBody({x, y, 26}, {0, 0, 0});
        for (int i = 0; i < 200; ++i)
            b->simulate(0.16f, true);
        b->world = world;
        out.push_back(std::move(b));
    }
    return out;
}

void stepAll(benchmark::State& state, std::vector<std::unique_ptr<CPhysEnv>>& bodies, const char* counter)
{
    for (auto _ : state)
        for (auto& b : bodies)
            b->simulate(0.16f, true);
    state.counters[counter] = benchmark::Counter(static_cast<double>(state.iterations()) * 1e-3,
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    int passes = 0;
    for (auto& b : bodies)
        passes = std::max(passes, b->lastResolutionPasses);
    state.counters["max_passes"] = passes;
    state.counters["bodies"] = static_cast<double>(bodies.size());
}

void BM_Step(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    auto bodies = restingBodies(n, &blockWorld());
    const std::string name = "step_" + std::to_string(n) + "_ms";
    stepAll(state, bodies, name.c_str());
}
BENCHMARK(BM_Step)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMicrosecond);

void BM_StepWithoutWorld(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    auto bodies = restingBodies(n, nullptr);
    const std::string name = "baseline_" + std::to_string(n) + "_ms";
    stepAll(state, bodies, name.c_str());
}
BENCHMARK(BM_StepWithoutWorld)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMicrosecond);

// The same resting body with the grid set aside: every sweep tests every linked face.
void BM_StepOverAllChains(benchmark::State& state)
{
    WorldMap& w = blockWorld();
    auto bodies = restingBodies(1, &w);
    std::unique_ptr<FaceGrid> grid = std::move(w.faceGrid);
    stepAll(state, bodies, "chains_1_ms");
    w.faceGrid = std::move(grid);
}
BENCHMARK(BM_StepOverAllChains)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

BENCHMARK_MAIN();
