// Waiting for what another thread or process makes true: the condition is polled until it holds or a generous
// deadline passes, and a passed deadline says how long it was waited for (the assertion prints the condition).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <thread>

namespace testsupport {

// A machine that runs the whole suite beside other work can be many times slower than an idle one; a wait
// that succeeds returns as soon as its condition holds, so only a failure costs the whole deadline.
constexpr int kGenerousWaitMs = 20000;
// A child program's start up to its first line: a sanitized game peer beside a loaded machine took over 20 s.
constexpr int kProcessStartMs = 120000;

inline ::testing::AssertionResult waitUntil(const std::function<bool()>& cond, int ms = kGenerousWaitMs, int stepMs = 5)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (cond())
            return ::testing::AssertionSuccess();
        std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
    }
    if (cond())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "waited " << ms << " ms for the condition in vain";
}

// Waits until count() has kept one value for `quietMs`: for what is still on its way when nothing tells how
// much is coming. Fails when it keeps changing for `ms`.
inline ::testing::AssertionResult waitUntilSteady(const std::function<size_t()>& count, int quietMs = 500,
                                                  int ms = kGenerousWaitMs)
{
    const auto start = std::chrono::steady_clock::now();
    auto since = start;
    size_t last = count();
    while (std::chrono::steady_clock::now() - since < std::chrono::milliseconds(quietMs)) {
        if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(ms))
            return ::testing::AssertionFailure() << "still changing after " << ms << " ms (last " << last << ")";
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (const size_t now = count(); now != last) {
            last = now;
            since = std::chrono::steady_clock::now();
        }
    }
    return ::testing::AssertionSuccess();
}

} // namespace testsupport
