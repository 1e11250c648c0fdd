// Collision on the large generated block world: one player's box move (slide_and_step_us) against the same
// moves over every hull of the map, traceLine and traceRay rays per second against a bare plane scan of the
// same faces, the share of map load spent on the grid, and what the grid and every hull cost built alone.
#include "support/world/world_chains.h"
#include "tools/mkdata/maps/map_fixtures.h"
#include "world/collision_hull.h"
#include "world/face_grid.h"
#include "world/world_arrays.h"
#include "world/world_map.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <malloc.h>
#include <random>

namespace {

// Writes the generated block world into a temporary folder on the first call only and keeps its
// facts in a function-local static, so every later call and every benchmark reuses the same files.
const mapgen::MapFixtureFacts& blockWorld()
{
    static const mapgen::MapFixtureFacts facts = [] {
        const auto dir = std::filesystem::temp_directory_path() / "vt_collision_bench" / "data" / "map";
        std::filesystem::create_directories(dir);
        return mapgen::writeBlockWorld(dir, "blocs", 40000, 11);
    }();
    return facts;
}

WorldMap& loadedWorld()
{
    // Allocated once and never freed, so the loaded map outlives every benchmark of the run;
    // linkWorldFaces runs on it right after load, before any query.
    static WorldMap* world = [] {
        auto* w = new WorldMap;
        w->addWad(blockWorld().wadPath.string());
        w->load(blockWorld().bspPath.string());
        testworld::linkWorldFaces(*w);
        return w;
    }();
    return *world;
}

// Bytes in chunks the allocator has handed out, in decimal megabytes; the difference of two
// readings is what the code between them allocated and kept.
double heapInUseMB() { return static_cast<double>(mallinfo2().uordblks) / 1e6; }

struct MovePair {
    Vec3f from, to;
};

// Player-sized steps (12 units and a little fall) from free spots on the floor and on the pillars.
const std::vector<MovePair>& moves()
{
    // Built once from a fixed seed, so every run draws the same 1,000 moves; the draw is bounded
    // 20 units inside the grid's extent, taking cells as 100 units across.
    static const std::vector<MovePair> list = [] {
        WorldMap& w = loadedWorld();
        const FaceGrid& g = *w.faceGrid;
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> X(float(g.origin.x) + 20, float(g.origin.x) + g.dims[0] * 100.0f - 20),
            Y(float(g.origin.y) + 20, float(g.origin.y) + g.dims[1] * 100.0f - 20), A(0, 6.2831853f);
        // Start heights 31 units above the floor and above tops at 64, 128 and 192.
        const float heights[] = {31, 64 + 31, 128 + 31, 192 + 31};
        std::vector<MovePair> out;
        while (out.size() < 1000) {
            const Vec3f p(X(rng), Y(rng), heights[rng() % 4]);
            // A spot is dropped when it lies in leaf 0 or the standing box there is already inside
            // a box; the loop only ends once 1,000 spots pass.
            if (w.findLeaf(p) == 0 || w.inBoxes(HullStanding, p, {}))
                continue;
            const float a = A(rng);
            // The end is 12 units away at angle a and 2 lower: for a = 0 it is from + (12, 0, -2).
            out.push_back({p, p + Vec3f(12 * std::cos(a), 12 * std::sin(a), -2)});
        }
        return out;
    }();
    return list;
}

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void BM_SlideAndStep(benchmark::State& state)
{
    WorldMap& w = loadedWorld();
    const auto& m = moves();
    // i walks the list in a cycle (iteration 1,000 reuses move 0); hits counts moves whose call
    // returned true.
    std::size_t i = 0, hits = 0;
    const double c0 = threadCpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const MovePair& p = m[i++ % m.size()];
        bool g, c, s;
        // A fresh copy of the target each iteration, so if the call writes to it the shared list
        // still holds the original moves.
        Vec3f to = p.to;
        hits += w.collideWithBoxes(HullStanding, g, c, s, {}, p.from, to) ? 1 : 0;
        benchmark::DoNotOptimize(to);
    }
    const double n = static_cast<double>(state.iterations());
    // Both figures are totals over the whole loop divided by the iteration count.
    state.counters["slide_and_step_us"] = 1e6 * (threadCpuSeconds() - c0) / n; // this thread's CPU time
    state.counters["slide_and_step_wall_us"] =
        1e6 * std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / n;
    state.counters["hit_share"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}

// Baseline: the same moves over the standing hulls of every collidable surface, as without a grid.
void BM_SlideAndStepAllHulls(benchmark::State& state)
{
    WorldMap& w = loadedWorld();
    const auto& m = moves();
    // Gathered before the timed loop, so the baseline times only the sweep: hull 0 of each
    // collidable surface, skipping null surfaces and those without that hull.
    std::vector<const CollisionHull*> all;
    for (const auto& s : w.surfaces)
        if (s && s->collidable)
            if (const CollisionHull* h = w.faceHull(*s, 0))
                all.push_back(h);
    std::size_t i = 0;
    const double c0 = threadCpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const MovePair& p = m[i++ % m.size()];
        bool g, c, s;
        Vec3d target(p.to.x, p.to.y, p.to.z);
        benchmark::DoNotOptimize(slideAndStep(all, g, c, s, Vec3d(p.from.x, p.from.y, p.from.z), target));
    }
    // The baseline's own names: slide_and_step_us is the grid's figure alone.
    const double n = static_cast<double>(state.iterations());
    state.counters["all_hulls_slide_and_step_us"] = 1e6 * (threadCpuSeconds() - c0) / n;
    state.counters["all_hulls_slide_and_step_wall_us"] =
        1e6 * std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / n;
}

// Rebuilt on each call but from seed 9, so every call returns the same rays: each starts at a
// move's start and runs 2,000 units, its height shrunk by 0.3 before normalizing, e.g. (1, 0, 1)
// becomes (1, 0, 0.3), then about (1916, 0, 575).
std::vector<std::pair<Vec3f, Vec3f>> rays()
{
    const auto& m = moves();
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> D(-1, 1);
    std::vector<std::pair<Vec3f, Vec3f>> out;
    for (std::size_t i = 0; i < 1000; ++i) {
        Vec3f d(D(rng), D(rng), D(rng) * 0.3f);
        d.normalize();
        out.push_back({m[i].from, d * 2000});
    }
    return out;
}

template <bool Line>
void BM_Trace(benchmark::State& state)
{
    WorldMap& w = loadedWorld();
    // Built once before the loop, so the timing holds the traces only.
    const auto r = rays();
    std::size_t i = 0;
    for (auto _ : state) {
        const auto& q = r[i++ % r.size()];
        benchmark::DoNotOptimize(Line ? w.traceLine(q.first, q.second) : w.traceRay(q.first, q.second, 5));
    }
    // kIsRate divides the iteration count by the elapsed time, giving rays per second.
    state.counters["rays_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["linked_faces"] = static_cast<double>(w.bsp->models[0].numfaces);
}

// Baseline: every linked face's plane distance for each ray, the least any brute-force trace does.
void BM_PlaneScan(benchmark::State& state)
{
    WorldMap& w = loadedWorld();
    const auto r = rays();
    std::size_t i = 0;
    for (auto _ : state) {
        const auto& q = r[i++ % r.size()];
        // Counts the faces whose plane has the ray's start in front; the direction is never read,
        // so this is one dot product per face and ray.
        float best = 0;
        for (const WorldSurface* head : w.textureChains)
            for (const WorldSurface* f = head; f; f = f->chainNext)
                best += f->frontNormal.dot(q.first) + f->frontOffset > 0 ? 1.0f : 0.0f;
        benchmark::DoNotOptimize(best);
    }
    state.counters["rays_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Whole load (which builds the grid, not the hulls: queries build those they need), and the grid and every
// surface hull rebuilt on the loaded map and timed alone, with their memory.
void BM_LoadShareOfCollision(benchmark::State& state)
{
    const auto& f = blockWorld();
    // One map reused: each iteration adds the WAD, loads, then unloads and clears the WADs, so
    // nothing carries into the next load.
    WorldMap world;
    double loadS = 0, gridS = 0, hullS = 0, hullMB = 0, gridMB = 0, cells = 0, entries = 0;
    int n = 0;
    for (auto _ : state) {
        world.addWad(f.wadPath.string());
        const auto t0 = std::chrono::steady_clock::now();
        world.load(f.bspPath.string());
        const auto t1 = std::chrono::steady_clock::now();
        // Everything after the load runs with the framework's clock paused; the grid and hulls are
        // timed by hand with steady_clock.
        state.PauseTiming();
        // Hulls and grid are dropped first, so the rebuilds below start from nothing and the heap
        // readings take in only what they allocate.
        for (auto& s : world.surfaces)
            s->hulls.clear();
        world.faceGrid.reset();
        const double before = heapInUseMB();
        const auto t2 = std::chrono::steady_clock::now();
        world.faceGrid = std::make_unique<FaceGrid>(world.surfaces, 100.0f);
        const auto t3 = std::chrono::steady_clock::now();
        const double afterGrid = heapInUseMB();
        world.buildFaceHulls();
        const auto t4 = std::chrono::steady_clock::now();
        // Memory and grid sizes are overwritten each iteration, so they report the last one; the
        // times are summed and divided by n.
        gridMB = afterGrid - before;
        hullMB = heapInUseMB() - afterGrid;
        cells = static_cast<double>(world.faceGrid->storedCells());
        entries = static_cast<double>(world.faceGrid->storedEntries());
        loadS += std::chrono::duration<double>(t1 - t0).count();
        gridS += std::chrono::duration<double>(t3 - t2).count();
        hullS += std::chrono::duration<double>(t4 - t3).count();
        ++n;
        world.unload();
        world.wads.clear();
        state.ResumeTiming();
    }
    state.counters["load_ms"] = 1e3 * loadS / n;
    state.counters["grid_ms"] = 1e3 * gridS / n;
    state.counters["all_hulls_ms"] = 1e3 * hullS / n;
    // Load time over load time less grid time: a 100 ms load with 20 ms of grid gives 100 / 80 =
    // 1.25.
    state.counters["load_with_over_without_grid"] = loadS / (loadS - gridS);
    state.counters["hulls_MB"] = hullMB;
    state.counters["grid_MB"] = gridMB;
    state.counters["grid_cells"] = cells;
    state.counters["grid_entries"] = entries;
    state.counters["faces"] = static_cast<double>(f.numFaces);
}

} // namespace

BENCHMARK(BM_SlideAndStep)->Unit(benchmark::kMicrosecond);
// A fixed 2,000 iterations, twice over the 1,000 moves.
BENCHMARK(BM_SlideAndStepAllHulls)->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK_TEMPLATE(BM_Trace, true)->Name("BM_TraceLine")->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_Trace, false)->Name("BM_TraceRay")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlaneScan)->Unit(benchmark::kMicrosecond);
// Five iterations, each loading the whole map again.
BENCHMARK(BM_LoadShareOfCollision)->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
