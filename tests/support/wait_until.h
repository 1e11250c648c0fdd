// Waiting for what another thread or process makes true: the condition is polled until it holds or a generous
// deadline passes, and a passed deadline says how long it was waited for (the assertion prints the condition).
#pragma once

#include "wait_deadlines.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace testsupport {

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

} // namespace testsupport
