// A member's records on their way through a hosting Engine: types the game does not read are not relayed,
// a flood is cut to the receivers' budget where it is relayed, and an honest member's records all arrive.
// The flooder and the victim are sessions of their own speaking the game's records (run under
// ThreadSanitizer too, label threads).
#include "combat/weapon_table.h"
#include "engine_session_fixture.h"
#include "online/game_events.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

using namespace enginetest;
using session::PlayerId;

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Waits as waitUntil does for what comes behind a flood, for as long as `through` (what the flood brings) keeps
// growing: a busy machine can take longer than the generous deadline to pass thousands of guaranteed records on,
// but it never stops passing them. Fails once `through` has stood still for the generous deadline.
::testing::AssertionResult waitBehindFlood(const std::function<bool()>& cond, const std::function<size_t()>& through)
{
    for (;;) {
        const size_t before = through();
        bool done = false;
        if (auto moved = enginetest::waitUntil([&] {
                done = cond();
                return done || through() > before;
            });
            !moved)
            return moved << " (nothing more of the flood came through meanwhile)";
        if (done)
            return ::testing::AssertionSuccess();
    }
}

// A member outside the game: it joins by itself and counts what reaches it, by sender and first byte.
class CountingMember {
public:
    explicit CountingMember(const std::string& name)
    {
        peer_.initialize([this](session::SessionEvent& ev) { onEvent(ev); });
        peer_.setPeerInfo(name);
    }
    ~CountingMember() { peer_.close(); }

    bool joinAt(const std::string& where)
    {
        session::SessionDesc d;
        d.application = *session::Guid::parse("{69FB063E-7655-220B-0115-276C968EA977}");
        session::AsyncHandle h = 0;
        if (peer_.connect(d, where, h) != session::result::Pending)
            return false;
        return bool(testsupport::waitUntil([&] { return connectResult_.load() != kNoResult; })) &&
               connectResult_.load() == session::result::Ok;
    }
    size_t received(PlayerId from, uint8_t type) const
    {
        std::lock_guard lk(mu_);
        auto it = counts_.find({from, type});
        return it == counts_.end() ? 0 : it->second;
    }
    size_t players() const
    {
        std::lock_guard lk(mu_);
        return players_;
    }
    PlayerId id() const { return peer_.localPlayerId(); }
    session::PeerSession& peer() { return peer_; }

private:
    static constexpr int32_t kNoResult = 1;

    void onEvent(session::SessionEvent& ev)
    {
        std::lock_guard lk(mu_);
        if (ev.kind == session::EventKind::Receive && !ev.data.empty())
            ++counts_[{ev.player, ev.data[0]}];
        else if (ev.kind == session::EventKind::CreatePlayer)
            ++players_;
        else if (ev.kind == session::EventKind::DestroyPlayer)
            --players_;
        else if (ev.kind == session::EventKind::ConnectComplete)
            connectResult_ = ev.result;
    }

    mutable std::mutex mu_;
    std::map<std::pair<PlayerId, uint8_t>, size_t> counts_;
    size_t players_ = 0;
    std::atomic<int32_t> connectResult_{kNoResult};
    session::PeerSession peer_{enginetest::fastOptions()};  // last: closed first
};

} // namespace

TEST(HostRelay, JunkIsNotRelayedAndAFloodIsCutToTheBudgetWhileAnHonestMembersRecordsAllArrive)
{
    Node host("hote"), honest("juste");
    ASSERT_TRUE(hostGame(host, "de_test", 8));
    ASSERT_TRUE(searchAndJoin(honest, host));
    CountingMember flooder("flot"), victim("cible");
    ASSERT_TRUE(flooder.joinAt(host.at()));
    ASSERT_TRUE(victim.joinAt(host.at()));
    ASSERT_TRUE(waitUntil([&] { return host.e->playerCount == 4 && honest.e->playerCount == 4 && victim.players() == 4; }));
    const PlayerId floodId = flooder.id(), honestId = uint32_t(honest.e->localPlayerId), victimId = victim.id();

    // Four types the game does not read, 2,000 of each, and 5,000 shots, all guaranteed: to every member, and
    // one junk type to the victim alone. Meanwhile the honest member hits the victim 50 times.
    struct Junk {
        uint8_t type;
        PlayerId target;
    };
    const Junk junk[] = {{0, session::kAllPlayers}, {12, session::kAllPlayers}, {200, session::kAllPlayers}, {255, victimId}};
    constexpr int kJunkEach = 2000, kShots = 5000, kHonestHits = 50;
    const auto shot = netmsg::encodeEffect(netmsg::Shot, netmsg::EffectRecord{{1, 2, 3}, {4, 5, 6}, {0, 0, 1}, 0});
    const auto start = Clock::now();
    for (int i = 0; i < kShots; ++i) {
        flooder.peer().sendTo(session::kAllPlayers, shot.data(), shot.size(), session::send::Guaranteed);
        if (i < kJunkEach)
            for (const Junk& j : junk) {
                const std::array<uint8_t, 8> record{j.type, uint8_t(i), uint8_t(i >> 8)};
                flooder.peer().sendTo(j.target, record.data(), record.size(), session::send::Guaranteed);
            }
        if (i % (kShots / kHonestHits) == 0)
            honest.e->sendHit(victimId, 0.f, 0.f, 0.f, 10, 0);
    }
    // Then a chat line, again every 20 ms until one gets through the flooder's spent budget: records from one
    // member arrive in their order, so once it has come, all that the host let through of the flood has too.
    // While the flood passes, the shots the host lets through keep reaching the victim.
    const auto line = netmsg::encodeText("fin");
    auto lastLine = Clock::time_point{};
    ASSERT_TRUE(waitBehindFlood(
        [&] {
            if (Clock::now() - lastLine > std::chrono::milliseconds(20)) {
                flooder.peer().sendTo(session::kAllPlayers, line.data(), line.size(), session::send::Guaranteed);
                lastLine = Clock::now();
            }
            return victim.received(floodId, netmsg::Text) > 0;
        },
        [&] { return victim.received(floodId, netmsg::Shot); }))
        << "the flooder's line never reached the victim; players seen by the victim " << victim.players()
        << ", by the flooder " << flooder.players() << " (4: nobody was let go)";
    const double elapsed = secondsSince(start);

    for (const Junk& j : junk)
        EXPECT_EQ(victim.received(floodId, j.type), 0u) << "type " << int(j.type);
    const size_t shots = victim.received(floodId, netmsg::Shot);
    const platform::TokenRate& shotRate = gameFirePace().shots;  // the receivers' budget for one member's shots
    const double budget = shotRate.burst + shotRate.perSecond * elapsed;
    EXPECT_LE(double(shots), budget) << "of " << kShots << " shots in " << elapsed << " s";
    EXPECT_GT(shots, 0u);
    ASSERT_TRUE(waitUntil([&] { return victim.received(honestId, netmsg::Hit) == size_t(kHonestHits); }))
        << victim.received(honestId, netmsg::Hit) << " of the honest member's " << kHonestHits << " hits arrived";
}
