// Sessions between peers in one process on 127.0.0.1: discovery, joins, events, delivery rules, migration.
#include "platform/session/connect_gate.h"
#include "platform/session/session_runtime.h"
#include "platform/session/session_wire.h"
#include "session_fixture.h"
#include "support/wait_until.h"

#include <enet/enet.h>
#include <enet/protocol.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <set>

using namespace sessiontest;

namespace {

std::string text(const std::vector<uint8_t>& d) { return std::string(d.begin(), d.end()); }

void sendText(PeerSession& s, PlayerId to, const std::string& t, uint32_t flags)
{
    ASSERT_EQ(s.sendTo(to, t.data(), t.size(), flags), result::Ok);
}

std::vector<std::string> received(const TestPeer& p, PlayerId from = 0)
{
    std::vector<std::string> out;
    for (auto& e : p.rec.of(EventKind::Receive))
        if (from == 0 || e.player == from) out.push_back(text(e.data));
    return out;
}

bool hasReceived(const TestPeer& p, const std::string& t)
{
    auto r = received(p);
    return std::find(r.begin(), r.end(), t) != r.end();
}

bool waitReceived(TestPeer& p, const std::string& t, int ms = Recorder::kWaitMs)
{
    return p.rec.waitFor([&](auto& ev) {
        for (auto& e : ev)
            if (e.kind == EventKind::Receive && text(e.data) == t) return true;
        return false;
    }, ms);
}

} // namespace

TEST(PeerSession, EnumerationAnswersCarryTheSessionAndStopWhenTheHostGoes)
{
    TestPeer host("hote");
    ASSERT_TRUE(host.hostSession("alpha", 3, "secret"));
    TestPeer finder("chercheur");
    AsyncHandle h = 0, other = 0;
    const auto searchStart = std::chrono::steady_clock::now();
    ASSERT_EQ(finder.s.enumHosts(host.at(), kApp, h), result::Ok);
    Guid otherApp = Guid::random();
    ASSERT_EQ(finder.s.enumHosts(host.at(), otherApp, other), result::Ok);
    ASSERT_NE(h, 0u);

    // Repeated at the retry interval: several answers for the one running enumeration.
    ASSERT_TRUE(finder.rec.waitCount(EventKind::EnumHostsResponse, 3));
    auto answers = finder.rec.of(EventKind::EnumHostsResponse);
    const auto searchedMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - searchStart);
    const SessionEvent& a = answers.front();
    EXPECT_EQ(a.session.application, kApp);
    EXPECT_FALSE(a.session.instance.isNull());
    EXPECT_EQ(a.session.name, "alpha");
    EXPECT_EQ(a.session.maxPlayers, 3u);
    EXPECT_EQ(a.session.currentPlayers, 1u);
    EXPECT_TRUE(a.session.passwordRequired);
    EXPECT_TRUE(a.session.password.empty());
    ASSERT_EQ(a.session.applicationData.size(), 100u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(a.session.applicationData.data())), "CFT 1 ****-**** 1");
    EXPECT_EQ(a.senderAddress, host.at());
    for (auto& e : answers) {
        EXPECT_EQ(e.handle, h);  // the other application's enumeration got nothing
        EXPECT_EQ(e.session.instance, a.session.instance);
        // A question's round trip lies within the time the search has run.
        EXPECT_LE(e.roundTripMs, uint64_t(searchedMs.count()));
    }

    // A joiner shows up in the player count.
    TestPeer joiner("j");
    ASSERT_EQ(joiner.join(host, "secret"), result::Ok);
    ASSERT_TRUE(finder.rec.waitFor([](auto& ev) {
        for (auto& e : ev)
            if (e.kind == EventKind::EnumHostsResponse && e.session.currentPlayers == 2) return true;
        return false;
    }));

    // Once the host is gone no answer comes any more, so a listing of it can expire. Answers still on their way
    // when the host closed are in the finder's socket before the first mark; between it and the second, the
    // finder asked five more times (the host's search asks as often) and no answer came.
    host.s.close();
    joiner.s.close();
    const auto answersFromHost = [&] {
        auto ev = finder.rec.of(EventKind::EnumHostsResponse);
        return std::count_if(ev.begin(), ev.end(), [&](const SessionEvent& e) { return e.handle == h; });
    };
    SearchMarker marker(finder);
    ASSERT_TRUE(marker.mark());
    const auto before = answersFromHost();
    ASSERT_TRUE(marker.mark(5));
    EXPECT_EQ(answersFromHost(), before) << "answers came after the host closed";

    ASSERT_EQ(finder.s.cancelAsyncOperation(h), result::Ok);
    ASSERT_TRUE(finder.rec.waitCount(EventKind::AsyncOpComplete, 1));
    auto done = finder.rec.of(EventKind::AsyncOpComplete).front();
    EXPECT_EQ(done.handle, h);
    EXPECT_EQ(done.result, result::UserCancel);
}

TEST(PeerSession, JoinResultsForPasswordFullSessionAndSilence)
{
    TestPeer host("hote");
    ASSERT_TRUE(host.hostSession("beta", 2, "pw"));

    TestPeer wrong("w"), right("r"), late("l");
    EXPECT_EQ(wrong.join(host, "PW"), result::InvalidPassword);
    EXPECT_EQ(wrong.join(host, ""), result::InvalidPassword);
    EXPECT_EQ(right.join(host, "pw"), result::Ok);
    EXPECT_EQ(late.join(host, "pw"), result::SessionFull);
    EXPECT_EQ(host.rec.count(EventKind::IndicateConnect), 1u);  // refused joiners never reach the handler
    EXPECT_EQ(wrong.rec.count(EventKind::CreatePlayer), 0u);

    // Another application at that address is refused, and nothing listening gives no response.
    {
        TestPeer stranger("x");
        SessionDesc d;
        d.application = Guid::random();
        AsyncHandle h;
        ASSERT_EQ(stranger.s.connect(d, host.at(), h), result::Pending);
        ASSERT_TRUE(stranger.rec.waitCount(EventKind::ConnectComplete, 1));
        EXPECT_EQ(stranger.rec.of(EventKind::ConnectComplete)[0].result, result::InvalidApplication);
    }
    {
        // No response once the connect time-out has passed, and not before. The asker has no other link, so a
        // short time-out puts nothing else at the mercy of a busy machine.
        constexpr uint32_t kConnectMs = 1500;
        const testsupport::BoundUdpSocket silent;
        ASSERT_TRUE(silent.bound());
        TestPeer asker("muet", judgedOptions(kConnectMs));
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(asker.joinAt("127.0.0.1:" + std::to_string(silent.port())), result::NoResponse);
        EXPECT_GE(std::chrono::steady_clock::now() - t0, noSoonerThan(kConnectMs)) << "gave up before its time-out";
    }
    TestPeer lonely("lonely");

    // Unusable addresses are refused at once.
    AsyncHandle h;
    SessionDesc d;
    d.application = kApp;
    for (const char* bad : {"127.0.0.1:0", "127.0.0.1:70000", "127.0.0.1:x", ""})
        EXPECT_EQ(lonely.s.connect(d, bad, h), result::InvalidHostAddress) << bad;

    // A name that does not resolve is a connect that completes with "not reachable", and leaves the
    // peer free to join elsewhere.
    ASSERT_EQ(lonely.s.connect(d, "nosuchhost.invalid", h), result::Pending);
    ASSERT_TRUE(lonely.rec.waitCount(EventKind::ConnectComplete, 1));
    auto nr = lonely.rec.of(EventKind::ConnectComplete).back();
    EXPECT_EQ(nr.result, result::PlayerNotReachable);
    EXPECT_EQ(nr.handle, h);
    EXPECT_EQ(lonely.join(host, "pw"), result::SessionFull);  // reached the host: not stuck "in session"
}

TEST(PeerSession, HostingOnATakenPreferredPortIsReportedNotMoved)
{
    auto blocker = std::make_unique<testsupport::BoundUdpSocket>(testsupport::BoundUdpSocket::On::EveryAddress);
    ASSERT_TRUE(blocker->bound());
    Options o = patientOptions();
    o.port = blocker->port();
    o.portRange = 1;  // a range of one port, all of it taken
    TestPeer host("hote", o);
    SessionDesc d;
    d.application = kApp;
    d.name = "delta";
    EXPECT_EQ(host.s.host(d), result::PortUnavailable);
    blocker.reset();
    // Joining from a peer that could not have the port is fine: only hosting needs it.
    TestPeer other("autre");
    ASSERT_TRUE(other.hostSession("epsilon"));
    EXPECT_EQ(host.join(other), result::Ok);
}

// A peer that opened while another program held every port of its range takes the range's first port
// when hosting or joining starts again (initialize() once more) after they are freed; until then it keeps
// its socket and its search.
TEST(PeerSession, APeerOpenedOutsideItsRangeMovesIntoItOnceAPortIsFree)
{
    const uint16_t base = testsupport::freePortRange(2);
    ASSERT_NE(base, 0);
    using testsupport::BoundUdpSocket;
    std::vector<std::unique_ptr<BoundUdpSocket>> held;  // another program's
    for (uint16_t port : {base, uint16_t(base + 1)}) {
        held.push_back(std::make_unique<BoundUdpSocket>(BoundUdpSocket::On::EveryAddress, port));
        ASSERT_TRUE(held.back()->bound());
    }
    Options o = patientOptions();
    o.port = base;
    o.portRange = 2;
    TestPeer p("p", o);
    const uint16_t outside = p.s.listenPort();
    ASSERT_NE(outside, 0);
    AsyncHandle search = 0;
    ASSERT_EQ(p.s.enumHosts("127.0.0.1:9", kApp, search), result::Ok);
    auto again = [&] { return p.s.initialize([&](SessionEvent& e) { p.rec(e); }); };

    EXPECT_EQ(again(), result::AlreadyInitialized);
    EXPECT_EQ(p.s.listenPort(), outside);
    EXPECT_EQ(p.rec.count(EventKind::AsyncOpComplete), 0u);

    held.clear();
    EXPECT_EQ(again(), result::Ok);
    EXPECT_EQ(p.s.listenPort(), base);
    ASSERT_EQ(p.rec.count(EventKind::AsyncOpComplete), 1u) << "the search of the old socket did not end";
    EXPECT_EQ(p.rec.of(EventKind::AsyncOpComplete)[0].handle, search);
    EXPECT_EQ(again(), result::AlreadyInitialized);
    EXPECT_TRUE(p.hostSession("theta"));
}

TEST(PeerSession, AJoinersCreatePlayerHandlersSeeTheJoinedSession)
{
    TestPeer host("hote"), a("alice");
    ASSERT_TRUE(host.hostSession("zeta"));
    // What a create-player handler reads of the session, recorded as it runs on the dispatch thread.
    std::mutex mu;
    std::vector<std::tuple<PlayerId, PlayerId, bool, int32_t>> seen;  // player, local id, peer info ok, send
    a.rec.extra = [&](SessionEvent& e) {
        if (e.kind != EventKind::CreatePlayer) return;
        PlayerInfo info;
        bool ok = a.s.getPeerInfo(e.player, info) == result::Ok && info.name == e.name;
        int32_t sent = a.s.sendTo(kAllPlayers, "x", 1, send::Guaranteed);
        std::lock_guard lk(mu);
        seen.emplace_back(e.player, a.s.localPlayerId(), ok, sent);
    };
    ASSERT_EQ(a.join(host), result::Ok);
    std::lock_guard lk(mu);
    ASSERT_EQ(seen.size(), 2u);
    for (auto& [player, local, ok, sent] : seen) {
        EXPECT_NE(local, 0u) << player;
        EXPECT_TRUE(ok) << player;
        EXPECT_EQ(sent, result::Ok) << player;
    }
}

TEST(PeerSession, MembersAgreeOnIdsNamesLocalFlagsAndTheReplyBlock)
{
    TestPeer host("hote"), a("alice"), b("bob");
    ASSERT_TRUE(host.hostSession("gamma"));
    ASSERT_EQ(a.join(host), result::Ok);
    ASSERT_EQ(b.join(host), result::Ok);
    for (TestPeer* p : {&host, &a, &b}) ASSERT_TRUE(p->rec.waitCount(EventKind::CreatePlayer, 3));

    // Each peer: three players, non-zero ids, the same (id, name) pairs everywhere, one local player.
    std::set<std::pair<PlayerId, std::string>> reference;
    for (auto& e : host.rec.of(EventKind::CreatePlayer)) reference.insert({e.player, e.name});
    EXPECT_EQ(reference.size(), 3u);
    for (TestPeer* p : {&host, &a, &b}) {
        std::set<std::pair<PlayerId, std::string>> seen;
        int locals = 0;
        for (auto& e : p->rec.of(EventKind::CreatePlayer)) {
            EXPECT_NE(e.player, 0u);
            seen.insert({e.player, e.name});
            if (e.isLocal) {
                ++locals;
                EXPECT_EQ(e.player, p->s.localPlayerId());
            }
        }
        EXPECT_EQ(seen, reference);
        EXPECT_EQ(locals, 1);
        EXPECT_EQ(p->s.hostPlayerId(), host.s.localPlayerId());
        PlayerInfo info;
        ASSERT_EQ(p->s.getPeerInfo(a.s.localPlayerId(), info), result::Ok);
        EXPECT_EQ(info.name, "alice");
        EXPECT_EQ(info.isLocal, p == &a);
    }
    EXPECT_TRUE(host.s.isHost());
    EXPECT_FALSE(a.s.isHost());
    // Joined in order: ids grow with join order, the host's the lowest.
    EXPECT_LT(host.s.localPlayerId(), a.s.localPlayerId());
    EXPECT_LT(a.s.localPlayerId(), b.s.localPlayerId());

    // The joiner learns every member before its connect completes, and gets the reply block intact.
    auto ev = b.rec.events();
    auto cc = std::find_if(ev.begin(), ev.end(), [](auto& e) { return e.kind == EventKind::ConnectComplete; });
    ASSERT_NE(cc, ev.end());
    EXPECT_EQ(std::count_if(ev.begin(), cc, [](auto& e) { return e.kind == EventKind::CreatePlayer; }), 3);
    EXPECT_EQ(cc->data, gameReply("de_dust", "dl.example"));
    EXPECT_EQ(host.rec.of(EventKind::IndicateConnect)[0].name, "alice");

    uint32_t ms = 99;
    EXPECT_EQ(a.s.getRoundTripMs(a.s.localPlayerId(), ms), result::Ok);
    EXPECT_EQ(ms, 0u);
    EXPECT_EQ(a.s.getRoundTripMs(host.s.localPlayerId(), ms), result::Ok);
    EXPECT_EQ(a.s.getRoundTripMs(12345, ms), result::InvalidPlayer);

    // A member leaving is destroyed everywhere.
    PlayerId bid = b.s.localPlayerId();
    b.s.close();
    for (TestPeer* p : {&host, &a})
        ASSERT_TRUE(p->rec.waitFor([&](auto& evs) {
            for (auto& e : evs)
                if (e.kind == EventKind::DestroyPlayer && e.player == bid) return true;
            return false;
        }));
}

TEST(PeerSession, LoopbackDirectedSendsAndPlayerContexts)
{
    TestPeer host("hote"), a("a"), b("b");
    // Contexts set at creation come back with every later event about that player.
    for (TestPeer* p : {&host, &a, &b}) {
        p->rec.extra = [p](SessionEvent& e) {
            if (e.kind == EventKind::IndicateConnect) e.replyData = p->reply;
            if (e.kind == EventKind::CreatePlayer) e.playerContext = reinterpret_cast<void*>(uintptr_t(e.player) * 16);
        };
    }
    ASSERT_TRUE(host.hostSession("delta"));
    ASSERT_EQ(a.join(host), result::Ok);
    ASSERT_EQ(b.join(host), result::Ok);
    for (TestPeer* p : {&host, &a, &b}) ASSERT_TRUE(p->rec.waitCount(EventKind::CreatePlayer, 3));
    PlayerId hid = host.s.localPlayerId(), aid = a.s.localPlayerId(), bid = b.s.localPlayerId();

    sendText(a.s, kAllPlayers, "a-all-loop", send::Guaranteed);
    sendText(a.s, kAllPlayers, "a-all-noloop", send::Guaranteed | send::NoLoopback);
    sendText(host.s, kAllPlayers, "h-all-loop", send::Guaranteed | send::PriorityHigh);
    sendText(host.s, kAllPlayers, "h-all-noloop", send::Guaranteed | send::NoLoopback);
    sendText(b.s, aid, "b-to-a", send::Guaranteed);
    sendText(a.s, hid, "a-to-host", send::Guaranteed);
    sendText(a.s, aid, "a-to-self", send::Guaranteed);
    sendText(b.s, kAllPlayers, "b-done", send::Guaranteed);
    sendText(host.s, kAllPlayers, "h-done", send::Guaranteed);
    sendText(a.s, kAllPlayers, "a-done", send::Guaranteed);
    for (TestPeer* p : {&host, &a, &b})
        for (const char* done : {"b-done", "h-done", "a-done"}) ASSERT_TRUE(waitReceived(*p, done)) << done;

    struct Case {
        const char* msg;
        bool atHost, atA, atB;
    };
    for (const Case& c : {Case{"a-all-loop", true, true, true}, Case{"a-all-noloop", true, false, true},
                          Case{"h-all-loop", true, true, true}, Case{"h-all-noloop", false, true, true},
                          Case{"b-to-a", false, true, false}, Case{"a-to-host", true, false, false},
                          Case{"a-to-self", false, true, false}}) {
        EXPECT_EQ(hasReceived(host, c.msg), c.atHost) << c.msg;
        EXPECT_EQ(hasReceived(a, c.msg), c.atA) << c.msg;
        EXPECT_EQ(hasReceived(b, c.msg), c.atB) << c.msg;
    }
    // Senders and contexts are the real ones, and no event ran on the sending thread.
    for (TestPeer* p : {&host, &a, &b}) {
        for (auto& e : p->rec.of(EventKind::Receive)) {
            std::string t = text(e.data);
            PlayerId want = t[0] == 'a' ? aid : t[0] == 'b' ? bid : hid;
            EXPECT_EQ(e.player, want) << t;
            EXPECT_EQ(e.playerContext, reinterpret_cast<void*>(uintptr_t(want) * 16));
        }
        for (auto id : p->rec.threads()) EXPECT_NE(id, std::this_thread::get_id());
    }
    // Unknown targets and oversized messages are refused at the call.
    EXPECT_EQ(a.s.sendTo(424242, "x", 1, 0), result::InvalidPlayer);
    std::vector<uint8_t> huge(70000);
    EXPECT_EQ(a.s.sendTo(kAllPlayers, huge.data(), huge.size(), send::Guaranteed), result::SendTooLarge);

    b.s.close();
    ASSERT_TRUE(a.rec.waitCount(EventKind::DestroyPlayer, 1));
    auto d = a.rec.of(EventKind::DestroyPlayer)[0];
    EXPECT_EQ(d.player, bid);
    EXPECT_EQ(d.playerContext, reinterpret_cast<void*>(uintptr_t(bid) * 16));
}

TEST(PeerSession, ReliableOrderSurvivesLossDuplicationAndReordering)
{
    // Patient peers: heavy loss, which a busy machine stretches, must not look like a dead peer.
    TestPeer host("hote"), a("a");
    ASSERT_TRUE(host.hostSession("lossy"));
    LossyRelay relay(host.s.listenPort(), 1234, 0.15, 0.1);
    ASSERT_EQ(a.joinAt("127.0.0.1:" + std::to_string(relay.port())), result::Ok);
    constexpr int kCount = 300;
    for (int i = 0; i < kCount; ++i) {
        std::string m = "m" + std::to_string(i);
        sendText(a.s, kAllPlayers, m, send::Guaranteed | send::NoLoopback);
        sendText(host.s, kAllPlayers, "h" + std::to_string(i), send::Guaranteed | send::NoLoopback);
        sendText(a.s, kAllPlayers, "u", send::NoLoopback);  // unreliable filler: may be lost, never duplicated
    }
    auto doneAt = [&](TestPeer& p, char prefix) {
        return p.rec.waitFor([&](auto& ev) {
            int n = 0;
            for (auto& e : ev)
                if (e.kind == EventKind::Receive && !e.data.empty() && e.data[0] == uint8_t(prefix)) ++n;
            return n >= kCount;
        }, 60000);  // a message lost several times in a row waits out ENet's doubling retries
    };
    ASSERT_TRUE(doneAt(host, 'm')) << received(host).size() << " migrations " << a.rec.count(EventKind::HostMigrate)
                                   << " destroyed " << host.rec.count(EventKind::DestroyPlayer);
    ASSERT_TRUE(doneAt(a, 'h')) << received(a).size();
    std::vector<std::string> gotM, gotH;
    size_t fillers = 0;
    for (auto& s : received(host)) {
        if (s[0] == 'm') gotM.push_back(s);
        else ++fillers;
    }
    for (auto& s : received(a)) gotH.push_back(s);
    ASSERT_EQ(gotM.size(), size_t(kCount));
    ASSERT_EQ(gotH.size(), size_t(kCount));
    for (int i = 0; i < kCount; ++i) {
        EXPECT_EQ(gotM[i], "m" + std::to_string(i));
        EXPECT_EQ(gotH[i], "h" + std::to_string(i));
    }
    EXPECT_LE(fillers, size_t(kCount));
    EXPECT_GT(relay.dropped(), 0u);
}

TEST(PeerSession, ALinkWhoseReliableMessagesAreLostAgainAndAgainIsKept)
{
    // One reliable message is lost on every try, from the joiner alone or each way, while everything else gets
    // through. ENet sends no keep-alive to a peer while a reliable message to it awaits its acknowledgement: it
    // waits out a retransmission time that doubles with each try. An end waiting so must talk on all the same,
    // or two ends each waiting on the other fall silent and let each other go. So datagrams keep passing each
    // way while the messages are lost; the joiner stays a member, the host stays the host, and the messages
    // arrive once the way is clear. The loss lasts until the relay has seen each lost message tried again and
    // again and datagrams pass each way meanwhile, however slowly a busy machine gets there.
    constexpr size_t kTries = 4, kPassed = 5;
    for (const bool bothWays : {false, true}) {
        SCOPED_TRACE(bothWays ? "lost each way" : "lost from the joiner");
        // Per side: the lost message's tries, and the other datagrams passed since its first try (the relay's
        // thread counts them: declared before it).
        struct Side {
            std::string lost;
            size_t tries = 0, passed = 0;
        };
        std::mutex mu;
        bool clear = false;
        Side fromJoiner{"perdu-aller"}, fromHost{"perdu-retour"};
        TestPeer host("hote"), a("a");
        ASSERT_TRUE(host.hostSession("trou"));
        LossyRelay relay(host.s.listenPort(), 1, 0, 0, 0);
        ASSERT_EQ(a.joinAt("127.0.0.1:" + std::to_string(relay.port())), result::Ok);
        ASSERT_TRUE(a.rec.waitCount(EventKind::CreatePlayer, 2));
        const auto losing = [&](Side& s) {
            return [&mu, &clear, side = &s](std::string_view d) {
                std::lock_guard lk(mu);
                const bool carries = d.find(side->lost) != std::string_view::npos;
                if (carries && !clear) return ++side->tries, true;
                if (!carries && side->tries > 0) ++side->passed;
                return false;
            };
        };
        const uint64_t kUntilCleared = 3600 * 1000;
        relay.loseFromClientIf(losing(fromJoiner), kUntilCleared);
        if (bothWays) relay.loseFromServerIf(losing(fromHost), kUntilCleared);
        sendText(a.s, kAllPlayers, fromJoiner.lost, send::Guaranteed | send::NoLoopback);
        if (bothWays) sendText(host.s, kAllPlayers, fromHost.lost, send::Guaranteed | send::NoLoopback);
        const auto enough = [&](const Side& side) { return side.tries >= kTries && side.passed >= kPassed; };
        EXPECT_TRUE(testsupport::waitUntil([&] {
            std::lock_guard lk(mu);
            return enough(fromJoiner) && (!bothWays || enough(fromHost));
        }, 2 * testsupport::kGenerousWaitMs)) << "an end waiting on its lost message fell silent: " << fromJoiner.tries
                                               << " tries and " << fromJoiner.passed << " other datagrams from the joiner, "
                                               << fromHost.tries << " and " << fromHost.passed << " from the host";
        {
            std::lock_guard lk(mu);
            clear = true;
        }
        EXPECT_TRUE(waitReceived(host, fromJoiner.lost, 2 * testsupport::kGenerousWaitMs)) << "the joiner's message never reached the host";
        if (bothWays) {
            EXPECT_TRUE(waitReceived(a, fromHost.lost, 2 * testsupport::kGenerousWaitMs)) << "the host's message never reached the joiner";
        }
        EXPECT_EQ(host.rec.count(EventKind::DestroyPlayer), 0u) << "the host let the joiner go";
        EXPECT_EQ(a.rec.count(EventKind::HostMigrate), 0u) << "the joiner took the host for gone";
        sendText(a.s, kAllPlayers, "apres", send::Guaranteed | send::NoLoopback);
        EXPECT_TRUE(waitReceived(host, "apres")) << "a message sent after the loss never reached the host";
    }
}

TEST(PeerSession, AJoinerWhoseFirstRequestsAreLostAsksAgainOftenAndGetsIn)
{
    // The joiner's first requests of one kind are lost, as on a path a flood keeps full: those before it has the
    // host's cookie (they carry the magic "VTS1"), or those that carry the cookie. ENet alone asks again after
    // 0.5 s, then twice as long each time: its seventh try leaves 31.5 s after its first, past any deadline a
    // player waits. The joiner asks again far more often, so that its seventh leaves sooner than ENet's sixth
    // (15.5 s) could, however busy the machine; and it gets in once the way is clear.
    constexpr size_t kLost = 7;
    constexpr auto kEnetSixthTry = std::chrono::milliseconds(15500);
    struct Case {
        const char* what;
        std::function<bool(std::string_view)> kind;
    };
    const Case cases[] = {
        {"requests before the cookie", [](std::string_view d) { return d.find("VTS1") != std::string_view::npos; }},
        {"requests with the cookie",
         [](std::string_view d) {
             detail::EnetConnectRequest r;
             return detail::parseEnetConnect(reinterpret_cast<const uint8_t*>(d.data()), d.size(), r) &&
                    r.data != wire::kConnectMagic;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::mutex mu;
        std::vector<std::chrono::steady_clock::time_point> lostAt;  // read by the relay no sooner than sent
        TestPeer host("hote"), a("a");
        ASSERT_TRUE(host.hostSession("perte"));
        LossyRelay relay(host.s.listenPort(), 1, 0, 0, 0);
        relay.loseFromClientIf([&](std::string_view d) {
            std::lock_guard lk(mu);
            if (!c.kind(d) || lostAt.size() >= kLost) return false;
            lostAt.push_back(std::chrono::steady_clock::now());
            return true;
        }, 3600 * 1000);
        EXPECT_EQ(a.joinAt("127.0.0.1:" + std::to_string(relay.port())), result::Ok) << relay.dropped() << " requests lost";
        std::lock_guard lk(mu);
        ASSERT_EQ(lostAt.size(), kLost);
        EXPECT_LT(lostAt.back() - lostAt.front(), kEnetSixthTry) << "the joiner asked again no more often than ENet alone";
    }
}

TEST(PeerSession, AJoinerWhoseHandshakeTheHostLetGoAsksAgain)
{
    // Every acknowledgement of the host's handshake answer is lost, and all else the joiner sends, until the
    // joiner asks again: its half of the handshake is done, the host lets its half-open slot go without a word
    // and never challenges. The joiner must not read that silence as a refusal, nor wait it out until its
    // deadline, but ask again.
    TestPeer host("hote"), a("a");
    ASSERT_TRUE(host.hostSession("oubli"));
    LossyRelay relay(host.s.listenPort(), 1, 0, 0, 0);
    relay.muteClientOnceServerAnswersUntilAskedAgain();
    EXPECT_EQ(a.joinAt("127.0.0.1:" + std::to_string(relay.port())), result::Ok) << relay.dropped() << " datagrams lost";
    EXPECT_GE(relay.dropped(), 1u) << "the handshake was never cut";
}

TEST(PeerSession, HostLeavingMigratesToTheEarliestJoinerWhoTakesNewcomers)
{
    TestPeer host("hote"), a("a"), b("b");
    ASSERT_TRUE(host.hostSession("epsilon", 0, "pw"));
    ASSERT_EQ(a.join(host, "pw"), result::Ok);
    ASSERT_EQ(b.join(host, "pw"), result::Ok);
    ASSERT_TRUE(a.rec.waitCount(EventKind::CreatePlayer, 3));
    PlayerId hid = host.s.localPlayerId(), aid = a.s.localPlayerId(), bid = b.s.localPlayerId();

    host.s.close();
    for (TestPeer* p : {&a, &b}) {
        ASSERT_TRUE(p->rec.waitCount(EventKind::HostMigrate, 1));
        EXPECT_EQ(p->rec.of(EventKind::HostMigrate)[0].player, aid);
        ASSERT_TRUE(p->rec.waitFor([&](auto& ev) {
            for (auto& e : ev)
                if (e.kind == EventKind::DestroyPlayer && e.player == hid) return true;
            return false;
        }));
    }
    EXPECT_TRUE(a.s.isHost());
    ASSERT_TRUE(b.rec.waitFor([&](auto&) { return b.s.hostPlayerId() == aid; }));

    // B's traffic reaches the new host once it is back in.
    ASSERT_TRUE(b.rec.waitFor([&](auto&) {
        PlayerInfo i;
        return a.s.getPeerInfo(bid, i) == result::Ok && a.s.listenPort() != 0;
    }));
    sendText(b.s, kAllPlayers, "after-migration", send::Guaranteed);
    ASSERT_TRUE(waitReceived(a, "after-migration"));

    // A newcomer finds the new host, needs the same password, and joins it.
    TestPeer c("c");
    AsyncHandle h;
    ASSERT_EQ(c.s.enumHosts(a.at(), kApp, h), result::Ok);
    ASSERT_TRUE(c.rec.waitCount(EventKind::EnumHostsResponse, 1));
    EXPECT_EQ(c.rec.of(EventKind::EnumHostsResponse)[0].session.name, "epsilon");
    EXPECT_EQ(c.join(a, "nope"), result::InvalidPassword);
    ASSERT_EQ(c.join(a, "pw"), result::Ok);
    ASSERT_TRUE(c.rec.waitCount(EventKind::CreatePlayer, 3));
    EXPECT_EQ(c.livePlayers(), (std::vector<PlayerId>{aid, bid, c.s.localPlayerId()}));
    EXPECT_GT(c.s.localPlayerId(), bid);
    ASSERT_TRUE(b.rec.waitCount(EventKind::CreatePlayer, 4));
    sendText(c.s, kAllPlayers, "from-c", send::Guaranteed);
    ASSERT_TRUE(waitReceived(b, "from-c"));
    EXPECT_EQ(b.livePlayers(), c.livePlayers());
}

// A host held back past its time-out while others' datagrams pile up in its socket in front of a member's: the
// member is heard before anyone is judged silent, however many came first (ENet reads 256 a pass). The host's
// relay filter holds its network thread on a marked message while its handler holds the dispatch thread, as a
// loaded machine would hold them. The host's short time-out is what the test is about: it may let the member
// go only once the relay has seen the member silent that long (a busy machine may hold the member too).
TEST(PeerSession, AMemberWhoseDatagramsWaitBehindAFloodIsNotJudgedSilent)
{
    std::mutex mu;
    std::condition_variable cv;
    bool handlerHeld = false, netHeld = false, releaseHandler = false, releaseNet = false;
    const auto holdUntil = [&](bool& held, const bool& release) {
        std::unique_lock lk(mu);
        held = true;
        cv.notify_all();
        cv.wait(lk, [&] { return release; });
    };
    const auto waitFor = [&](const bool& flag) {
        std::unique_lock lk(mu);
        return cv.wait_for(lk, std::chrono::milliseconds(Recorder::kWaitMs), [&] { return flag; });
    };
    const auto let = [&](bool& release) {
        std::lock_guard lk(mu);
        release = true;
        cv.notify_all();
    };
    RelayFilter filter;
    filter.kindOf = [&](uint8_t first) {
        if (first == 0xEE) holdUntil(netHeld, releaseNet);
        return 0;
    };
    // The host judges M's silence after 1.5 s; its link to S keeps the patient time-out.
    constexpr uint32_t kSilenceMs = 1500;
    Options o = patientOptions();
    o.pingIntervalMs = 500;
    std::atomic<PlayerId> watched{0};
    std::vector<std::chrono::steady_clock::time_point> watchedLetGo;  // when the host let M go, if ever
    TestPeer host("hote", o, filter);
    host.rec.extra = [&](SessionEvent& e) {
        if (e.kind == EventKind::IndicateConnect) e.replyData = host.reply;
        if (e.kind == EventKind::Receive && text(e.data) == "retiens") holdUntil(handlerHeld, releaseHandler);
        if (e.kind == EventKind::DestroyPlayer && e.player == watched) {
            std::lock_guard lk(mu);
            watchedLetGo.push_back(std::chrono::steady_clock::now());
        }
    };
    ASSERT_TRUE(host.hostSession("pi"));
    Options patient = patientOptions();  // the members never give up on the held host
    patient.pingIntervalMs = o.pingIntervalMs;
    TestPeer m("m", patient), s("s", patient);
    struct LetGoAtTheEnd {  // whatever happens, no session thread stays held when the peers close
        std::function<void()> f;
        ~LetGoAtTheEnd() { f(); }
    } letGo{[&] {
        let(releaseNet);
        let(releaseHandler);
    }};
    LossyRelay relay(host.s.listenPort(), 1, 0, 0, 0);
    ASSERT_EQ(m.joinAt("127.0.0.1:" + std::to_string(relay.port())), result::Ok);
    ASSERT_EQ(s.join(host), result::Ok);
    ASSERT_TRUE(host.rec.waitCount(EventKind::CreatePlayer, 3));
    const PlayerId mid = m.s.localPlayerId();
    watched = mid;
    ASSERT_EQ(host.s.setLinkTimeout(mid, kSilenceMs), result::Ok);

    // The handler holds the dispatch thread, so the network thread reads the socket; the marked message holds it.
    sendText(s.s, host.s.localPlayerId(), "retiens", send::Guaranteed);
    ASSERT_TRUE(waitFor(handlerHeld)) << "the host's handler never got the message that holds it";
    const std::string mark(1, char(0xEE));
    sendText(s.s, kAllPlayers, mark, send::Guaranteed);
    ASSERT_TRUE(waitFor(netHeld)) << "the host's network thread never read the marked message";
    const auto heldSince = std::chrono::steady_clock::now();
    // Nothing of M reaches the socket until 300 datagrams of a stranger are in it, then M's keep-alives follow.
    relay.loseFromClientIf([](std::string_view) { return true; }, 3600 * 1000);
    testsupport::BoundUdpSocket stranger;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(host.s.listenPort());
    const uint8_t junk[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    for (int i = 0; i < 300; ++i)
        sendto(stranger.fd(), junk, sizeof junk, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    const size_t passed = relay.passedFromClient();
    relay.loseFromClientIf([](std::string_view) { return false; }, 0);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return relay.passedFromClient() > passed &&
               std::chrono::steady_clock::now() - heldSince > std::chrono::milliseconds(kSilenceMs + 200);
    })) << "M sent nothing while the host was held";

    let(releaseNet);
    let(releaseHandler);
    sendText(m.s, host.s.localPlayerId(), "toujours la", send::Guaranteed);
    const bool heard = waitReceived(host, "toujours la");
    // From the first of M's datagrams that waited in the socket up to a let-go, the longest time the relay
    // passed nothing of M's on (each datagram reached the host between the two times the relay noted for it).
    const auto passes = relay.passTimesFromClient();
    const auto longestSilenceUntil = [&](std::chrono::steady_clock::time_point until) {
        std::chrono::steady_clock::duration longest{};
        for (size_t i = passed; i < passes.size() && passes[i].before < until; ++i) {
            const bool nextBefore = i + 1 < passes.size() && passes[i + 1].before < until;
            longest = std::max(longest, (nextBefore ? passes[i + 1].after : until) - passes[i].before);
        }
        return longest;
    };
    std::lock_guard lk(mu);
    for (const auto at : watchedLetGo) {
        EXPECT_GE(longestSilenceUntil(at), noSoonerThan(kSilenceMs)) << "the host let M go while M's datagrams kept coming";
    }
    if (watchedLetGo.empty()) {
        EXPECT_TRUE(heard) << "M's message after the hold never reached the host";
    }
}

// A member whose datagrams stop reaching the host is let go, and the others are told; when it then finds the
// host silent and asks the successor to take over, the successor, which still has the host, refuses it.
TEST(PeerSession, AMemberTheHostLetGoCannotTakeTheSuccessorFromItsHost)
{
    // B joins through a relay that will lose all B sends. From then on the host lets B go after the game's 5 s,
    // and B gives up on its silent host after 15 s, long after the host has let it go and told A, however a busy
    // machine holds them. The links of A, and the host's to A, keep a time-out no busy machine reaches (with 1.5 s,
    // a sanitized run at load 85 saw A take over on its own).
    TestPeer host("hote"), a("a");
    ASSERT_TRUE(host.hostSession("omicron"));
    ASSERT_EQ(a.join(host), result::Ok);
    TestPeer b("b");
    LossyRelay relay(host.s.listenPort(), 1, 0, 0, 0);
    ASSERT_EQ(b.joinAt("127.0.0.1:" + std::to_string(relay.port())), result::Ok);
    for (TestPeer* p : {&a, &b}) ASSERT_TRUE(p->rec.waitCount(EventKind::CreatePlayer, 3));
    const PlayerId bid = b.s.localPlayerId();
    ASSERT_GT(bid, a.s.localPlayerId());  // A is the successor B picks

    constexpr uint32_t kBGivesUpMs = 3 * kJudgedTimeoutMs;
    ASSERT_EQ(host.s.setLinkTimeout(bid, kJudgedTimeoutMs), result::Ok);
    ASSERT_EQ(b.s.setLinkTimeout(host.s.localPlayerId(), kBGivesUpMs), result::Ok);
    relay.loseFromClientIf([](std::string_view) { return true; }, 3600 * 1000);
    ASSERT_TRUE(a.rec.waitFor([&](auto& ev) {
        for (auto& e : ev)
            if (e.kind == EventKind::DestroyPlayer && e.player == bid) return true;
        return false;
    }, int(kJudgedTimeoutMs) + testsupport::kGenerousWaitMs)) << "the host never let B go";
    ASSERT_TRUE(b.rec.waitCount(EventKind::TerminateSession, 1, int(kBGivesUpMs) + testsupport::kGenerousWaitMs))
        << "B was never refused";
    // A still has its host (had it taken over, the host's message could not reach it).
    sendText(host.s, kAllPlayers, "toujours", send::Guaranteed);
    EXPECT_TRUE(waitReceived(a, "toujours"));
    EXPECT_EQ(a.rec.count(EventKind::HostMigrate), 0u);
    EXPECT_FALSE(a.s.isHost());
    EXPECT_EQ(a.livePlayers(), (std::vector<PlayerId>{host.s.localPlayerId(), a.s.localPlayerId()}));
}

// A link given a time-out of its own is let go after it, no sooner, while the peer's other links, silent as long,
// keep the peer's own; only a member's link (when hosting) or the host's (when joined) takes one.
TEST(PeerSession, ALinkWithATimeOutOfItsOwnIsLetGoAfterItAndTheOthersAreKept)
{
    TestPeer host("hote"), a("a"), b("b");
    ASSERT_TRUE(host.hostSession("rho"));
    LossyRelay toA(host.s.listenPort(), 1, 0, 0, 0), toB(host.s.listenPort(), 2, 0, 0, 0);
    ASSERT_EQ(a.joinAt("127.0.0.1:" + std::to_string(toA.port())), result::Ok);
    ASSERT_EQ(b.joinAt("127.0.0.1:" + std::to_string(toB.port())), result::Ok);
    ASSERT_TRUE(host.rec.waitCount(EventKind::CreatePlayer, 3));
    const PlayerId aid = a.s.localPlayerId(), bid = b.s.localPlayerId(), hostId = host.s.localPlayerId();
    EXPECT_EQ(host.s.setLinkTimeout(hostId, kJudgedTimeoutMs), result::InvalidPlayer) << "no link to oneself";
    EXPECT_EQ(a.s.setLinkTimeout(bid, kJudgedTimeoutMs), result::InvalidPlayer) << "a member has no link to another";
    ASSERT_EQ(a.s.setLinkTimeout(hostId, testsupport::kGenerousWaitMs), result::Ok);
    ASSERT_EQ(host.s.setLinkTimeout(bid, kJudgedTimeoutMs), result::Ok);

    // A falls silent first, then B: A has been silent at least as long as B whenever the host judges.
    toA.loseFromClientIf([](std::string_view) { return true; }, 3600 * 1000);
    toB.loseFromClientIf([](std::string_view) { return true; }, 3600 * 1000);
    const auto bLastPassed = [&] {
        const auto passes = toB.passTimesFromClient();
        return passes.empty() ? std::chrono::steady_clock::time_point{} : passes.back().before;
    };
    ASSERT_TRUE(host.rec.waitFor([&](auto& ev) {
        return std::any_of(ev.begin(), ev.end(), [&](auto& e) { return e.kind == EventKind::DestroyPlayer && e.player == bid; });
    }, int(kJudgedTimeoutMs) + testsupport::kGenerousWaitMs)) << "B's own time-out never let it go";
    EXPECT_GE(std::chrono::steady_clock::now() - bLastPassed(), noSoonerThan(kJudgedTimeoutMs)) << "B let go early";
    // Whatever judged B went on A too: by the marker's answer its outcome is in.
    SearchMarker marker(host);
    ASSERT_TRUE(marker.mark());
    EXPECT_EQ(host.livePlayers(), (std::vector<PlayerId>{std::min(hostId, aid), std::max(hostId, aid)}))
        << "A, as silent as B, was let go on B's time-out";
}

TEST(PeerSession, ABlockedHandlerDoesNotStallTheNetwork)
{
    TestPeer host("hote"), a("a"), b("b");
    std::atomic<bool> release{false}, blocked{false};
    host.rec.extra = [&](SessionEvent& e) {
        if (e.kind == EventKind::IndicateConnect) e.replyData = host.reply;
        if (e.kind == EventKind::Receive && text(e.data) == "block") {
            blocked = true;
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };
    ASSERT_TRUE(host.hostSession("zeta"));
    ASSERT_EQ(a.join(host), result::Ok);
    LossyRelay toB(host.s.listenPort(), 1, 0, 0, 0);  // counts what the host sends B
    ASSERT_EQ(b.joinAt("127.0.0.1:" + std::to_string(toB.port())), result::Ok);
    ASSERT_TRUE(b.rec.waitCount(EventKind::CreatePlayer, 3));
    // Quick handlers first, each after the host went idle: the handler watch set by an earlier one is still
    // pending when the blocking one starts, and must be carried over to it.
    for (int i = 0; i < 20; ++i) {
        sendText(a.s, host.s.localPlayerId(), "vite", send::Guaranteed);
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    sendText(a.s, host.s.localPlayerId(), "block", send::Guaranteed);
    ASSERT_TRUE(host.rec.waitFor([&](auto&) { return blocked.load(); })) << "the host's handler never got the blocking message";
    // The host's handler is stuck, yet it relays, keeps talking to its members (their keep-alives answered, its
    // own sent: forty datagrams to B, four seconds' worth) and answers discovery.
    sendText(a.s, kAllPlayers, "relayed", send::Guaranteed);
    EXPECT_TRUE(waitReceived(b, "relayed")) << "no message relayed by the blocked host within the deadline";
    const size_t toBBefore = toB.fromServer();
    EXPECT_TRUE(testsupport::waitUntil([&] { return toB.fromServer() >= toBBefore + 40; })) << "the blocked host fell silent";
    TestPeer finder("f");
    AsyncHandle h;
    finder.s.enumHosts(host.at(), kApp, h);
    EXPECT_TRUE(finder.rec.waitCount(EventKind::EnumHostsResponse, 1)) << "no answer from the blocked host within the deadline";
    sendText(a.s, kAllPlayers, "still relayed", send::Guaranteed);
    EXPECT_TRUE(waitReceived(b, "still relayed")) << "no second message relayed by the blocked host within the deadline";
    EXPECT_EQ(b.rec.count(EventKind::HostMigrate), 0u);
    release = true;
    EXPECT_TRUE(waitReceived(host, "relayed"));
}

// Calls f(command, data) for each command of an ENet datagram as our hosts send it (no checksum, no
// compression); stops at the first command that runs past the end.
template <class F>
void forEachEnetCommand(const uint8_t* d, size_t n, F&& f)
{
    if (n < 2) return;
    const uint16_t peerId = uint16_t(d[0] << 8 | d[1]);
    if (peerId & ENET_PROTOCOL_HEADER_FLAG_COMPRESSED) return;
    size_t at = peerId & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME ? 4 : 2;
    while (at + sizeof(ENetProtocolCommandHeader) <= n) {
        const size_t size = enet_protocol_command_size(d[at]);
        if (size == 0 || at + size > n) return;
        ENetProtocol c{};
        std::memcpy(&c, d + at, std::min(size, sizeof c));
        size_t data = 0;
        switch (c.header.command & ENET_PROTOCOL_COMMAND_MASK) {
        case ENET_PROTOCOL_COMMAND_SEND_RELIABLE: data = ntohs(c.sendReliable.dataLength); break;
        case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE: data = ntohs(c.sendUnreliable.dataLength); break;
        case ENET_PROTOCOL_COMMAND_SEND_UNSEQUENCED: data = ntohs(c.sendUnsequenced.dataLength); break;
        case ENET_PROTOCOL_COMMAND_SEND_FRAGMENT:
        case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE_FRAGMENT: data = ntohs(c.sendFragment.dataLength); break;
        default: break;
        }
        if (at + size + data > n) return;
        f(c, std::string_view(reinterpret_cast<const char*>(d + at + size), data));
        at += size + data;
    }
}

// Forwards between a member and the host, and notes, in the order it reads them, the host's acknowledgements
// of the member's reliable messages and the marks a test sends it. One socket takes them all in arrival order,
// and loopback delivers a datagram before sendto returns: a mark is read after everything the host sent before
// the mark was sent, however late this thread gets to run. Only the acknowledgement of the member's latest
// message carrying `text` is looked for: the host's other datagrams (its own ENet traffic, acknowledgements
// of earlier messages sent again) tell nothing of this one.
class AckWatchRelay {
public:
    AckWatchRelay(uint16_t hostPort, std::string text) : text_(std::move(text))
    {
        host_.sin_family = AF_INET;
        host_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        host_.sin_port = htons(hostPort);
        thread_ = std::thread([this] { run(); });
    }
    ~AckWatchRelay()
    {
        stop_ = true;
        thread_.join();
    }
    uint16_t port() const { return sock_.port(); }
    // Any thread.
    void mark()
    {
        sockaddr_in to = host_;
        to.sin_port = htons(port());
        const char m = 'm';
        sendto(marker_.fd(), &m, 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    struct Mark {
        bool afterAck;  // read after the host had acknowledged the member's latest message carrying the text
        std::chrono::steady_clock::time_point latestPassed;  // just before that message first went on to the host
    };
    std::vector<Mark> marks() const
    {
        std::lock_guard lk(mu_);
        return marks_;
    }
    bool latestAcknowledged() const
    {
        std::lock_guard lk(mu_);
        return latest_ && acked_.count(*latest_);
    }

private:
    void run()
    {
        uint8_t buf[65536];
        sockaddr_in member{};
        bool haveMember = false;
        while (!stop_) {
            pollfd p{sock_.fd(), POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            sockaddr_in from{};
            socklen_t len = sizeof from;
            const ssize_t n = recvfrom(sock_.fd(), buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
            if (n < 0) continue;
            std::lock_guard lk(mu_);
            if (from.sin_port == htons(marker_.port())) {
                marks_.push_back({latest_ && acked_.count(*latest_) != 0, latestPassed_});
                continue;
            }
            const bool fromHost = from.sin_port == host_.sin_port;
            bool newLatest = false;
            forEachEnetCommand(buf, size_t(n), [&](const ENetProtocol& c, std::string_view data) {
                const uint8_t cmd = c.header.command & ENET_PROTOCOL_COMMAND_MASK;
                if (c.header.channelID != 0) return;
                if (fromHost && cmd == ENET_PROTOCOL_COMMAND_ACKNOWLEDGE)
                    acked_.insert(ntohs(c.acknowledge.receivedReliableSequenceNumber));
                if (!fromHost && cmd == ENET_PROTOCOL_COMMAND_SEND_RELIABLE && data.find(text_) != data.npos) {
                    const uint16_t sequence = ntohs(c.header.reliableSequenceNumber);
                    newLatest = newLatest || latest_ != sequence;
                    latest_ = sequence;
                }
            });
            if (!fromHost) member = from, haveMember = true;
            if (!haveMember) continue;
            const sockaddr_in& to = fromHost ? member : host_;
            if (newLatest) latestPassed_ = std::chrono::steady_clock::now();
            sendto(sock_.fd(), buf, size_t(n), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        }
    }

    const std::string text_;
    testsupport::BoundUdpSocket sock_, marker_;
    sockaddr_in host_{};
    mutable std::mutex mu_;
    std::set<uint16_t> acked_;
    std::optional<uint16_t> latest_;
    std::chrono::steady_clock::time_point latestPassed_{};
    std::vector<Mark> marks_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The acknowledgement of a reliable message waits for the handler that receives it, so the handler sees the
// message without a send (and the sender's wake-up) on the way; a handler that blocks does not hold it back.
TEST(PeerSession, AReliableMessageReachesTheHandlerBeforeItsAcknowledgementLeaves)
{
    Options o = patientOptions();
    o.pingIntervalMs = 1000;  // no keep-alive among the messages
    TestPeer host("hote", o), member("m", o);
    ASSERT_TRUE(host.hostSession("eta"));
    AckWatchRelay relay(host.s.listenPort(), "attends");
    std::atomic<size_t> handled{0};
    std::atomic<bool> ackedWhileBlocked{false};
    std::chrono::steady_clock::time_point markSent{};  // written before `handled` counts the message
    host.rec.extra = [&](SessionEvent& e) {
        if (e.kind == EventKind::IndicateConnect) e.replyData = host.reply;
        if (e.kind != EventKind::Receive) return;
        if (text(e.data) == "attends") {
            relay.mark();
            markSent = std::chrono::steady_clock::now();
        }
        if (text(e.data) == "attends longtemps")
            ackedWhileBlocked = bool(testsupport::waitUntil([&] { return relay.latestAcknowledged(); }));
        ++handled;
    };
    ASSERT_EQ(member.joinAt("127.0.0.1:" + std::to_string(relay.port())), result::Ok);
    const PlayerId hostId = host.s.localPlayerId();
    // The network thread reads (and acknowledges at once) what comes once the dispatch thread has been off the
    // socket for a tick, which it leaves no sooner than the message came (the session's clock counts whole
    // milliseconds): a message whose handler marked the relay sooner after the message went on to the host must
    // have its mark read first. One that a busy machine held longer proves nothing and is not judged; messages go
    // until eight are. ENet's own work that falls due meanwhile may still send an acknowledgement early now and
    // then, never for most.
    constexpr size_t kJudged = 8, kMostMessages = 64;
    const auto tick = std::chrono::milliseconds(detail::kNetTickMs - 1);
    size_t judged = 0, early = 0, messages = 0;
    while (judged < kJudged && messages < kMostMessages) {
        sendText(member.s, hostId, "attends", send::Guaranteed);
        ++messages;
        ASSERT_TRUE(host.rec.waitFor([&](auto&) { return handled == messages; }));
        ASSERT_TRUE(testsupport::waitUntil([&] { return relay.marks().size() == messages && relay.latestAcknowledged(); }));
        const AckWatchRelay::Mark mark = relay.marks().back();
        if (markSent - mark.latestPassed >= tick) continue;
        ++judged;
        early += mark.afterAck;
    }
    std::printf("%zu of %zu messages judged (the others' handlers were held a tick)\n", judged, messages);
    EXPECT_LE(early, judged / 4) << "acknowledged before the handler ran, of " << judged << " judged";
    // A handler that blocks sees its message acknowledged all the same.
    sendText(member.s, hostId, "attends longtemps", send::Guaranteed);
    ASSERT_TRUE(host.rec.waitFor([&](auto&) { return handled == messages + 1; }, 2 * testsupport::kGenerousWaitMs));
    EXPECT_TRUE(ackedWhileBlocked) << "the acknowledgement waited for the blocked handler";
    EXPECT_EQ(received(host, member.s.localPlayerId()).size(), messages + 1);
}

// Calls f(task directory) for each thread of this process named `name`.
template <class F>
void forEachThreadNamed(const std::string& name, F&& f)
{
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::ifstream comm(task.path() / "comm");
        std::string n;
        if (std::getline(comm, n) && n == name) f(task.path());
    }
}

size_t threadsNamed(const std::string& name)
{
    size_t n = 0;
    forEachThreadNamed(name, [&](const std::filesystem::path&) { ++n; });
    return n;
}

// What the threads named `name` did so far, summed: how often they went to sleep of their own accord, and how
// long they waited for a processor while ready to run.
struct ThreadTally {
    size_t threads = 0;
    long sleeps = 0;
    std::chrono::nanoseconds waitedForCpu{};
};

ThreadTally tallyThreads(const std::string& name)
{
    ThreadTally t;
    forEachThreadNamed(name, [&](const std::filesystem::path& task) {
        std::ifstream status(task / "status"), schedstat(task / "schedstat");
        long sleeps = -1;
        for (std::string line; std::getline(status, line);)
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) sleeps = std::stol(line.substr(24));
        long long onCpu = 0, waiting = -1;
        if (!(schedstat >> onCpu >> waiting) || sleeps < 0) return;  // gone meanwhile
        ++t.threads;
        t.sleeps += sleeps;
        t.waitedForCpu += std::chrono::nanoseconds(waiting);
    });
    return t;
}

// With nothing to send, the network threads wait on their sockets until a keep-alive or a timer is due: an idle
// session at the game's keep-alive pace costs each a few wake-ups a second, not one per 10 ms tick. The seconds
// are the threads' own: the time they did not spend waiting for a processor, which a busy machine stretches and
// which a thread on a tick spends in sleeps of 10 ms however busy the machine is.
TEST(PeerSession, IdleNetworkThreadsSleepUntilSomethingIsDue)
{
    Options game = patientOptions();
    game.pingIntervalMs = Options{}.pingIntervalMs;
    game.enumRetryMs = Options{}.enumRetryMs;
    TestPeer host("hote", game), member("m", game);
    ASSERT_TRUE(host.hostSession("calme"));
    ASSERT_EQ(member.join(host), result::Ok);
    // Joined and settled: a message has gone there after the join's traffic.
    sendText(member.s, host.s.localPlayerId(), "pret", send::Guaranteed);
    ASSERT_TRUE(waitReceived(host, "pret"));
    const auto start = std::chrono::steady_clock::now();
    const ThreadTally before = tallyThreads("session-net");
    ASSERT_EQ(before.threads, 2u) << "the two network threads are found";
    ThreadTally after;
    std::chrono::nanoseconds own{};
    ASSERT_TRUE(testsupport::waitUntil([&] {
        after = tallyThreads("session-net");
        own = 2 * (std::chrono::steady_clock::now() - start) - (after.waitedForCpu - before.waitedForCpu);
        return after.threads == 2 && own >= std::chrono::seconds(2);
    })) << "the network threads had " << std::chrono::duration_cast<std::chrono::milliseconds>(own).count()
        << " ms of their own";
    const long wakes = after.sleeps - before.sleeps;
    const double perSecond = double(wakes) / std::chrono::duration<double>(own).count();
    EXPECT_GT(wakes, 0) << "the network threads keep their timers";
    EXPECT_LT(perSecond, 30) << wakes << " wake-ups in " << std::chrono::duration_cast<std::chrono::milliseconds>(own).count()
                             << " ms of the threads' own time: a thread on a 10 ms tick wakes 100 times a second";
    // Still connected: the keep-alives went out in time.
    sendText(member.s, host.s.localPlayerId(), "toujours", send::Guaranteed);
    EXPECT_TRUE(waitReceived(host, "toujours"));
}

TEST(PeerSession, TerminateEndsTheSessionEverywhereWithoutMigration)
{
    TestPeer host("hote"), a("a");
    ASSERT_TRUE(host.hostSession("eta"));
    ASSERT_EQ(a.join(host), result::Ok);
    std::map<TestPeer*, PlayerId> self = {{&host, host.s.localPlayerId()}, {&a, a.s.localPlayerId()}};
    EXPECT_EQ(a.s.terminateSession(), result::NotHost);
    ASSERT_EQ(host.s.terminateSession(), result::Ok);
    for (TestPeer* p : {&host, &a}) {
        ASSERT_TRUE(p->rec.waitCount(EventKind::DestroyPlayer, 2));
        auto ev = p->rec.events();
        auto t = std::find_if(ev.begin(), ev.end(), [](auto& e) { return e.kind == EventKind::TerminateSession; });
        ASSERT_NE(t, ev.end());
        auto firstDestroy = std::find_if(ev.begin(), ev.end(), [](auto& e) { return e.kind == EventKind::DestroyPlayer; });
        EXPECT_LT(t - ev.begin(), firstDestroy - ev.begin());
        EXPECT_EQ(p->rec.of(EventKind::DestroyPlayer).back().player, self[p]);  // the local player last
        EXPECT_EQ(p->s.localPlayerId(), 0u);
    }
    // No migration follows: once the host has closed, all it sent is in A's socket, before a mark.
    EXPECT_EQ(a.s.sendTo(kAllPlayers, "x", 1, 0), result::NoSession);
    host.s.close();
    SearchMarker marker(a);
    ASSERT_TRUE(marker.mark());
    EXPECT_EQ(a.rec.count(EventKind::HostMigrate), 0u);
}

TEST(PeerSession, CloseDestroysEveryPlayerJoinsThreadsAndCanStartAgain)
{
    TestPeer host("hote"), a("a");
    ASSERT_TRUE(host.hostSession("theta"));
    ASSERT_EQ(a.join(host), result::Ok);
    ASSERT_TRUE(a.rec.waitCount(EventKind::CreatePlayer, 2));
    PlayerId aid = a.s.localPlayerId();
    const auto sessionThreads = [] { return threadsNamed("session-net") + threadsNamed("session-disp"); };
    ASSERT_EQ(a.s.close(), result::Ok);
    // Before close returned, both players were destroyed, the local one last; its threads are gone (the system
    // may list a joined thread a moment longer), so nothing comes afterwards.
    auto destroyed = a.rec.of(EventKind::DestroyPlayer);
    ASSERT_EQ(destroyed.size(), 2u);
    EXPECT_EQ(destroyed.back().player, aid);
    size_t n = a.rec.events().size();
    EXPECT_EQ(a.s.close(), result::NotInitialized);
    EXPECT_EQ(a.s.sendTo(kAllPlayers, "x", 1, 0), result::NotInitialized);
    EXPECT_TRUE(testsupport::waitUntil([&] { return sessionThreads() == 2; })) << "threads beside the host's two run on";
    EXPECT_EQ(a.rec.events().size(), n);

    // Closing from inside the handler is refused instead of deadlocking.
    std::atomic<int32_t> inner{0};
    ASSERT_EQ(a.s.initialize([&](SessionEvent& e) {
        if (e.kind == EventKind::ConnectComplete) inner = a.s.close();
        a.rec(e);
    }), result::Ok);
    EXPECT_EQ(a.s.initialize([](SessionEvent&) {}), result::AlreadyInitialized);
    ASSERT_EQ(a.join(host), result::Ok);
    EXPECT_EQ(inner.load(), result::WrongThread);
    EXPECT_NE(a.s.localPlayerId(), aid);
}

TEST(PeerSession, WhenTheSuccessorLeavesTooTheNextOneTakesOver)
{
    TestPeer host("hote"), a("a"), b("b"), c("c");
    ASSERT_TRUE(host.hostSession("mu"));
    for (TestPeer* p : {&a, &b, &c}) ASSERT_EQ(p->join(host), result::Ok);
    // Every member knows every other before the host goes: a successor takes back only the members it knew.
    for (TestPeer* p : {&a, &b, &c}) ASSERT_TRUE(p->rec.waitCount(EventKind::CreatePlayer, 4));
    PlayerId bid = b.s.localPlayerId(), cid = c.s.localPlayerId();
    host.s.close();
    a.s.close();  // the first successor goes before the others are back in
    auto trace = [](TestPeer& p) {
        std::string t;
        for (auto& e : p.rec.events()) t += std::to_string(int(e.kind)) + ":" + std::to_string(e.player % 65536) + ":" + std::to_string(e.result) + " ";
        return t;
    };
    // Reaching a successor that has gone ends at the reaching peer's time-out.
    const int pastTimeOut = int(patientOptions().timeoutMs) + testsupport::kGenerousWaitMs;
    for (TestPeer* p : {&b, &c})
        ASSERT_TRUE(p->rec.waitFor([&](auto&) { return p->s.hostPlayerId() == bid; }, pastTimeOut))
            << trace(*p) << " host " << p->s.hostPlayerId() % 65536;
    EXPECT_TRUE(b.s.isHost());
    ASSERT_TRUE(c.rec.waitFor([&](auto& ev) { return TestPeer::liveIn(ev) == std::vector<PlayerId>{bid, cid}; }, pastTimeOut));
    sendText(c.s, kAllPlayers, "after-two-hosts", send::Guaranteed);
    EXPECT_TRUE(waitReceived(b, "after-two-hosts"));
    EXPECT_EQ(TestPeer::liveIn(b.rec.events()), (std::vector<PlayerId>{bid, cid}));
}

TEST(PeerSession, HeldBroadcastsReachMembersTogetherInOrderAndNeverFromALeaver)
{
    // A time-out far beyond the wait for a leaver's goodbye, so that a departure seen in time is the goodbye's.
    Options patient = patientOptions();
    patient.timeoutMs = 2 * testsupport::kGenerousWaitMs;
    Options slow = patient;
    slow.relayHoldMs = 1500;
    // What the handlers note, declared before the peers whose threads run them.
    std::mutex mu;
    std::map<std::string, std::chrono::steady_clock::time_point> atB;  // when B's handler had each record
    std::optional<std::chrono::steady_clock::time_point> hostSawALeave;
    std::atomic<PlayerId> watched{0};
    TestPeer host("hote", slow), a("a", patient), b("b", patient);
    b.rec.extra = [&](SessionEvent& e) {
        if (e.kind != EventKind::Receive) return;
        std::lock_guard lk(mu);
        atB.emplace(text(e.data), std::chrono::steady_clock::now());
    };
    host.rec.extra = [&](SessionEvent& e) {
        if (e.kind == EventKind::IndicateConnect) e.replyData = host.reply;
        std::lock_guard lk(mu);
        if (e.kind == EventKind::DestroyPlayer && e.player == watched) hostSawALeave = std::chrono::steady_clock::now();
    };
    ASSERT_TRUE(host.hostSession("hold"));
    ASSERT_EQ(a.join(host), result::Ok);
    ASSERT_EQ(b.join(host), result::Ok);
    for (TestPeer* p : {&host, &a, &b}) ASSERT_TRUE(p->rec.waitCount(EventKind::CreatePlayer, 3));
    const PlayerId aid = a.s.localPlayerId();
    watched = aid;

    // Unreliable records to all wait at the host, B has them no sooner than the hold after they were sent (a
    // busy machine only delays them more), all together in order; the host's own handler has them at once.
    const auto sent = std::chrono::steady_clock::now();
    for (const char* t : {"s1", "s2", "s3"}) sendText(a.s, kAllPlayers, t, 0);
    sendText(host.s, kAllPlayers, "h1", send::NoLoopback);
    ASSERT_TRUE(waitReceived(host, "s3"));
    ASSERT_TRUE(waitReceived(b, "s3"));
    EXPECT_EQ(received(b, aid), (std::vector<std::string>{"s1", "s2", "s3"}));
    {
        std::lock_guard lk(mu);
        EXPECT_GE(atB["s1"] - sent, noSoonerThan(slow.relayHoldMs)) << "relayed before the hold's end";
    }
    EXPECT_TRUE(waitReceived(b, "h1"));  // the host's own may be held apart from the member's

    // A sender that leaves while its record is held: the others see it leave, and never get the record when the
    // host knew of the departure before the hold's end (a busy machine may delay the host past it).
    const auto s4Sent = std::chrono::steady_clock::now();
    sendText(a.s, kAllPlayers, "s4", 0);
    ASSERT_TRUE(waitReceived(host, "s4"));
    a.s.close();
    ASSERT_TRUE(b.rec.waitFor([&](auto& ev) {
        return std::any_of(ev.begin(), ev.end(),
                           [&](auto& e) { return e.kind == EventKind::DestroyPlayer && e.player == aid; });
    })) << "waited for the leaver's goodbye (its time-out is twice as long)";
    sendText(host.s, kAllPlayers, "h2", send::NoLoopback);
    ASSERT_TRUE(waitReceived(b, "h2"));
    const auto ev = b.rec.events();
    const auto gone = std::find_if(ev.begin(), ev.end(),
                                   [&](auto& e) { return e.kind == EventKind::DestroyPlayer && e.player == aid; });
    EXPECT_TRUE(std::none_of(gone, ev.end(), [&](auto& e) { return e.kind == EventKind::Receive && e.player == aid; }))
        << "a record of the leaver after its departure";
    {
        std::lock_guard lk(mu);
        ASSERT_TRUE(hostSawALeave);
        if (*hostSawALeave - s4Sent < std::chrono::milliseconds(slow.relayHoldMs)) {
            EXPECT_FALSE(hasReceived(b, "s4")) << "a leaver's held record was relayed";
        }
    }

    // Records still held when the host closes are freed with the session.
    sendText(b.s, kAllPlayers, "b-last", 0);
    ASSERT_TRUE(waitReceived(host, "b-last"));
    EXPECT_EQ(host.s.close(), result::Ok);
}

// A record the host relays at once (guaranteed to all, or to one member) takes its sender's held records with it,
// ahead of it, so that a member has one sender's records in the order sent; other senders' stay held.
TEST(PeerSession, ARecordRelayedAtOnceFollowsItsSendersHeldOnesAndLeavesTheOthersHeld)
{
    Options slow = patientOptions();
    slow.relayHoldMs = 1500;
    std::mutex mu;
    std::optional<std::chrono::steady_clock::time_point> heldOneAtA;
    TestPeer host("hote", slow), a("a"), b("b");
    a.rec.extra = [&](SessionEvent& e) {
        if (e.kind != EventKind::Receive || text(e.data) != "b-etat") return;
        std::lock_guard lk(mu);
        heldOneAtA = std::chrono::steady_clock::now();
    };
    ASSERT_TRUE(host.hostSession("ordre"));
    ASSERT_EQ(a.join(host), result::Ok);
    ASSERT_EQ(b.join(host), result::Ok);
    for (TestPeer* p : {&host, &a, &b}) ASSERT_TRUE(p->rec.waitCount(EventKind::CreatePlayer, 3));
    const PlayerId aid = a.s.localPlayerId(), bid = b.s.localPlayerId();

    // B's state is held at the host before A sends anything.
    const auto bSent = std::chrono::steady_clock::now();
    sendText(b.s, kAllPlayers, "b-etat", 0);
    ASSERT_TRUE(waitReceived(host, "b-etat"));

    sendText(a.s, kAllPlayers, "a-etat1", 0);
    sendText(a.s, kAllPlayers, "a-drapeau", send::Guaranteed);
    sendText(a.s, kAllPlayers, "a-etat2", 0);
    sendText(a.s, bid, "a-touche", send::Guaranteed);
    const std::vector<std::string> fromA = {"a-etat1", "a-drapeau", "a-etat2", "a-touche"};
    ASSERT_TRUE(b.rec.waitFor([&](auto& ev) {
        return size_t(std::count_if(ev.begin(), ev.end(), [&](auto& e) {
                   return e.kind == EventKind::Receive && e.player == aid;
               })) >= fromA.size();
    }));
    EXPECT_EQ(received(b, aid), fromA);

    ASSERT_TRUE(waitReceived(a, "b-etat"));
    std::lock_guard lk(mu);
    ASSERT_TRUE(heldOneAtA);
    EXPECT_GE(*heldOneAtA - bSent, noSoonerThan(slow.relayHoldMs)) << "another sender's record left before its hold's end";
}

// A host of hostBatchMembers members or more reads its socket at most once per batch time while datagrams keep
// coming: what comes after a read waits for the batch's end, and every message is still delivered and relayed in
// order. A host of fewer members reads each datagram at once.
TEST(PeerSession, AHostOfSeveralMembersReadsInBatchesAndStillDeliversEverything)
{
    for (const bool batched : {true, false}) {
        SCOPED_TRACE(batched ? "three members" : "two members");
        // Keep-alives far apart: ENet's own timers read the socket in between (the host's once a second for its
        // round-trip table, and whenever it pings).
        Options o = patientOptions();
        o.pingIntervalMs = 2000;
        // A round: the test has A send a first message; the host's handler, on it, has A send the next one at once
        // (it reaches the host's socket after the first was read) and notes when that one reached it.
        std::mutex roundMu;
        std::string first, next;
        std::chrono::steady_clock::time_point nextAt{};
        TestPeer a("a", o), b("b", o), c("c", o);
        o.hostReadBatchMs = 400;
        o.relayHoldMs = 20;
        o.pingIntervalMs = 10000;
        if (!batched) {
            // A batch time, keep-alives and a time-out that no wait reaches: a host that batched its reads would read
            // the next message only once one of them came (or once its handler had run a tick, when the network
            // thread takes the socket over).
            o.hostReadBatchMs = o.pingIntervalMs = o.timeoutMs = 4 * testsupport::kGenerousWaitMs;
        }
        TestPeer host("hote", o);
        host.rec.extra = [&](SessionEvent& e) {
            if (e.kind == EventKind::IndicateConnect) e.replyData = host.reply;
            if (e.kind != EventKind::Receive) return;
            std::lock_guard lk(roundMu);
            const std::string t = text(e.data);
            if (t == first) {
                a.s.sendTo(host.s.localPlayerId(), next.data(), next.size(), send::Guaranteed);
            } else if (t == next) {
                nextAt = std::chrono::steady_clock::now();
            }
        };
        ASSERT_TRUE(host.hostSession("lots"));
        std::vector<TestPeer*> members = {&a, &b};
        if (batched) members.push_back(&c);
        for (TestPeer* m : members) ASSERT_EQ(m->join(host), result::Ok);
        const size_t players = members.size() + 1;
        for (TestPeer* m : members) ASSERT_TRUE(m->rec.waitCount(EventKind::CreatePlayer, players));
        std::vector<std::string> hostFromA;
        using ms = std::chrono::milliseconds;
        // Plays round k; how long after the first message was sent the next one reached the host's handler, if it
        // did within the wait.
        const auto round = [&](int k) -> std::optional<ms> {
            const auto sent = std::chrono::steady_clock::now();
            {
                std::lock_guard lk(roundMu);
                first = "premier" + std::to_string(k);
                next = "suivant" + std::to_string(k);
                hostFromA.push_back(first);
                hostFromA.push_back(next);
            }
            sendText(a.s, host.s.localPlayerId(), hostFromA[hostFromA.size() - 2], send::Guaranteed);
            if (!waitReceived(host, hostFromA.back())) return std::nullopt;
            std::lock_guard lk(roundMu);
            return std::chrono::duration_cast<ms>(nextAt - sent);
        };
        const ms batch(o.hostReadBatchMs);
        if (batched) {
            // The next message is read no sooner than a batch after the first was, and so after it was sent: a busy
            // machine only lengthens that. ENet's own work may read the socket sooner, so the longest of up to ten
            // rounds is judged.
            ms longest{};
            for (int k = 0; k < 10 && longest < batch; ++k) {
                const std::optional<ms> took = round(k);
                ASSERT_TRUE(took) << "round " << k << "'s next message never came";
                longest = std::max(longest, *took);
            }
            EXPECT_GE(longest, batch) << "read at once, not with the first one's batch (longest of up to 10)";
        } else {
            // Read at once: every round's next message comes however long a busy machine takes, where a batch would
            // hold it past the wait.
            for (int k = 0; k < 10; ++k) ASSERT_TRUE(round(k)) << "round " << k << "'s next message never came";
        }

        // Unreliable records to all, from two members at once: each receiver has every record of each sender,
        // in the order sent.
        for (int k = 0; k < 20; ++k) {
            sendText(a.s, kAllPlayers, "a" + std::to_string(k), 0);
            sendText(b.s, kAllPlayers, "b" + std::to_string(k), 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::vector<std::string> fromA, fromB;
        for (int k = 0; k < 20; ++k) fromA.push_back("a" + std::to_string(k)), fromB.push_back("b" + std::to_string(k));
        // Each sender's last record, awaited apart: one sender's records say nothing of the other's.
        ASSERT_TRUE(waitReceived(host, "a19"));
        ASSERT_TRUE(waitReceived(host, "b19"));
        hostFromA.insert(hostFromA.end(), fromA.begin(), fromA.end());
        EXPECT_EQ(received(host, a.s.localPlayerId()), hostFromA);
        EXPECT_EQ(received(host, b.s.localPlayerId()), fromB);
        for (TestPeer* m : members) {
            if (m == &a || m == &b) continue;
            ASSERT_TRUE(waitReceived(*m, "a19"));
            ASSERT_TRUE(waitReceived(*m, "b19"));
            EXPECT_EQ(received(*m, a.s.localPlayerId()), fromA);
            EXPECT_EQ(received(*m, b.s.localPlayerId()), fromB);
        }
        ASSERT_TRUE(waitReceived(b, "a19"));
        EXPECT_EQ(received(b, a.s.localPlayerId()), fromA);
    }
}
