// The LAN road between real game processes: A creates a game from the LAN menu, B types A's address and
// joins, each sees the other move, A shoots B and B's health drops on B's machine, A leaves and B takes
// over as host, then C joins B and sees B.
#include "core/menu_state.h"
#include "core/menu_widgets.h"
#include "support/road/game_player.h"
#include "support/road/player_view.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <utility>

namespace fs = std::filesystem;
using namespace menuwidget;
using road::GamePlayer;
using road::TraceLine;
using road::Seen;
using road::parsePlayer;
using road::lastSeen;
using road::turnTo;

namespace {

constexpr int st(MenuState s) { return int(s); }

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
        ASSERT_TRUE(p.typeText(kServerAddressBox, "127.0.0.1:" + std::to_string(port))) << p.name();
        ASSERT_TRUE(p.clickButtonUntilState(kLanJoinButton, st(MenuState::SessionSearch))) << p.name();
        ASSERT_TRUE(p.clickButtonUntilState(kSessionLink, st(MenuState::JoinConnecting))) << p.name() << ": no session";
        ASSERT_GE(p.waitForState(st(MenuState::Joined), 30), 0) << p.name() << p.gameOutput();
        ASSERT_TRUE(p.clickButtonUntilHidden(kJoinEnterButton, 30)) << p.name() << " never entered the game";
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

// The click that entered the game is not read as a look: the view is the spawn point's. The first place traced
// may come before the aim point is set (a view along +x), so the entered view is waited for.
::testing::AssertionResult entersLookingAlongTheArena(GamePlayer& p, unsigned id, double seconds)
{
    std::string why;
    if (road::waitForView(p, id, road::kEnteredPitch, road::enteredYaw(), seconds, why))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << why;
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

TEST_F(LanRoad, TwoPlayersMeetAndShootTheHostLeavesAndANewcomerJoinsTheNewHost)
{
    const auto roadStart = std::chrono::steady_clock::now();
    // Every player enters on team 0, so all take the duel map's first-side spawn point, facing the arena.
    auto a = startPlayer("A", 0);
    auto b = startPlayer("B", 1);

    // A creates the game: the duel map is the only one in its folder, so the first of the list.
    toLanMenu(*a);
    ASSERT_TRUE(a->clickButtonUntilState(kLanCreateButton, st(MenuState::CreateGame)));
    // Team-mates hurt each other (every player enters on team 0): the damage mode goes from the screen's
    // first one (team-mates spared) through the self-fire one to the normal one, where every hit counts.
    road::PixelRect r;
    for (int click = 0; click < 6 && !a->log().widgetPlace("button", kNormalDamageButton, r); ++click) {
        for (size_t mode : {kFriendlyFireButton, kSelfFireButton})
            if (a->log().widgetPlace("button", mode, r))
                a->clickButton(mode);
        a->waitUntil([&] { return a->log().widgetPlace("button", kNormalDamageButton, r); }, 1.5);
    }
    ASSERT_TRUE(a->log().widgetPlace("button", kNormalDamageButton, r)) << "the damage mode never came to normal";
    ASSERT_TRUE(a->clickButtonUntilState(kLaunchButton, st(MenuState::Hosting), 30)) << a->gameOutput();
    const int portA = hostPort(*a, 30);
    ASSERT_GT(portA, 0) << "A's host port never traced";
    ASSERT_TRUE(a->clickButtonUntilHidden(kHostEnterButton, 30)) << "A never entered the game";
    const unsigned idA = localId(*a, 30);
    ASSERT_NE(idA, 0u) << "A's own player never traced in the map";
    EXPECT_TRUE(entersLookingAlongTheArena(*a, idA, 20));
    // Level it, facing along the arena.
    ASSERT_TRUE(turnTo(*a, idA, 0, 0));

    // B types A's address and joins.
    toLanMenu(*b);
    joinByAddress(*b, portA);
    const unsigned idB = localId(*b, 30);
    ASSERT_NE(idB, 0u) << "B's own player never traced in the map";
    EXPECT_TRUE(entersLookingAlongTheArena(*b, idB, 20));
    ASSERT_TRUE(turnTo(*b, idB, 0, 0));
    ASSERT_TRUE(remoteInMap(*a, 30)) << "A never saw B in the map (waited 30 s)";
    ASSERT_TRUE(remoteInMap(*b, 30)) << "B never saw A in the map (waited 30 s)";

    // Each sees the other move: B walks ahead into A's view, A steps back; both stay on the arena's axis.
    const Seen bBefore = *lastSeen(*a, idB);
    ASSERT_TRUE(walk(*b, idB, XK_z, 150, 20)) << "B did not move 150 units (key held up to 20 s)";
    EXPECT_TRUE(seesMove(*a, idB, bBefore, 100, 20)) << "A did not see B move (waited 20 s)";
    const Seen aBefore = *lastSeen(*b, idA);
    const Seen aStart = *lastSeen(*a, idA);
    ASSERT_TRUE(walk(*a, idA, XK_s, 40, 20)) << "A did not move 40 units (key held up to 20 s)";
    a->pause(300);
    const Seen aBack = *lastSeen(*a, idA);
    EXPECT_TRUE(seesMove(*b, idA, aBefore, 25, 20)) << "B did not see A move (waited 20 s)";
    a->pause(700);
    shot(*a, "lan-a-sees-b");
    shot(*b, "lan-b-in-game");

    // A turns to B and shoots: in the normal damage mode a team-mate's hit counts, so B's health drops on
    // B's own machine. B stands where its own machine last placed it; a few aims around its middle, as
    // where the eye stands against the body is the models' business, not the road's. What is left between
    // the traced view and the way A walked (straight back) is taken off the aim.
    {
        const Seen target = *lastSeen(*b, idB);
        const Seen me = *lastSeen(*a, idA);
        const float facing = float(-std::atan2(aStart.y - aBack.y, aStart.x - aBack.x) * 180 / M_PI);
        const float offset = std::remainder(facing - aBack.yaw, 360.f);
        // The traced view is the way the player walks.
        ASSERT_LT(std::fabs(offset), 1.5f) << "A walked back " << offset << " degrees from its traced view";
        const float yaw = float(-std::atan2(target.y - me.y, target.x - me.x) * 180 / M_PI) - offset;
        const size_t from = b->mark();
        long hurt = -1;
        int shots = 0;
        for (const auto& [dPitch, dYaw] : {std::pair{0.f, 0.f}, {5.f, 0.f}, {0.f, -3.f}, {0.f, 3.f}, {10.f, 0.f},
                                          {5.f, -3.f}, {5.f, 3.f}}) {
            ASSERT_TRUE(turnTo(*a, idA, dPitch, yaw + dYaw)) << "A could not aim";
            if (shots == 0)
                shot(*a, "lan-a-aims-at-b");
            // The game reads the button's state once a frame: a press and release between two frames is no
            // shot, so each miss holds it longer (frames are slow on a busy machine).
            a->mouseButton(1, true);
            a->pause(120 << std::min(shots, 3));
            a->mouseButton(1, false);
            ++shots;
            hurt = b->waitFor([&](const TraceLine& l) {
                auto s = parsePlayer(l);
                return s && s->local && s->health < 100;
            }, 3, from);
            if (hurt >= 0)
                break;
        }
        shot(*a, "lan-a-fired");
        ASSERT_GE(hurt, 0) << "B's health never dropped on B's machine (" << shots << " shots, 3 s waited after each)";
        std::printf("B's health after %d shot(s) of A: %d\n", shots, parsePlayer(b->log().lines()[size_t(hurt)])->health);
        b->pause(300);
        shot(*b, "lan-b-hit");
    }

    // A leaves its game from the menu: B takes over as host and says so.
    const auto migrationStart = std::chrono::steady_clock::now();
    const size_t bMark = b->mark();
    a->key(XK_Escape);
    ASSERT_TRUE(a->clickButtonUntilState(kHostLeaveButton, st(MenuState::LanMenu))) << a->gameOutput();
    ASSERT_GE(b->waitForPanel("Tu es devenu le serveur", 30, bMark), 0) << "B never became the host (waited 30 s)";
    EXPECT_GE(b->waitForState(st(MenuState::Hosting), 20, bMark), 0) << "B's menu never came to hosting (waited 20 s)";
    EXPECT_GE(b->waitFor([&](const TraceLine& l) { return l.kind == "player_left" && l.text == std::to_string(idA); },
                         20, bMark), 0) << "B never saw A leave (waited 20 s)";
    b->pause(300);
    shot(*b, "lan-b-becomes-host");
    a->stop();
    const int portB = hostPort(*b, 20, bMark);
    ASSERT_GT(portB, 0) << "B's host port never traced (waited 20 s)";

    // C joins B at B's address and sees B.
    auto c = startPlayer("C", 0);
    toLanMenu(*c);
    joinByAddress(*c, portB);
    const unsigned idC = localId(*c, 30);
    ASSERT_NE(idC, 0u) << "C's own player never traced in the map";
    EXPECT_TRUE(entersLookingAlongTheArena(*c, idC, 20));
    EXPECT_TRUE(turnTo(*c, idC, 0, 0));
    auto bSeenByC = remoteInMap(*c, 30);
    ASSERT_TRUE(bSeenByC) << "C never saw B in the map (waited 30 s)";
    EXPECT_EQ(bSeenByC->id, idB);
    const double migrationRejoin = road::secondsSince(migrationStart);
    c->pause(700);
    shot(*c, "lan-c-sees-b");

    std::printf("lan_road_s %.1f\nmigration_rejoin_s %.1f\n", road::secondsSince(roadStart), migrationRejoin);
}

} // namespace
