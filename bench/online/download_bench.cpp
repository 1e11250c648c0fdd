// A 20 MB map package over loopback while frames run at 60 per second: the download rate, the longest
// step, and both against the one-1,024-byte-receive-per-frame method measured in the same run.
#include "online/downloader.h"
#include "support/download_server/download_server_double.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <ctime>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto kFrame = std::chrono::microseconds(16667);

struct Paced {
    double seconds = 0;
    double receiveSeconds = 0; // from the first frame in Receive
    int32_t receiveStartBytes = 0;
    int frames = 0;
    int32_t bytes = 0;
    int64_t maxStepUs = 0;    // wall time, preemption included
    int64_t maxStepCpuUs = 0; // this thread's CPU time
    int64_t maxStepUsByState[5] = {};
};

int64_t threadCpuUs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return int64_t(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

// Steps once per 60 Hz frame until Idle or the time limit; the rest of each frame is slept away as
// drawing would take it.
Paced runPaced(Downloader& d, double limitSeconds)
{
    Paced p;
    Clock::time_point start = Clock::now(), next = start, receiving{};
    bool inReceive = false;
    while (d.state != DownloadState::Idle) {
        const int before = int(d.state);
        Clock::time_point t0 = Clock::now();
        int64_t c0 = threadCpuUs();
        d.step();
        int64_t wall = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0).count();
        p.maxStepUs = std::max(p.maxStepUs, wall);
        p.maxStepCpuUs = std::max(p.maxStepCpuUs, threadCpuUs() - c0);
        p.maxStepUsByState[before] = std::max(p.maxStepUsByState[before], wall);
        if (!inReceive && d.state == DownloadState::Receive) {
            inReceive = true;
            receiving = Clock::now();
            p.receiveStartBytes = d.received;
        }
        p.bytes = d.received;
        ++p.frames;
        next += kFrame;
        std::this_thread::sleep_until(next);
        if (std::chrono::duration<double>(Clock::now() - start).count() > limitSeconds)
            break;
    }
    p.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (inReceive)
        p.receiveSeconds = std::chrono::duration<double>(Clock::now() - receiving).count();
    return p;
}

void BM_MapPackageAtSixtyFrames(benchmark::State& state)
{
    const std::size_t size = 20u << 20;
    std::string body(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        body[i] = char((i * 2654435761u) >> 13);
    DownloadServerDouble server;
    server.setReply({okReply(body), {}, 0, SIZE_MAX, false});
    fs::path local = fs::temp_directory_path() / ("vt_bench_pkg_" + std::to_string(::getpid()) + ".exe");

    Paced fast, slow;
    for (auto _ : state) {
        Downloader d;
        d.start(DownloadKind::MapInstaller, server.host(), "vantorelle/map150/big.exe", local.string());
        fast = runPaced(d, 60.0);
        if (d.received != int32_t(size))
            state.SkipWithError("download incomplete");

        // Baseline: one receive of at most 1,024 bytes per frame, over half a second.
        DownloadOptions one;
        one.blockSize = 1024;
        one.stepBudgetUs = 0;
        Downloader b(one);
        b.start(DownloadKind::MapInstaller, server.host(), "vantorelle/map150/big.exe", local.string());
        slow = runPaced(b, 0.5);
    }
    fs::remove(local);
    const double mb = double(size) / 1e6;
    const double fastRate = mb / fast.seconds;
    // The baseline's rate while it receives (its connect frames would only make it look slower).
    const double slowRate =
        slow.receiveSeconds > 0 ? double(slow.bytes - slow.receiveStartBytes) / 1e6 / slow.receiveSeconds : 0;
    state.counters["download_mb_s"] = fastRate;
    state.counters["frames_per_s"] = fast.frames / fast.seconds;
    state.counters["max_step_ms"] = fast.maxStepUs / 1000.0;
    state.counters["baseline_one_block_mb_s"] = slowRate;
    state.counters["baseline_frames"] = slow.frames;
    state.counters["baseline_bytes"] = slow.bytes;
    state.counters["download_speedup_vs_baseline"] = slowRate > 0 ? fastRate / slowRate : 0;
    state.counters["max_step_cpu_ms"] = fast.maxStepCpuUs / 1000.0;
    state.counters["max_step_ms_connect"] = fast.maxStepUsByState[1] / 1000.0;
    state.counters["max_step_ms_receive"] = fast.maxStepUsByState[2] / 1000.0;
    state.counters["max_step_ms_finish"] = fast.maxStepUsByState[3] / 1000.0;
    // The target is max_step_cpu_ms (this thread's CPU time, which load does not stretch); the wall-clock
    // figures count preemption by whatever else runs.
    state.counters["max_step_cpu_share_of_frame"] = (fast.maxStepCpuUs / 1000.0) / 16.667;
}
BENCHMARK(BM_MapPackageAtSixtyFrames)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
