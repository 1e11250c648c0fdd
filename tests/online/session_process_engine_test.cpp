// The game's session code across processes: a vtgamepeer child hosts, two Engines here find and join it,
// records go both ways byte for byte, then the child is killed and the earliest joiner takes over; and two
// children host at one address, where a click enters the game the link shows.
#include "tests/online/engine_session_fixture.h"

#include "support/udp_socket.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

using namespace enginetest;

namespace {

struct Child {
    pid_t pid = -1;
    int out = -1;
    std::string buffered;
    ~Child()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (out >= 0)
            ::close(out);
    }
    bool start(std::vector<const char*> args)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
        posix_spawn_file_actions_addclose(&fa, fds[0]);
        args.insert(args.begin(), VTGAMEPEER_PATH);
        args.push_back(nullptr);
        int rc = posix_spawn(&pid, VTGAMEPEER_PATH, &fa, nullptr, const_cast<char**>(args.data()), environ);
        posix_spawn_file_actions_destroy(&fa);
        ::close(fds[1]);
        out = fds[0];
        return rc == 0;
    }
    // Reads whole lines until one satisfies pred (returned) or ms pass ("" then).
    std::string waitLine(const std::function<bool(const std::string&)>& pred, int ms = testsupport::kGenerousWaitMs)
    {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            size_t nl;
            while ((nl = buffered.find('\n')) != std::string::npos) {
                std::string line = buffered.substr(0, nl);
                buffered.erase(0, nl + 1);
                lines.push_back(line);
                if (pred(line))
                    return line;
            }
            if (std::chrono::steady_clock::now() >= until)
                return "";
            pollfd p{out, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0)
                continue;
            char buf[512];
            ssize_t n = read(out, buf, sizeof buf);
            if (n <= 0)
                return "";
            buffered.append(buf, size_t(n));
        }
    }
    std::vector<std::string> lines;
};

template <size_t N> std::string hexOf(const std::array<uint8_t, N>& a)
{
    std::string s;
    char b[3];
    for (uint8_t x : a) {
        std::snprintf(b, sizeof b, "%02x", x);
        s += b;
    }
    return s;
}

// How long a child hosts, in seconds: longer than the hang guard lets a test program run. A child ends when its
// test kills it; one that ended by itself first (it hosted 60 s) left a test on a loaded machine, whose children
// took most of a minute to start, with no game to find.
constexpr const char* kChildHostsSeconds = "1800";

bool isPortLine(const std::string& l)
{
    return l.rfind("PORT ", 0) == 0;
}

} // namespace

TEST(EngineSessionProcesses, JoinAGameHostedByAnotherProcessExchangeRecordsAndSurviveItsKill)
{
    Child child;
    ASSERT_TRUE(child.start({"host", "enfant", "de_proc", kChildHostsSeconds}));
    std::string portLine = child.waitLine(isPortLine, testsupport::kProgramStartMs);
    ASSERT_FALSE(portLine.empty());
    unsigned port = 0;
    ASSERT_EQ(std::sscanf(portLine.c_str(), "PORT %u", &port), 1);

    // Alice and Bob judge the host's silence on the game's own time-out once it is to die; until then, and on
    // the links between them after it, a time-out no busy machine reaches.
    const int afterSilenceMs = afterLeaveMs(kGameTimeoutMs);
    Node a("alice"), b("bob");
    std::string where = "127.0.0.1:" + std::to_string(port);
    auto join = [&](Node& n) {
        bool done = searchAndJoinAt(n, where);
        n.peer->cancelAsyncOperation(n.e->enumHandle);
        return done;
    };
    ASSERT_TRUE(join(a));
    ASSERT_TRUE(join(b));
    EXPECT_EQ(a.state(), MenuState::JoinMapCheck);
    EXPECT_STREQ(a.e->mapName, "de_proc");
    EXPECT_STREQ(b.e->downloadHost, "dl.example");
    EXPECT_TRUE(a.e->teamMode);
    EXPECT_TRUE(a.panelHas("Mode equipe"));
    EXPECT_TRUE(sessionLinkCaption(a).rfind("enfant (", 0) == 0) << sessionLinkCaption(a);
    ASSERT_TRUE(waitUntil([&] { return a.e->playerCount == 3 && b.e->playerCount == 3; }));
    EXPECT_EQ(a.playerIds(), b.playerIds());
    const uint32_t childId = a.peer->hostPlayerId(), aid = uint32_t(a.e->localPlayerId);

    // The child's three records, as it sends them once we are all in.
    // The shot travels unreliably and may come after the other two.
    ASSERT_TRUE(waitUntil([&] {
        return b.panelHas("enfant: depuis l'enfant") && b.e->callsOf("record8").size() == 1 &&
               !b.e->callsOf("record3").empty();
    }));
    auto shot = b.e->callsOf("record3");
    ASSERT_EQ(shot.size(), 1u);
    EXPECT_EQ(shot[0].sender, childId);
    auto v = [](auto arr) { return std::vector<uint8_t>(arr.begin(), arr.end()); };
    netmsg::EffectRecord shotRec{{7, 8, 9}, {1, 1, 1}, {0, 1, 0}, 0};
    EXPECT_EQ(shot[0].bytes, v(netmsg::encodeEffect(netmsg::Shot, shotRec)));
    EXPECT_EQ(b.e->callsOf("record8")[0].bytes, v(netmsg::encode(netmsg::FlagSyncRecord{0, 0, 2, 0})));

    // Ours, as the child's receivers get them.
    a.e->sendHit(childId, 1.f, 2.f, 3.f, 25, 1);
    a.e->sendThrow(1, 2, 3, 4, 5, 6, 1);
    a.e->sendRadioCall(50);
    std::string expectHit = hexOf(netmsg::encode(netmsg::HitRecord{{1, 2, 3}, 25, 1, 0, childId, 0}));
    std::string expectThrow = hexOf(netmsg::encodeEffect(netmsg::Throw, {{1, 2, 3}, {}, {4, 5, 6}, 1}));
    std::string expectRadio = hexOf(netmsg::encodeValue(netmsg::Radio, 50));
    for (auto [type, hex] : {std::pair{4, expectHit}, {6, expectThrow}, {11, expectRadio}}) {
        std::string want = "REC " + std::to_string(type) + " " + std::to_string(aid) + " " + hex;
        bool seen = std::find(child.lines.begin(), child.lines.end(), want) != child.lines.end() ||
                    !child.waitLine([&](const std::string& l) { return l == want; }).empty();
        EXPECT_TRUE(seen) << want;
    }

    // The host process dies without a word: Alice, the earliest joiner, hosts; Bob stays joined.
    a.e->setState(MenuState::Joined);
    b.e->setState(MenuState::Joined);
    for (Node* n : {&a, &b})
        ASSERT_EQ(n->peer->setLinkTimeout(childId, kGameTimeoutMs), session::result::Ok);
    kill(child.pid, SIGKILL);
    waitpid(child.pid, nullptr, 0);
    child.pid = -1;
    ASSERT_TRUE(waitUntil([&] { return a.state() == MenuState::Hosting; }, afterSilenceMs));
    // Said by the frame that makes this machine the host.
    EXPECT_TRUE(waitUntil([&] { return a.panelHas("Tu es devenu le serveur"); }));
    ASSERT_TRUE(waitUntil([&] { return a.e->playerCount == 2 && b.e->playerCount == 2; }, afterSilenceMs));
    EXPECT_EQ(b.state(), MenuState::Joined);
    EXPECT_EQ(b.peer->hostPlayerId(), aid);
}

// Two games answer one address (two windows on one machine, each on its port of the range): the player who
// types the address alone is offered one on the link, and a click enters that one, not the other.
TEST(EngineSessionProcesses, OfTwoGamesAtOneAddressTheClickEntersTheOneTheLinkShows)
{
    const uint16_t base = testsupport::freePortRange(2);
    ASSERT_NE(base, 0);
    const std::string first = std::to_string(base);
    Child un, deux;
    ASSERT_TRUE(un.start({"host", "un", "de_un", kChildHostsSeconds, first.c_str(), "2"}));
    ASSERT_FALSE(un.waitLine(isPortLine, testsupport::kProgramStartMs).empty());
    ASSERT_TRUE(deux.start({"host", "deux", "de_deux", kChildHostsSeconds, first.c_str(), "2"}));
    ASSERT_FALSE(deux.waitLine(isPortLine, testsupport::kProgramStartMs).empty());

    session::Options o = fastOptions();
    o.defaultPort = base;
    o.defaultPortRange = 2;
    Node player("joueur", o);
    auto& e = *player.e;
    e.searchHost = "127.0.0.1";
    ASSERT_EQ(e.prepareSessionSearch(), 0);
    ASSERT_EQ(e.enumSessions(), 0);
    e.setState(MenuState::SessionSearch);
    auto live = [&] {
        std::lock_guard lk(e.sessionLock);
        return std::count_if(e.sessionList->entries.begin(), e.sessionList->entries.end(),
                             [](auto& entry) { return entry->inUse; });
    };
    // The menu's frames while both answer: the link shows one of them.
    ASSERT_TRUE(waitUntil([&] {
        e.joinSelectedSession();
        return live() == 2;
    })) << "both games were never listed";
    e.joinSelectedSession();
    bouton& link = *e.buttonAt(menuwidget::kSessionLink);
    ASSERT_TRUE(link.visible);
    const std::string shown = link.name;
    const bool showsUn = shown.rfind("un (", 0) == 0;
    ASSERT_TRUE(showsUn || shown.rfind("deux (", 0) == 0) << shown;

    link.clicked = true;  // the click its update reports
    e.joinSelectedSession();
    link.clicked = false;
    ASSERT_TRUE(waitUntil([&] { return e.state != MenuState::JoinConnecting; }));
    ASSERT_EQ(e.state, MenuState::JoinMapCheck);
    EXPECT_STREQ(e.mapName, showsUn ? "de_un" : "de_deux") << "the link showed " << shown;
    ASSERT_TRUE(waitUntil([&] { return e.playerCount == 2; }));
    std::vector<std::string> names;
    for (auto& p : e.players->items)
        names.emplace_back(p->name);
    EXPECT_NE(std::find(names.begin(), names.end(), showsUn ? "un" : "deux"), names.end());
}
