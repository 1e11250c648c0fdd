// What one peer's records may cost this machine, as the player is told it: at most eight chat and radio lines
// at once, then two a second; 21 shot records at once, then 15 a second; three throws at once, then two a
// second; 400 of its other records a second. The numbers are written here, not drawn from the weapon table
// the game derives its shot and throw budgets from, so a change of a weapon that moves them shows.
#include "combat/weapon_table.h"
#include "online/game_events.h"
#include "online/game_messages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// How many of `count` records of `type` from `sender`, arriving together at `atMs`, the queue keeps.
size_t keptOf(GameEventQueue& q, uint8_t type, uint32_t sender, uint64_t atMs, size_t count = 1000)
{
    size_t kept = 0;
    for (size_t i = 0; i < count; ++i) {
        GameEvent ev;
        ev.player = sender;
        ev.reliable = type != netmsg::Shot;
        ev.data = {type, 0};
        kept += q.push(std::move(ev), atMs) ? 1 : 0;
    }
    return kept;
}

} // namespace

TEST(RecordBudgets, EachKindOfRecordGetsTheBurstAndTheRateThePlayerIsPromised)
{
    const struct {
        const char* what;
        uint8_t type;
        size_t atOnce, perSecond;
    } kinds[] = {
        {"chat lines", netmsg::Text, 8, 2},
        {"radio calls", netmsg::Radio, 8, 2},
        {"shots (one record a pellet)", netmsg::Shot, 21, 15},
        {"throws", netmsg::Throw, 3, 2},
        {"player states", netmsg::PlayerState, 400, 400},
        {"hits", netmsg::Hit, 400, 400},
    };
    constexpr uint32_t kPeer = 7, kOtherPeer = 8;
    constexpr uint64_t kStart = 50000;
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.what);
        GameEventQueue q(gameFirePace().shots, gameFirePace().throws);
        EXPECT_EQ(keptOf(q, k.type, kPeer, kStart), k.atOnce) << "at once";
        EXPECT_EQ(keptOf(q, k.type, kPeer, kStart + 1000), k.perSecond) << "a second later";
        EXPECT_EQ(keptOf(q, k.type, kPeer, kStart + 1999), k.perSecond - 1) << "a moment short of another second";
        // Each peer has its own budget: another one's flood costs this one nothing.
        EXPECT_EQ(keptOf(q, k.type, kOtherPeer, kStart + 1999), k.atOnce) << "another peer";
        // A long silence gives back the burst, no more.
        EXPECT_EQ(keptOf(q, k.type, kPeer, kStart + 60000), k.atOnce) << "after a minute's silence";
    }
}
