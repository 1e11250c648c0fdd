// Generation time of the maps: the data set, the two-room fixture and block worlds of growing size.
#include "tools/mkdata/maps/map_desc.h"

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

// Each call returns the same folder under the system temp directory, with its map subfolder
// created; every benchmark writes into it, and this file never removes it.
std::filesystem::path scratch()
{
    auto d = std::filesystem::temp_directory_path() / "vt_mapgen_bench";
    std::filesystem::create_directories(d / "map");
    return d;
}

void DataSetMaps(benchmark::State& state)
{
    auto dir = scratch();
    for (auto _ : state)
        benchmark::DoNotOptimize(mapgen::writeDataMaps(dir));
}
BENCHMARK(DataSetMaps)->Unit(benchmark::kMillisecond);

void TwoRooms(benchmark::State& state)
{
    auto dir = scratch() / "map";
    for (auto _ : state)
        benchmark::DoNotOptimize(mapgen::writeTwoRooms(dir, "two").numFaces);
}
BENCHMARK(TwoRooms)->Unit(benchmark::kMillisecond);

void BlockWorld(benchmark::State& state)
{
    auto dir = scratch() / "map";
    int faces = 0;
    // Only the last iteration's face count is kept, reported beside the time as the faces counter.
    for (auto _ : state)
        faces = mapgen::writeBlockWorld(dir, "blocks", int(state.range(0))).numFaces;
    state.counters["faces"] = faces;
}
// The argument is passed to writeBlockWorld as its size, so the two rows compare generation time
// and face count as the world grows.
BENCHMARK(BlockWorld)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
