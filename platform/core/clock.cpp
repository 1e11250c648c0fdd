// Monotonic clock from process start; std::chrono::steady_clock is CLOCK_MONOTONIC on Linux.
#include "platform/core/clock.h"

#include <chrono>
#include <mutex>
#include <thread>

namespace platform {
namespace {

// Set during static initialisation, so readings count from program load rather than from the first
// call.
const std::chrono::steady_clock::time_point g_start = std::chrono::steady_clock::now();

struct FakeClock {
    std::mutex lock;
    std::function<uint64_t()> now;
    std::function<void(uint32_t)> sleep;
};

// A function-local static, so the lock and hooks exist on first use whatever order static objects
// are built in.
FakeClock& fake()
{
    static FakeClock f;
    return f;
}

} // namespace

uint64_t clockMs64()
{
    {
        std::lock_guard<std::mutex> g(fake().lock);
        // The fake hook runs while the lock is held, so it must not call clockMs, sleepMs or
        // setFakeClock, because the lock is not recursive.
        if (fake().now)
            return fake().now();
    }
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - g_start).count());
}

// Wraps to 0 after 2^32 ms, which is about 49.7 days.
uint32_t clockMs() { return uint32_t(clockMs64()); }

void sleepMs(uint32_t ms)
{
    // The hook is copied under the lock and called after it is released, so a fake sleep may read
    // the clock or replace the hooks.
    std::function<void(uint32_t)> hook;
    {
        std::lock_guard<std::mutex> g(fake().lock);
        hook = fake().sleep;
    }
    if (hook) {
        hook(ms);
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void setFakeClock(std::function<uint64_t()> fakeNow, std::function<void(uint32_t)> fakeSleep)
{
    std::lock_guard<std::mutex> g(fake().lock);
    fake().now = std::move(fakeNow);
    fake().sleep = std::move(fakeSleep);
}

void clearFakeClock()
{
    std::lock_guard<std::mutex> g(fake().lock);
    fake().now = nullptr;
    fake().sleep = nullptr;
}

} // namespace platform
