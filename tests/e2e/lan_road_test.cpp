// The LAN road between real game processes: A creates a game from the LAN menu, B types A's address and
// joins, each sees the other move, A leaves and B takes over as host, then C joins B and sees B.
#include "core/menu_state.h"
#include "core/menu_widgets.h"
#include "support/road/game_player.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>

namespace fs = std::filesystem;
using namespace menuwidget;
using road::GamePlayer;
using road::TraceLine;

namespace {

constexpr int st(MenuState s) { return int(s); }

struct Seen {
    unsigned id = 0;
    bool local = false;
    float x = 0, y = 0, z = 0;
    int health = 0;
};

// "player <id> local|remote pos x y z health h [dead]"
std::optional<Seen> parsePlayer(const TraceLine& l)
{
    if (l.kind != "player")
        return std::nullopt;
    Seen s;
    char side[8] = {};
    if (std::sscanf(l.text.c_str(), "%u %7s pos %f %f %f health %d", &s.id, side, &s.x, &s.y, &s.z, &s.health) != 6)
        return std::nullopt;
    s.local = std::string(side) == "local";
    return s;
}

// A remote player standing in the map (remote spectators wait far outside it).
bool inMap(const Seen& s) { return std::fabs(s.x) < 2000 && std::fabs(s.y) < 2000; }

class LanRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* data = std::getenv("VT_DATA_DIR");
        ASSERT_NE(data, nullptr);
        dataDir = data;
        root = fs::current_path() / "lan_road";
        shots = root / "shots";
        fs::remove_all(root);
        fs::create_directories(shots);
    }

    std::unique_ptr<GamePlayer> startPlayer(const std::string& name, int outfit)
    {
        auto p = std::make_unique<GamePlayer>(VT_GAME_PROGRAM, dataDir, root);
        road::PlayerSetup setup;
        setup.name = name;
        setup.outfit = outfit;
        EXPECT_TRUE(p->start(setup)) << name << ": " << p->error();
        return p;
    }

    // From the start screen to the LAN menu.
    static void toLanMenu(GamePlayer& p)
    {
        ASSERT_GE(p.waitForState(st(MenuState::Start), 30), 0) << p.name() << p.gameOutput();
        ASSERT_TRUE(p.clickButtonUntilState(kLanButton, st(MenuState::LanMenu))) << p.name();
    }

    // From the LAN menu: types the host's address, joins the session found there and enters the game.
    static void joinByAddress(GamePlayer& p, int port)
    {
        ASSERT_TRUE(p.clickBox(kServerAddressBox)) << p.name();
        p.typeText("127.0.0.1:" + std::to_string(port));
        ASSERT_TRUE(p.clickButtonUntilState(kLanJoinButton, st(MenuState::SessionSearch))) << p.name();
        ASSERT_TRUE(p.clickButtonUntilState(kSessionLink, st(MenuState::JoinConnecting))) << p.name() << ": no session";
        ASSERT_GE(p.waitForState(st(MenuState::Joined), 30), 0) << p.name() << p.gameOutput();
        ASSERT_TRUE(p.clickButton(kJoinEnterButton)) << p.name();
    }

    static int hostPort(GamePlayer& p, double seconds, size_t from = 0)
    {
        const long at = p.waitFor([](const TraceLine& l) { return l.kind == "host_port"; }, seconds, from);
        return at < 0 ? 0 : std::atoi(p.log().lines()[size_t(at)].text.c_str());
    }

    // The first place `p` traces of a remote player standing in the map, at or after line `from`.
    static std::optional<Seen> remoteInMap(GamePlayer& p, double seconds, size_t from = 0)
    {
        const long at = p.waitFor([](const TraceLine& l) {
            auto s = parsePlayer(l);
            return s && !s->local && inMap(*s);
        }, seconds, from);
        if (at < 0)
            return std::nullopt;
        return parsePlayer(p.log().lines()[size_t(at)]);
    }

    // Waits until `watcher` sees player `id` more than `distance` units away from `from`.
    static bool seesMove(GamePlayer& watcher, unsigned id, const Seen& was, float distance, double seconds)
    {
        return watcher.waitFor([&](const TraceLine& l) {
            auto s = parsePlayer(l);
            return s && s->id == id && std::hypot(s->x - was.x, s->y - was.y) > distance;
        }, seconds) >= 0;
    }

    void shot(GamePlayer& p, const std::string& name)
    {
        const fs::path file = shots / (name + ".png");
        EXPECT_TRUE(p.screenshot(file)) << file;
        std::printf("screenshot: %s\n", file.c_str());
    }

    fs::path dataDir, root, shots;
};

// The id of the local player, from its first traced place.
unsigned localId(GamePlayer& p, double seconds)
{
    const long at = p.waitFor([](const TraceLine& l) {
        auto s = parsePlayer(l);
        return s && s->local && inMap(*s);
    }, seconds);
    return at < 0 ? 0 : parsePlayer(p.log().lines()[size_t(at)])->id;
}

// Where `p` last traced player `id` (nullopt when never).
std::optional<Seen> lastSeen(GamePlayer& p, unsigned id)
{
    p.mark();
    std::optional<Seen> last;
    for (const TraceLine& l : p.log().lines())
        if (auto s = parsePlayer(l); s && s->id == id)
            last = s;
    return last;
}

// Holds a movement key until the local player has gone `distance` units from where it stood (at most
// `seconds`); false when it did not get that far.
bool walk(GamePlayer& p, unsigned id, unsigned long keysym, float distance, double seconds)
{
    const std::optional<Seen> from = lastSeen(p, id);
    if (!from)
        return false;
    const size_t mark = p.mark();
    p.keyDown(keysym, true);
    const long at = p.waitFor([&](const TraceLine& l) {
        auto s = parsePlayer(l);
        return s && s->id == id && std::hypot(s->x - from->x, s->y - from->y) > distance;
    }, seconds, mark);
    p.keyDown(keysym, false);
    return at >= 0;
}

TEST_F(LanRoad, TwoPlayersMeetTheHostLeavesAndANewcomerJoinsTheNewHost)
{
    const auto roadStart = std::chrono::steady_clock::now();
    // Every player enters on team 0, so all take the duel map's first-side spawn point, facing the arena.
    auto a = startPlayer("A", 0);
    auto b = startPlayer("B", 1);

    // A creates the game: the duel map is the only one in its folder, so the first of the list.
    toLanMenu(*a);
    ASSERT_TRUE(a->clickButtonUntilState(kLanCreateButton, st(MenuState::CreateGame)));
    // Team-mates hurt each other: friendly fire is the mode the creation screen starts with.
    road::PixelRect r;
    ASSERT_GE(a->waitFor([&](const TraceLine&) { return a->log().widgetPlace("button", kFriendlyFireButton, r); }, 5), 0);
    ASSERT_TRUE(a->clickButtonUntilState(kLaunchButton, st(MenuState::Hosting), 30)) << a->gameOutput();
    const int portA = hostPort(*a, 10);
    ASSERT_GT(portA, 0);
    ASSERT_TRUE(a->clickButton(kHostEnterButton));
    const unsigned idA = localId(*a, 10);
    ASSERT_NE(idA, 0u);

    // B types A's address and joins.
    toLanMenu(*b);
    joinByAddress(*b, portA);
    const unsigned idB = localId(*b, 10);
    ASSERT_NE(idB, 0u);
    ASSERT_TRUE(remoteInMap(*a, 20)) << "A never saw B in the map";
    ASSERT_TRUE(remoteInMap(*b, 20)) << "B never saw A in the map";

    // Each sees the other move: B walks ahead into A's view, A steps aside and back.
    const Seen bBefore = *lastSeen(*a, idB);
    ASSERT_TRUE(walk(*b, idB, XK_z, 150, 8)) << "B did not move";
    EXPECT_TRUE(seesMove(*a, idB, bBefore, 100, 5)) << "A did not see B move";
    const Seen aBefore = *lastSeen(*b, idA);
    ASSERT_TRUE(walk(*a, idA, XK_q, 40, 5)) << "A did not move";
    EXPECT_TRUE(seesMove(*b, idA, aBefore, 25, 5)) << "B did not see A move";
    a->pause(700);
    shot(*a, "lan-a-sees-b");
    shot(*b, "lan-b-in-game");

    // A leaves its game from the menu: B takes over as host and says so.
    const auto migrationStart = std::chrono::steady_clock::now();
    const size_t bMark = b->mark();
    a->key(XK_Escape);
    ASSERT_TRUE(a->clickButtonUntilState(kHostLeaveButton, st(MenuState::LanMenu))) << a->gameOutput();
    ASSERT_GE(b->waitForPanel("Tu es devenu le serveur", 20, bMark), 0) << "B never became the host";
    EXPECT_GE(b->waitForState(st(MenuState::Hosting), 1, bMark), 0);
    EXPECT_GE(b->waitFor([&](const TraceLine& l) { return l.kind == "player_left" && l.text == std::to_string(idA); },
                         5, bMark), 0);
    b->pause(300);
    shot(*b, "lan-b-becomes-host");
    a->stop();
    const int portB = hostPort(*b, 5, bMark);
    ASSERT_GT(portB, 0);

    // C joins B at B's address and sees B.
    auto c = startPlayer("C", 0);
    toLanMenu(*c);
    joinByAddress(*c, portB);
    auto bSeenByC = remoteInMap(*c, 20);
    ASSERT_TRUE(bSeenByC) << "C never saw B in the map";
    EXPECT_EQ(bSeenByC->id, idB);
    const double migrationRejoin = road::secondsSince(migrationStart);
    c->pause(700);
    shot(*c, "lan-c-sees-b");

    std::printf("lan_road_s %.1f\nmigration_rejoin_s %.1f\n", road::secondsSince(roadStart), migrationRejoin);
}

} // namespace
