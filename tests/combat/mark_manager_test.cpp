// Decal marks and blood splats on a fake clock: sizes, recycling of the oldest, ageing, clearing.
#include "combat/blood_splat.h"
#include "combat/mark_manager.h"

#include "platform/core/clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// Each test runs on a clock that reads `now`, so lifetimes and fading can be stepped exactly, and
// on a seeded rand, so the random sizes and variants repeat. The pool has the default size, and
// the tests expect kinds 0, 1 and 20 to draw textures 1, 2 and 3.
struct Marks : ::testing::Test {
    uint64_t now = 5000;
    mMarkManager_t marks;
    void SetUp() override
    {
        std::srand(11);
        platform::setFakeClock([this] { return now; });
        marks.allocate(mMarkManager_t::poolSizeDefault);
        marks.textures[0] = 1;
        marks.textures[1] = 2;
        marks.textures[2] = 3;
    }
    // Clearing the fake clock here lets later tests read the real clock again.
    void TearDown() override { platform::clearFakeClock(); }
    // Copies the active marks in forEachActive order, which the tests below read as newest first.
    std::vector<mMark_t> all() const
    {
        std::vector<mMark_t> out;
        marks.forEachActive([&](const mMark_t& m) { out.push_back(m); });
        return out;
    }
};

// Half of a mark's side is taken as the distance between two adjacent corners over two.
float dist(const Vec3f& a, const Vec3f& b) { return (a - b).length(); }

TEST_F(Marks, KindsChooseTextureSizeAndLife)
{
    marks.addMark({0.f, 0.f, 1.f}, {10.f, 0.f, 0.f}, 0, 3.f);
    marks.addMark({0.f, 0.f, 1.f}, {20.f, 0.f, 0.f}, 1, 3.f);
    marks.addMark({0.f, 0.f, 7.f}, {30.f, 0.f, 0.f}, 20, 3.f);
    const auto m = all(); // newest first
    ASSERT_EQ(m.size(), 3u);

    // Size 3 gives a square bullet hole with a half side of 2.5 to 3.5, which lives 50000 ticks
    // past now.
    const mMark_t& bullet = m[2];
    EXPECT_EQ(bullet.texture, 1u);
    EXPECT_EQ(bullet.deathTime, uint32_t(now) + 50000);
    const float half = dist(bullet.corners[0], bullet.corners[1]) / 2.f;
    EXPECT_GE(half, 2.5f - 1e-4f);
    EXPECT_LE(half, 3.5f + 1e-4f);
    EXPECT_NEAR(dist(bullet.corners[0], bullet.corners[3]) / 2.f, half, 1e-4f);

    // The blood mark's opposite edges get different half widths between 15 and 25. Its corners
    // keep z 0 because the mark lies in the plane through the hit point across the +z normal.
    const mMark_t& blood = m[1];
    EXPECT_EQ(blood.texture, 2u);
    const float sa = dist(blood.corners[0], blood.corners[3]) / 2.f;
    const float sb = dist(blood.corners[1], blood.corners[2]) / 2.f;
    EXPECT_GE(std::min(sa, sb), 15.f - 1e-3f);
    EXPECT_LE(std::max(sa, sb), 25.f + 1e-3f);
    EXPECT_NE(sa, sb); // a trapezoid
    for (const Vec3f& c : blood.corners) // laid in the surface
        EXPECT_NEAR(c.z, 0.f, 1e-4f);

    // The flash ignores the size argument: its side is exactly 4 and it lives only 100 ticks.
    const mMark_t& flash = m[0];
    EXPECT_EQ(flash.texture, 3u);
    EXPECT_EQ(flash.deathTime, uint32_t(now) + 100);
    EXPECT_EQ(flash.normal, Vec3f(0.f, 0.f, 7.f)); // kept as given
    EXPECT_NEAR(dist(flash.corners[0], flash.corners[1]), 4.f, 1e-4f);
    for (const mMark_t& k : m) {
        EXPECT_GE(k.variant, 0);
        EXPECT_LE(k.variant, 10);
        EXPECT_EQ(k.alpha, 1.f);
    }
}

// The 41 marks are placed 100 apart in y. With 40 slots, the newest sits at y 4000 and mark 0 is
// dropped; the tolerance of 10 absorbs the random size.
TEST_F(Marks, TheFortyFirstMarkRecyclesTheOldest)
{
    for (int i = 0; i < 41; ++i)
        marks.addMark({1.f, 0.f, 0.f}, {0.f, float(i) * 100.f, 0.f}, 0, 3.f);
    const auto m = all();
    ASSERT_EQ(m.size(), 40u);
    EXPECT_NEAR(m.front().corners[0].y, 4000.f, 10.f);
    EXPECT_NEAR(m.back().corners[0].y, 100.f, 10.f); // mark 0 went, mark 1 is now the oldest
}

TEST_F(Marks, FlashFadesAtOnceAndGoesAtTheFirstUpdateAfterItsLife)
{
    marks.addMark({0.f, 0.f, 1.f}, {}, 20, 3.f);
    marks.addMark({0.f, 0.f, 1.f}, {}, 0, 3.f);
    // Flash deathTime is 5100 and bullet deathTime is 55000. Alpha falls by dt only once less than
    // 1000 ticks remain, so only the flash drops to 0.95 here.
    marks.update(0.05f);
    auto m = all();
    EXPECT_FLOAT_EQ(m[1].alpha, 0.95f); // less than a second left: fading
    EXPECT_EQ(m[0].alpha, 1.f);         // a bullet hole waits for its last second
    now += 100;
    marks.update(0.05f);
    EXPECT_EQ(marks.activeCount(), 2);
    now += 1;
    marks.update(0.05f);
    EXPECT_EQ(marks.activeCount(), 1);
    // Now is 54101, which leaves the bullet 899 ticks, so this update of 0.5 drops its alpha from
    // 1 to 0.5; at 55101 it has passed 55000 and goes.
    now += 49000;
    marks.update(0.5f);
    EXPECT_FLOAT_EQ(all()[0].alpha, 0.5f);
    now += 1000;
    marks.update(0.5f);
    EXPECT_EQ(marks.activeCount(), 0);
}

// Filling all 40 slots after clear shows the cleared slots are free again. A manager that never
// allocated ignores both adds and updates.
TEST_F(Marks, ClearEmptiesAndThePoolIsReusable)
{
    for (int i = 0; i < 10; ++i)
        marks.addMark({0.f, 0.f, 1.f}, {}, 1, 3.f);
    marks.clear();
    EXPECT_EQ(marks.activeCount(), 0);
    for (int i = 0; i < 40; ++i)
        marks.addMark({0.f, 0.f, 1.f}, {}, 1, 3.f);
    EXPECT_EQ(marks.activeCount(), 40);

    mMarkManager_t unallocated; // no pool: nothing to place, nothing to crash
    unallocated.addMark({0.f, 0.f, 1.f}, {}, 0, 3.f);
    unallocated.update(0.1f);
    EXPECT_EQ(unallocated.activeCount(), 0);
}

// With a zero normal no plane can be built, and all four corners collapse onto the hit position.
TEST_F(Marks, ZeroNormalGivesAFiniteMark)
{
    marks.addMark({}, {1.f, 2.f, 3.f}, 0, 3.f);
    const auto m = all();
    for (const Vec3f& c : m[0].corners)
        EXPECT_EQ(c, Vec3f(1.f, 2.f, 3.f));
}

// The stub reports a miss only on its second call, so three traces leave two marks. Each mark
// stores the reverse of the traced surface normal.
TEST_F(Marks, BloodSplatsLeaveAMarkPerHitFacingTheShot)
{
    int calls = 0;
    const SplatTrace hitEveryOther = [&](const Vec3f& start, const Vec3f& delta, Vec3f& hit, Vec3f& normal) {
        ++calls;
        EXPECT_NEAR(delta.x, 100.f, 1.f); // the shot vector, jittered by at most 1
        hit = start + delta;
        normal = {-1.f, 0.f, 0.f};
        return calls != 2;
    };
    splatterBloodMarks(marks, {0.f, 0.f, 0.f}, {100.f, 0.f, 0.f}, hitEveryOther);
    EXPECT_EQ(calls, 3);
    const auto m = all();
    ASSERT_EQ(m.size(), 2u);
    for (const mMark_t& k : m) {
        EXPECT_EQ(k.texture, 2u);
        EXPECT_EQ(k.normal, Vec3f(1.f, 0.f, 0.f));
    }

    // A NaN start or an infinite shot vector stops the splatter before any trace is made.
    calls = 0;
    splatterBloodMarks(marks, {NAN, 0.f, 0.f}, {100.f, 0.f, 0.f}, hitEveryOther);
    splatterBloodMarks(marks, {}, {INFINITY, 0.f, 0.f}, hitEveryOther);
    EXPECT_EQ(calls, 0);

    // Splatter is allowed only while hosting or joined.
    for (auto [state, allowed] : {std::pair{MenuState::Hosting, true}, {MenuState::Joined, true},
                                  {MenuState::MainMenu, false}, {MenuState::LaunchGame, false},
                                  {MenuState::JoinLoadMap, false}})
        EXPECT_EQ(splatterStateAllowed(state), allowed) << static_cast<int>(state);
}

} // namespace
