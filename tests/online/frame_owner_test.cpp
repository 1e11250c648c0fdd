// The frame owns the game: Engines joined on 127.0.0.1 whose sessions queue what they receive and whose
// frames apply it. A flooding peer's records are cut to its budget while an honest peer's all arrive, and its
// chat lines to theirs, which its shots cannot take and which are cut even when they alone stay within the
// record budget; and
// three Engines exchange every kind of record at full rate while a player comes and goes and the host
// leaves (run under ThreadSanitizer too, label threads).
#include "combat/weapon_table.h"
#include "engine_session_fixture.h"
#include "online/game_events.h"
#include "online/game_messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

using namespace enginetest;

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

size_t panelLinesFrom(const Node& n, const std::string& prefix)
{
    size_t count = 0;
    for (const std::string& line : n.panel())
        if (line.rfind(prefix, 0) == 0)
            ++count;
    return count;
}

size_t callsFrom(const Node& n, const std::string& what, uint32_t sender)
{
    size_t count = 0;
    for (const Call& c : n.e->callsOf(what))
        if (c.sender == sender)
            ++count;
    return count;
}

} // namespace

// One sender's records through the queue on a clock of the test's own, for two seconds: a flood of one kind
// at 10,000 a second is cut to its budget, and the other kind, sent beside it, still gets its own.
TEST(FrameOwnsTheGame, AFloodOfOneKindOfRecordLeavesAnotherKindItsBudget)
{
    struct Case {
        uint8_t flood, other;
        int otherPerSecond;
        double floodBudget, otherAtLeast, otherAtMost;
    };
    constexpr double kSeconds = 2, kRecords = GameEventQueue::kRecordsPerSecond, kLines = GameEventQueue::kLinesPerSecond,
                     kLineBurst = GameEventQueue::kLineBurst;
    // Shots and throws: no more than the fastest weapons fire, after a burst.
    const FirePace& pace = gameFirePace();
    const double shotBudget = pace.shots.burst + pace.shots.perSecond * kSeconds,
                 throwBudget = pace.throws.burst + pace.throws.perSecond * kSeconds;
    const Case cases[] = {
        // Shots flood; chat lines at 100 a second get their burst and their rate.
        {netmsg::Shot, netmsg::Text, 100, shotBudget, kLineBurst + kLines * kSeconds - 1, kLineBurst + kLines * kSeconds + 1},
        // Lines flood; hits at the state rate all arrive.
        {netmsg::Radio, netmsg::Hit, 20, kLineBurst + kLines * kSeconds + 1, 20 * kSeconds, 20 * kSeconds},
        // States flood; shots at the fastest fire (12 a second) all arrive.
        {netmsg::PlayerState, netmsg::Shot, 12, kRecords * (1 + kSeconds), 12 * kSeconds, 12 * kSeconds},
        // Shots flood; the states all arrive.
        {netmsg::Shot, netmsg::PlayerState, 20, shotBudget, 20 * kSeconds, 20 * kSeconds},
        // Throws flood; shots and states are not theirs to spend.
        {netmsg::Throw, netmsg::Shot, 12, throwBudget, 12 * kSeconds, 12 * kSeconds},
        {netmsg::Throw, netmsg::PlayerState, 20, throwBudget, 20 * kSeconds, 20 * kSeconds},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("flood of record " + std::to_string(c.flood) + ", beside it record " + std::to_string(c.other));
        GameEventQueue q(pace.shots, pace.throws);
        auto record = [](uint8_t kind) {
            GameEvent ev;
            ev.player = 7;
            ev.reliable = kind != netmsg::Shot;
            ev.data = {kind, 0};
            return ev;
        };
        size_t flood = 0, other = 0;
        const int steps = int(kSeconds * 10000), otherEvery = 10000 / c.otherPerSecond;
        for (int step = 0; step < steps; ++step) {
            const uint64_t ms = 5000 + uint64_t(step / 10);
            flood += q.push(record(c.flood), ms);
            if (step % otherEvery == otherEvery - 1)
                other += q.push(record(c.other), ms);
        }
        EXPECT_LE(double(flood), c.floodBudget);
        EXPECT_GE(double(other), c.otherAtLeast);
        EXPECT_LE(double(other), c.otherAtMost);
    }
}

TEST(FrameOwnsTheGame, AFloodIsCutToItsBudgetWhileAnHonestPeersRecordsAllArrive)
{
    Node host("hote"), flooder("flot"), honest("juste");
    ASSERT_TRUE(hostGame(host, "de_test", 4));
    ASSERT_TRUE(searchAndJoin(flooder, host));
    ASSERT_TRUE(searchAndJoin(honest, host));
    ASSERT_TRUE(waitUntil([&] { return host.e->playerCount == 3 && flooder.e->playerCount == 3 && honest.e->playerCount == 3; }));
    const uint32_t hostId = uint32_t(host.e->localPlayerId), floodId = uint32_t(flooder.e->localPlayerId),
                   honestId = uint32_t(honest.e->localPlayerId);

    // For a second and a half: 10,000 shots a second and 100 chat lines from one peer; a hit every 50 ms (the
    // state rate) from the other, sent guaranteed as the game sends hits. The shots go on until 15,000 are
    // sent, ten times the budget of the time they take here: a busy machine sends them slower, and loses
    // some on the way (unguaranteed records the network lost never reach the game). The lines stop one
    // short of what the host's panel keeps, where they are counted: on a busy machine the test runs long
    // enough for the line budget to let more through than the panel shows.
    constexpr double kSeconds = 1.5;
    constexpr int kShots = 15000, kFloodLines = int(Cchat::kMaxLines) - 1;
    GameEventQueue& queue = *host.e->gameEvents;
    const size_t received0 = queue.received(), dropped0 = queue.dropped(),
                 shotsApplied0 = host.e->callsOf("record3").size(), hitsApplied0 = host.e->callsOf("record4").size();
    const auto start = Clock::now();
    int shots = 0, lines = 0, hits = 0;
    for (double t = 0; t < kSeconds || (shots < kShots && t < testsupport::kGenerousWaitMs / 1000.0);
         t = secondsSince(start)) {
        for (; shots < int(t * 10000); ++shots)
            flooder.e->broadcastShot(Vec3f(1, 2, 3), Vec3f(4, 5, 6), Vec3f(0, 0, 1), 0);
        for (; lines < std::min(int(std::min(t, kSeconds) * 100), kFloodLines); ++lines)
            flooder.e->sendTextMessage("flot " + std::to_string(lines));
        for (; hits < int(std::min(t, kSeconds) * 20); ++hits)
            honest.e->sendHit(hostId, 0.f, 0.f, 0.f, 10, 0);
        frameAll();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(waitUntil([&] { return callsFrom(host, "record4", honestId) == size_t(hits); }))
        << "the honest peer's " << hits << " hits at the host; " << callsFrom(host, "record4", honestId) << " arrived; "
        << host.e->playerCount << " players at the host (3: nobody was let go)";
    // A guaranteed hit from the flooder follows its lines on their channel. While the flood's tail still
    // empties the flooder's budget the hit is cut too, so one goes out each poll, well within the budget,
    // until one arrives.
    const size_t floodHitsBefore = callsFrom(host, "record4", floodId);
    ASSERT_TRUE(waitUntil([&] {
        if (callsFrom(host, "record4", floodId) > floodHitsBefore)
            return true;
        flooder.e->sendHit(hostId, 0.f, 0.f, 0.f, 10, 0);
        return false;
    })) << "no hit sent after the flood reached the host";
    // Unguaranteed shots may still come after it: read the host's counts once nothing more has arrived
    // since the last poll and the frame has taken all of it (the received count the same before and after
    // the others are read, nothing left queued).
    size_t received = 0, dropped = 0, receivedAtLastPoll = SIZE_MAX;
    ASSERT_TRUE(waitUntil([&] {
        received = queue.received();
        dropped = queue.dropped();
        const bool allTaken = queue.pending() == 0, settled = queue.received() == received && received == receivedAtLastPoll;
        receivedAtLastPoll = received;
        return allTaken && settled;
    })) << "records kept arriving at the host";
    const double elapsed = secondsSince(start);

    const size_t floodShots = callsFrom(host, "record3", floodId), floodLines = panelLinesFrom(host, "flot: ");
    const size_t applied = host.e->callsOf("record3").size() - shotsApplied0 + host.e->callsOf("record4").size() -
                           hitsApplied0 + floodLines;
    // Every record that reached the game is either applied by a frame or dropped by the budget, once.
    EXPECT_EQ(applied + (dropped - dropped0), received - received0)
        << applied << " applied, " << dropped - dropped0 << " dropped of " << received - received0 << " received";
    const double recordBudget = GameEventQueue::kRecordsPerSecond * (elapsed + 1.0);
    // Fewer lines were sent than the panel keeps, and more than the budget lets through.
    const double lineBudget = GameEventQueue::kLineBurst + GameEventQueue::kLinesPerSecond * elapsed;
    EXPECT_GT(floodShots, 0u);
    EXPECT_LE(double(floodShots), recordBudget) << "of " << shots << " shots sent, " << received - received0
                                                << " records received";
    // The host's session cut the flood where it came in: its queue sees no more than the budget of it.
    EXPECT_LE(double(dropped - dropped0), recordBudget) << "of " << shots << " shots sent in " << elapsed << " s";
    EXPECT_GE(floodLines, 1u);
    EXPECT_LE(double(floodLines), lineBudget) << "of " << lines << " lines";
    // The flood relayed to the honest peer is cut there to the same budget.
    EXPECT_LE(double(callsFrom(honest, "record3", floodId)), recordBudget);

    // Chat lines alone, 100 a second for a second: far within the record budget, they are cut to the line
    // budget all the same. A guaranteed hit sent after them marks the end of what they can bring.
    const size_t droppedBefore = host.e->gameEvents->dropped(), hitsBefore = callsFrom(host, "record4", floodId);
    const auto linesStart = Clock::now();
    int moreLines = 0;
    while (secondsSince(linesStart) < 1.0) {
        for (; moreLines < int(secondsSince(linesStart) * 100); ++moreLines)
            flooder.e->sendTextMessage("ligne " + std::to_string(moreLines));
        frameAll();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    flooder.e->sendHit(hostId, 0.f, 0.f, 0.f, 10, 0);
    ASSERT_TRUE(waitUntil([&] { return callsFrom(host, "record4", floodId) > hitsBefore; }))
        << "the hit sent after " << moreLines << " lines never reached the host";
    const double lineOnlyBudget = GameEventQueue::kLineBurst + GameEventQueue::kLinesPerSecond * secondsSince(linesStart);
    const size_t shown = panelLinesFrom(host, "flot: ligne ");
    EXPECT_GE(shown, 1u);
    EXPECT_LE(double(shown), lineOnlyBudget) << "of " << moreLines << " lines";
    // Cut where they came in too: the host's queue sees no more of them than their budget.
    EXPECT_LE(double(host.e->gameEvents->dropped() - droppedBefore), lineOnlyBudget);
}

TEST(FrameOwnsTheGame, EnginesExchangeEveryRecordAtFullRateWhileAPlayerComesAndGoesAndTheHostLeaves)
{
    auto host = std::make_unique<Node>("hote");
    Node b("bob"), c("carl");
    for (Node* n : {host.get(), &b, &c}) {
        n->e->realPlayers = n->e->realRules = true;
        n->e->killFeed = std::make_unique<Cchat>(0.f, 0.f, 100.f, nullptr);
    }
    host->e->ctfMode = true;
    ASSERT_TRUE(hostGame(*host, "de_test", 4));
    ASSERT_TRUE(searchAndJoin(b, *host));
    ASSERT_TRUE(waitUntil([&] { return host->e->playerCount == 2 && b.e->playerCount == 2; }));
    b.e->setState(MenuState::Joined);

    // Rounds of play on every Engine in `nodes`, at the game's state rate or faster: a state, a shot, a hit on
    // the next player, a throw, and now and then a death, a flag event, a kill count, a radio call and a line.
    // Counted in rounds, not seconds: a busy machine plays them slower, and every kind is still sent.
    int round = 0;
    auto play = [&](const std::vector<Node*>& nodes, int rounds) {
        for (int r = 0; r < rounds; ++r) {
            ++round;
            for (size_t i = 0; i < nodes.size(); ++i) {
                Engine& e = *nodes[i]->e;
                const uint32_t next = uint32_t(nodes[(i + 1) % nodes.size()]->e->localPlayerId);
                e.sendPlayerState();
                e.broadcastShot(Vec3f(float(round), 0, 0), Vec3f(0, 0, 0), Vec3f(0, 0, 1), 1);
                e.sendHit(next, 0.f, 0.f, 0.f, 5, 0);
                e.sendThrow(0, 0, 0, 1, 0, 0, 1);
                if (round % 10 == 0) {
                    e.sendDeathNotice(next, 30.f);
                    e.sendFlagEvent(2);
                    e.sendKillCount(round);
                }
                if (round % 40 == 0) {
                    e.sendRadioCall(netmsg::kFirstRadioSlot);
                    e.sendTextMessage("ligne " + std::to_string(round));
                }
            }
            frameAll();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };

    // Carl comes and goes twice while Bob and the host play; then he stays.
    for (int visit = 0; visit < 3; ++visit) {
        ASSERT_TRUE(searchAndJoin(c, *host)) << "visit " << visit;
        ASSERT_TRUE(waitUntil([&] { return host->e->playerCount == 3 && b.e->playerCount == 3 && c.e->playerCount == 3; }))
            << "visit " << visit;
        c.e->setState(MenuState::Joined);
        play({host.get(), &b, &c}, 160);
        if (visit == 2)
            break;
        c.peer->close();
        ASSERT_TRUE(waitUntil([&] { return host->e->playerCount == 2 && b.e->playerCount == 2; }, afterLeaveMs()))
            << "visit " << visit;
        ASSERT_EQ(c.e->initializeSession(), 0);
    }
    const uint32_t bId = uint32_t(b.e->localPlayerId), cId = uint32_t(c.e->localPlayerId);
    for (Node* n : {&b, &c})
        for (const char* kind : {"record4", "record5", "record7", "record11"})
            EXPECT_TRUE(waitUntil([&] { return !n->e->callsOf(kind).empty(); })) << kind;
    EXPECT_TRUE(waitUntil([&] { return callsFrom(*host, "record3", bId) > 0 && callsFrom(*host, "record3", cId) > 0; }));

    // The host leaves: Bob, the earliest joiner, takes over, and Bob and Carl play on.
    host.reset();
    ASSERT_TRUE(waitUntil([&] { return b.state() == MenuState::Hosting; }, afterLeaveMs())) << "Bob never became the host";
    EXPECT_TRUE(b.panelHas("Tu es devenu le serveur"));
    ASSERT_TRUE(waitUntil([&] { return b.e->playerCount == 2 && c.e->playerCount == 2; }));
    const size_t before = callsFrom(c, "record3", bId);
    play({&b, &c}, 160);
    EXPECT_TRUE(waitUntil([&] { return callsFrom(c, "record3", bId) > before; }));
}
