// One monotonic millisecond clock counted from process start, replaceable in tests.
#pragma once

#include <cstdint>
#include <functional>

namespace platform {

// Milliseconds since the process started, cut to 32 bits like the Windows tick counters it replaces.
uint32_t clockMs();
// The same clock, uncut.
uint64_t clockMs64();
// Sleeps for the given milliseconds (through the test hook when one is installed).
void sleepMs(uint32_t ms);

// Test hooks: while set, clockMs/clockMs64 return fakeNow() and sleepMs calls fakeSleep.
void setFakeClock(std::function<uint64_t()> fakeNow, std::function<void(uint32_t)> fakeSleep = {});
void clearFakeClock();

} // namespace platform
