// Frame timing shared by the GL benches: milliseconds per frame of set-up, drawing and glFinish.
#pragma once

#include <SFML/OpenGL.hpp>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <functional>

inline double timeGlFrames(benchmark::State& state, const std::function<void()>& begin,
                           const std::function<void()>& draw)
{
    using clock = std::chrono::steady_clock;
    double total = 0;
    int64_t n = 0;
    for (auto _ : state) {
        auto t0 = clock::now();
        begin();
        draw();
        glFinish();
        total += std::chrono::duration<double, std::milli>(clock::now() - t0).count();
        ++n;
    }
    return n ? total / double(n) : 0.0;
}
