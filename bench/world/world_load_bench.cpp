// Map load of the large block world (CPU side: parse, surfaces, lightmap flags, visibility, entities),
// compared with reading the same files into memory, the floor a load can approach.
#include "tools/mkdata/maps/map_fixtures.h"
#include "world/world_arrays.h"
#include "world/world_map.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <cstdio>
#include <malloc.h>
#include <sys/resource.h>

namespace {

const mapgen::MapFixtureFacts& blockWorld()
{
    static const mapgen::MapFixtureFacts facts = [] {
        const auto dir = std::filesystem::temp_directory_path() / "vt_world_bench" / "data" / "map";
        std::filesystem::create_directories(dir);
        return mapgen::writeBlockWorld(dir, "blocs", 40000, 11);
    }();
    return facts;
}

// Bytes the allocator has handed out and not taken back: what a loaded map holds, whatever pages malloc reuses.
double heapInUseMB() { return static_cast<double>(mallinfo2().uordblks) / 1e6; }

long peakRssKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// The whole file in one read: the floor any loader of it sits on.
std::vector<uint8_t> readWhole(const std::filesystem::path& p)
{
    std::vector<uint8_t> bytes(std::filesystem::file_size(p));
    if (std::FILE* f = std::fopen(p.c_str(), "rb")) {
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
        std::fclose(f);
    }
    return bytes;
}

void BM_ReadFilesOnly(benchmark::State& state)
{
    const auto& f = blockWorld();
    for (auto _ : state) {
        auto bsp = readWhole(f.bspPath);
        auto wad = readWhole(f.wadPath);
        benchmark::DoNotOptimize(bsp.data());
        benchmark::DoNotOptimize(wad.data());
    }
    state.counters["bsp_MB"] = static_cast<double>(std::filesystem::file_size(f.bspPath)) / 1e6;
}

void BM_ReadBspOnly(benchmark::State& state)
{
    const auto& f = blockWorld();
    for (auto _ : state) {
        bsp_file_t bsp(f.bspPath.string());
        benchmark::DoNotOptimize(bsp.faces.data());
    }
}

void BM_LoadBlockWorld(benchmark::State& state)
{
    const auto& f = blockWorld();
    double heapHeld = -1;
    WorldMap world;
    const double before = heapInUseMB();
    for (auto _ : state) {
        world.addWad(f.wadPath.string());
        world.load(f.bspPath.string());
        benchmark::DoNotOptimize(world.surfaces.data());
        state.PauseTiming();
        if (heapHeld < 0)
            heapHeld = heapInUseMB() - before;
        world.unload();
        world.wads.clear(); // the game keeps every archive; the bench would only measure its growth
        state.ResumeTiming();
    }
    state.counters["faces"] = static_cast<double>(f.numFaces);
    state.counters["peak_rss_MB"] = static_cast<double>(peakRssKb()) / 1024.0;
    state.counters["heap_held_by_loaded_map_MB"] = heapHeld;
    state.counters["world_vertices"] = static_cast<double>(g_worldVertices.count());
}

} // namespace

BENCHMARK(BM_ReadFilesOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBspOnly)->Unit(benchmark::kMillisecond);
// The first load into fresh world arrays, as the game's first map load.
BENCHMARK(BM_LoadBlockWorld)->Name("BM_FirstLoadBlockWorld")->Unit(benchmark::kMillisecond)->Iterations(1);
// The world arrays are never emptied (every load appends), so the iteration count is bounded.
BENCHMARK(BM_LoadBlockWorld)->Unit(benchmark::kMillisecond)->Iterations(20);

BENCHMARK_MAIN();
