// The session's dispatch thread feeds particle systems and marks while the frame updates them.
#include "combat/mark_manager.h"
#include "combat/particles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST(EffectsThreads, DispatchThreadFeedsWhileTheFrameUpdates)
{
    pParticleManager_t particles({0.f, 0.f, -100.f});
    mMarkManager_t marks;
    marks.allocate(mMarkManager_t::poolSizeDefault);
    std::atomic<bool> done{false};
    std::thread feeder([&] {
        for (int i = 0; i < 2000; ++i) {
            particles.add(new pSystemBoom_t, {float(i), 0.f, 0.f}, true, {0.f, 0.f, 1.f});
            particles.add(new pSystemTorch_t, {}, false, {});
            // Long-lived kinds only: a flash mark lives 100 ms, which a slow (sanitized, loaded) run outlasts.
            marks.addMark({0.f, 0.f, 1.f}, {float(i), 0.f, 0.f}, i % 3 == 0 ? 0 : 1, 3.f);
        }
        done = true;
    });
    int frames = 0;
    while (!done || frames < 10) {
        particles.update(0.016f);
        marks.update(0.016f);
        ++frames;
    }
    feeder.join();
    EXPECT_LE(particles.systemCount(), pParticleManager_t::maxSystems);
    EXPECT_GT(particles.systemCount(), 0);
    EXPECT_EQ(marks.activeCount(), mMarkManager_t::poolSizeDefault);
}
