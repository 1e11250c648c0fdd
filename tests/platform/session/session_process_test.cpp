// Sessions across processes: a vtpeer child hosts, two peers here join it, then the child is killed; hosts
// and joiners on a range of ports found by address alone.
#include "session_fixture.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

using namespace sessiontest;

namespace {

struct Child {
    pid_t pid = -1;
    int out = -1;
    ~Child()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (out >= 0) ::close(out);
    }
};

// Starts vtpeer with the given arguments and returns the first number of the first line it prints.
unsigned startPeer(Child& c, std::vector<const char*> args, const char* format)
{
    int fds[2];
    if (pipe(fds) != 0) return 0;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    args.insert(args.begin(), VTPEER_PATH);
    args.push_back(nullptr);
    int rc = posix_spawn(&c.pid, VTPEER_PATH, &fa, nullptr, const_cast<char**>(args.data()), environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(fds[1]);
    c.out = fds[0];
    if (rc != 0) return 0;
    std::string line;
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::kProgramStartMs);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until) {
        pollfd p{c.out, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buf[64];
        ssize_t n = read(c.out, buf, sizeof buf);
        if (n <= 0) break;
        line.append(buf, size_t(n));
    }
    unsigned value = 0;
    return std::sscanf(line.c_str(), format, &value) == 1 ? value : 0;
}

// A child lives this long at most (seconds), as long as the hang guard lets a test program run: a child ends when
// its test kills it, and a test may outlive a child's own start by another's (each up to a program's start
// deadline) and a time-out.
constexpr const char* kChildLife = "1800";

uint16_t startHost(Child& c) { return uint16_t(startPeer(c, {"host", "enfant", kChildLife}, "PORT %u")); }

// Waits until the child prints a line starting with `start`; false after `seconds`.
bool waitLine(Child& c, const std::string& start, int seconds)
{
    std::string text;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until) {
        for (size_t at = 0, nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
            if (text.compare(at, start.size(), start) == 0) return true;
        pollfd p{c.out, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buf[256];
        ssize_t n = read(c.out, buf, sizeof buf);
        if (n <= 0) return false;
        text.append(buf, size_t(n));
    }
    return false;
}

} // namespace

TEST(PeerSessionProcesses, JoinAChildHostThenSurviveItsKill)
{
    Child child;
    uint16_t port = startHost(child);
    ASSERT_NE(port, 0);
    std::string where = "127.0.0.1:" + std::to_string(port);

    TestPeer a("a"), b("b");
    AsyncHandle h;
    ASSERT_EQ(a.s.enumHosts(where, kApp, h), result::Ok);
    ASSERT_TRUE(a.rec.waitCount(EventKind::EnumHostsResponse, 1));
    EXPECT_EQ(a.rec.of(EventKind::EnumHostsResponse)[0].session.name, "proc");
    a.s.cancelAsyncOperation(h);
    ASSERT_EQ(a.joinAt(where), result::Ok);
    ASSERT_EQ(b.joinAt(where), result::Ok);
    auto reply = a.rec.of(EventKind::ConnectComplete)[0].data;
    ASSERT_EQ(reply.size(), 306u);
    EXPECT_STREQ(reinterpret_cast<const char*>(reply.data()), "de_proc");
    PlayerId childId = a.s.hostPlayerId();
    PlayerInfo info;
    ASSERT_EQ(b.s.getPeerInfo(childId, info), result::Ok);
    EXPECT_EQ(info.name, "enfant");
    EXPECT_TRUE(info.isHost);

    const std::string ping = "echo:42";
    ASSERT_EQ(a.s.sendTo(kAllPlayers, ping.data(), ping.size(), send::Guaranteed), result::Ok);
    for (TestPeer* p : {&a, &b})
        ASSERT_TRUE(p->rec.waitFor([&](auto& ev) {
            for (auto& e : ev)
                if (e.kind == EventKind::Receive && e.player == childId && std::string(e.data.begin(), e.data.end()) == "re:42")
                    return true;
            return false;
        }));

    // The host process dies without a word: both peers find it silent for the game's time-out, which their links
    // to it take only now (they join with a patient one, and a busy machine slows joins), and agree on the
    // successor.
    for (TestPeer* p : {&a, &b}) ASSERT_EQ(p->s.setLinkTimeout(childId, kJudgedTimeoutMs), result::Ok);
    kill(child.pid, SIGKILL);
    waitpid(child.pid, nullptr, 0);
    child.pid = -1;
    for (TestPeer* p : {&a, &b}) {
        ASSERT_TRUE(p->rec.waitCount(EventKind::HostMigrate, 1, int(kJudgedTimeoutMs) + testsupport::kGenerousWaitMs));
        EXPECT_EQ(p->rec.of(EventKind::HostMigrate)[0].player, a.s.localPlayerId());
    }
    ASSERT_TRUE(a.s.isHost());

    TestPeer c("c");
    ASSERT_EQ(c.join(a), result::Ok);
    ASSERT_TRUE(b.rec.waitFor([&](auto& ev) { return TestPeer::liveIn(ev).size() == 3; }));
    EXPECT_EQ(b.livePlayers(), c.livePlayers());
}

TEST(PeerSessionProcesses, AKilledMemberIsDroppedEverywhereWithinTheTimeOut)
{
    // The host's link to the child is the one judged, on the game's own time-out once the child is to die; its
    // link to A, like A's, keeps one that no busy machine reaches, however long it holds A.
    TestPeer host("hote"), a("a");
    ASSERT_TRUE(host.hostSession("lambda"));
    ASSERT_EQ(a.join(host), result::Ok);
    Child child;
    PlayerId childId = startPeer(child, {"join", host.at().c_str(), "enfant", kChildLife}, "JOINED %u");
    ASSERT_NE(childId, 0u);
    auto seen = [&](TestPeer& p, EventKind k) {
        return p.rec.waitFor([&](auto& ev) {
            for (auto& e : ev)
                if (e.kind == k && e.player == childId) return true;
            return false;
        }, int(kJudgedTimeoutMs) + testsupport::kGenerousWaitMs);
    };
    for (TestPeer* p : {&host, &a}) ASSERT_TRUE(seen(*p, EventKind::CreatePlayer));
    ASSERT_EQ(host.s.setLinkTimeout(childId, kJudgedTimeoutMs), result::Ok);
    kill(child.pid, SIGKILL);
    waitpid(child.pid, nullptr, 0);
    child.pid = -1;
    for (TestPeer* p : {&host, &a}) ASSERT_TRUE(seen(*p, EventKind::DestroyPlayer));
    EXPECT_EQ(a.rec.count(EventKind::HostMigrate), 0u);
    EXPECT_TRUE(host.s.isHost());
}

// Three programs on one machine with a range of four ports whose first is held by another program: the host
// takes the next free port, a joiner who types the address alone finds it there and listens on a port of the
// same range; when the host leaves, the joiner hosts on that port, and a newcomer who types the address alone
// finds and joins it.
TEST(PeerSessionProcesses, AHostAndAJoinerWhoTakesOverAreFoundByAddressAlone)
{
    const uint16_t base = testsupport::freePortRange(4);
    ASSERT_NE(base, 0);
    const testsupport::BoundUdpSocket other(testsupport::BoundUdpSocket::On::EveryAddress, base);  // another program's
    ASSERT_TRUE(other.bound());
    const std::string first = std::to_string(base);

    Child host;
    const unsigned hostPort = startPeer(host, {"host", "A", kChildLife, first.c_str(), "4"}, "PORT %u");
    EXPECT_EQ(hostPort, base + 1u) << "the host takes the next free port of the range";

    // The joiner's link to the host is the one judged: the game's time-out.
    Child joiner;
    const std::string judged = std::to_string(kJudgedTimeoutMs);
    const unsigned joinerPort =
        startPeer(joiner, {"join", "127.0.0.1", "B", kChildLife, first.c_str(), "4", judged.c_str()}, "JOINED %*u PORT %u");
    ASSERT_NE(joinerPort, 0u) << "no session found at 127.0.0.1 on ports " << base << " to " << base + 3;
    EXPECT_GT(joinerPort, base + 1u);
    EXPECT_LT(joinerPort, base + 4u) << "the joiner's own port is one of the range";

    kill(host.pid, SIGKILL);
    waitpid(host.pid, nullptr, 0);
    host.pid = -1;
    ASSERT_TRUE(waitLine(joiner, "HOST", (int(kJudgedTimeoutMs) + testsupport::kGenerousWaitMs) / 1000))
        << "the joiner never took the session over";

    Child newcomer;
    const unsigned joinedAt =
        startPeer(newcomer, {"join", "127.0.0.1", "C", kChildLife, first.c_str(), "4"}, "JOINED %*u PORT %*u AT 127.0.0.1:%u");
    EXPECT_EQ(joinedAt, joinerPort) << "the new host was not found by its address alone";
}
