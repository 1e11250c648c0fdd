// Studio model load time for growing crafted files whose meshes start along one long triangle-command
// chain: wall and thread CPU time per file byte, with the command bytes read per file byte as the target
// figure (a count that load on the machine cannot move; it stays near 1 when the load is linear).
#include "combat/model_mdl.h"
#include "tools/mkdata/models/model_fixtures.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>

namespace {

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

void BM_LoadChainedMeshModel(benchmark::State& state)
{
    const std::vector<uint8_t> bytes = studio::chainedMeshModel(int(state.range(0)), false);
    double wall = 0, cpu = 0;
    uint64_t commandBytes = 0;
    int runs = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const double c0 = threadCpuMs();
        std::shared_ptr<StudioData> d = parseStudioModel(bytes.data(), bytes.size());
        cpu += threadCpuMs() - c0;
        wall += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        commandBytes = d->commandBytesRead;
        benchmark::DoNotOptimize(d);
        ++runs;
    }
    const double mb = double(bytes.size()) / (1 << 20);
    state.counters["file_kb"] = double(bytes.size()) / 1024;
    state.counters["commands_read_per_byte"] = double(commandBytes) / double(bytes.size());
    state.counters["cpu_ms_per_mb"] = cpu / runs / mb;
    state.counters["wall_ms"] = wall / runs;
    state.counters["cpu_ms"] = cpu / runs;
}

} // namespace

// 158 bytes a strip: about 0.3, 0.6, 1.2, 2.4 and 4.8 MB.
BENCHMARK(BM_LoadChainedMeshModel)->Arg(2000)->Arg(4000)->Arg(8000)->Arg(16000)->Arg(32000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
