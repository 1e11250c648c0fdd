// One simulation step of 1, 10 and 50 bodies resting on the floor of the large generated block world
// (step_1_ms, step_10_ms, step_50_ms), and of 10 bodies tumbling into corners between walls (tumble_10_*),
// against baselines in the same run: the same bodies stepped without a world (forces and RK4 only), and one
// body swept over every face of the chains (the brute-force contact check without the face grid). CPU times
// are the stepping thread's; wall times are printed beside them.
#include "support/world/floor_spots.h"
#include "support/world/world_chains.h"
#include "tools/mkdata/maps/map_fixtures.h"
#include "world/phys_env.h"
#include "world/world_map.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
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
        if (!testworld::bodyFitsOnFloor(w, x, y))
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

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec * 1e-6;
}

struct StepTimes {
    double wallMs = 0, cpuMs = 0; // per step of all the bodies
};

StepTimes timeSteps(std::vector<std::unique_ptr<CPhysEnv>>& bodies, int steps)
{
    const auto w0 = std::chrono::steady_clock::now();
    const double c0 = threadCpuMs();
    for (int i = 0; i < steps; ++i)
        for (auto& b : bodies)
            b->simulate(0.16f, true);
    StepTimes t;
    t.cpuMs = (threadCpuMs() - c0) / steps;
    t.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - w0).count() / steps;
    return t;
}

// Counters per step of all the bodies: wall and game-thread CPU time in milliseconds, the same for the
// bodies stepped without a world (forces and RK4 only) in microseconds, and the ratio of the CPU times.
void stepAll(benchmark::State& state, std::vector<std::unique_ptr<CPhysEnv>>& bodies,
             std::vector<std::unique_ptr<CPhysEnv>>& baselineBodies, const std::string& name)
{
    StepTimes sum, base;
    int rounds = 0;
    for (auto _ : state) {
        const StepTimes t = timeSteps(bodies, 10);
        const StepTimes b = timeSteps(baselineBodies, 10);
        sum.wallMs += t.wallMs;
        sum.cpuMs += t.cpuMs;
        base.wallMs += b.wallMs;
        base.cpuMs += b.cpuMs;
        ++rounds;
    }
    state.counters[name + "_ms"] = sum.wallMs / rounds;
    state.counters[name + "_cpu_ms"] = sum.cpuMs / rounds;
    // The same in microseconds: a plain counter under 0.01 prints with an SI prefix ("4.0m" for 0.004 ms).
    state.counters[name + "_cpu_us"] = 1e3 * sum.cpuMs / rounds;
    // Plain counters print small values with an SI prefix ("8.9m"): the baseline reads better in microseconds.
    state.counters["baseline_us"] = 1e3 * base.wallMs / rounds;
    state.counters["baseline_cpu_us"] = 1e3 * base.cpuMs / rounds;
    state.counters["cpu_vs_baseline"] = base.cpuMs > 0 ? sum.cpuMs / base.cpuMs : 0.0;
    int passes = 0, below = 0;
    for (auto& b : bodies) {
        passes = std::max(passes, b->lastResolutionPasses);
        for (const PhysParticle& p : b->particles)
            below += p.position.z < -1.0f ? 1 : 0;
    }
    state.counters["max_passes"] = passes;
    // Particles under the floor: a body that tunnelled (must stay 0).
    state.counters["particles_below"] = below;
    state.counters["bodies"] = static_cast<double>(bodies.size());
}

void BM_Step(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    auto bodies = restingBodies(n, &blockWorld());
    auto baseline = restingBodies(n, nullptr);
    stepAll(state, bodies, baseline, "step_" + std::to_string(n));
}
BENCHMARK(BM_Step)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);

// Corners of the floor: from clear spots, walked along -x then -y until the body no longer fits.
std::vector<Vec3f> cornerSpots(int n)
{
    WorldMap& w = blockWorld();
    const FaceGrid& g = *w.faceGrid;
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> X(float(g.origin.x) + 60, float(g.origin.x) + g.dims[0] * g.cellSize - 60),
        Y(float(g.origin.y) + 60, float(g.origin.y) + g.dims[1] * g.cellSize - 60);
    std::vector<Vec3f> out;
    for (int tries = 0; static_cast<int>(out.size()) < n && tries < 100000; ++tries) {
        float x = X(rng), y = Y(rng);
        if (!testworld::bodyFitsOnFloor(w, x, y))
            continue;
        while (testworld::bodyFitsOnFloor(w, x - 4, y))
            x -= 4;
        while (testworld::bodyFitsOnFloor(w, x, y - 4))
            y -= 4;
        out.push_back({x, y, 0});
    }
    return out;
}

// Bodies thrown spinning into their corners from just above the floor: every step has contacts with the floor
// and the two walls, none rests.
std::vector<std::unique_ptr<CPhysEnv>> tumblingBodies(const std::vector<Vec3f>& corners, WorldMap* world)
{
    std::vector<std::unique_ptr<CPhysEnv>> out;
    for (const Vec3f& c : corners) {
        auto b = std::make_unique<CPhysEnv>();
        b->world = world;
        b->makeBox({c.x, c.y, 0});
        b->placeBody({c.x, c.y, 26}, {-60, -60, 0});
        // A spin about a tilted axis on top of the throw, so that it lands on a corner and rolls over.
        Vec3f centre;
        for (const PhysParticle& p : b->particles)
            centre += p.position * (1.0f / float(b->particles.size()));
        const Vec3f spin(2.0f, -1.5f, 1.0f);
        for (PhysParticle& p : b->particles)
            p.velocity += spin.cross(p.position - centre);
        out.push_back(std::move(b));
    }
    return out;
}

// Ten bodies tumbling in corners, set up again before each round of 10 steps (outside the timing), so that
// every round does the same work; against the same bodies thrown without a world.
void BM_TumbleInCorners(benchmark::State& state)
{
    const auto corners = cornerSpots(static_cast<int>(state.range(0)));
    StepTimes sum, base;
    int rounds = 0, passes = 0, contacts = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto bodies = tumblingBodies(corners, &blockWorld());
        auto baseline = tumblingBodies(corners, nullptr);
        state.ResumeTiming();
        const StepTimes t = timeSteps(bodies, 10);
        const StepTimes b = timeSteps(baseline, 10);
        sum.wallMs += t.wallMs, sum.cpuMs += t.cpuMs, base.wallMs += b.wallMs, base.cpuMs += b.cpuMs;
        ++rounds;
        for (auto& body : bodies) {
            passes = std::max(passes, body->lastResolutionPasses);
            contacts += body->contactCount;
        }
    }
    const std::string name = "tumble_" + std::to_string(state.range(0));
    state.counters[name + "_cpu_ms"] = sum.cpuMs / rounds;
    state.counters[name + "_ms"] = sum.wallMs / rounds;
    state.counters["tumble_baseline_cpu_us"] = 1e3 * base.cpuMs / rounds;
    state.counters["tumble_cpu_vs_baseline"] = base.cpuMs > 0 ? sum.cpuMs / base.cpuMs : 0.0;
    state.counters["max_passes"] = passes;
    // Contacts of all the bodies at the last step of a round: the floor and the walls are being hit.
    state.counters["contacts_last_step"] = double(contacts) / rounds;
    state.counters["bodies"] = static_cast<double>(corners.size());
}
BENCHMARK(BM_TumbleInCorners)->Arg(10)->Unit(benchmark::kMillisecond);

// The same resting body with the grid set aside: every sweep tests every linked face.
void BM_StepOverAllChains(benchmark::State& state)
{
    WorldMap& w = blockWorld();
    auto bodies = restingBodies(1, &w);
    auto baseline = restingBodies(1, nullptr);
    std::unique_ptr<FaceGrid> grid = std::move(w.faceGrid);
    stepAll(state, bodies, baseline, "chains_1");
    w.faceGrid = std::move(grid);
}
BENCHMARK(BM_StepOverAllChains)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

BENCHMARK_MAIN();
