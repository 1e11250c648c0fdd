// Frame timing shared by the GL benches: per frame of set-up, drawing and glFinish, the wall-clock milliseconds
// (mean) and the calling thread's CPU milliseconds (median: what load hardly moves, the target figure).
#pragma once

#include <SFML/OpenGL.hpp>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <vector>

struct GlFrameTimes {
    double wallMs = 0; // mean wall-clock time: moves with whatever else the machine runs
    double cpuMs = 0;  // median CPU time of the calling (game) thread
};

inline double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

inline GlFrameTimes timeGlFrameTimes(benchmark::State& state, const std::function<void()>& begin,
                                     const std::function<void()>& draw)
{
    using clock = std::chrono::steady_clock;
    double total = 0;
    std::vector<double> cpu;
    for (auto _ : state) {
        const double c0 = threadCpuMs();
        auto t0 = clock::now();
        begin();
        draw();
        glFinish();
        total += std::chrono::duration<double, std::milli>(clock::now() - t0).count();
        cpu.push_back(threadCpuMs() - c0);
    }
    GlFrameTimes r;
    if (cpu.empty())
        return r;
    r.wallMs = total / double(cpu.size());
    std::nth_element(cpu.begin(), cpu.begin() + long(cpu.size() / 2), cpu.end());
    r.cpuMs = cpu[cpu.size() / 2];
    return r;
}

inline double timeGlFrames(benchmark::State& state, const std::function<void()>& begin,
                           const std::function<void()>& draw)
{
    return timeGlFrameTimes(state, begin, draw).wallMs;
}
