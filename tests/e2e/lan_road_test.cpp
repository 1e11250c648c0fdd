// The LAN road between real game processes, as new players take it: A creates a game from the LAN menu with
// the form as it comes, B types the address alone (clicking its box and typing at once, in one slow frame)
// and joins the game its link shows while D, a third window on the machine, hosts another game there; each
// sees the other move, B changes side (F6) as team-mates are spared in the form's damage mode, A shoots B
// and B's health drops on B's machine, A leaves and B takes over as host, then C joins B and sees B.
#include "core/menu_state.h"
#include "core/menu_widgets.h"
#include "support/road/game_player.h"
#include "support/road/player_view.h"
#include "support/udp_socket.h"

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
        // The windows' own range of ports, as the usual one is on a machine of one's own: away from the games
        // other tests (or players) run here, which a search by address alone would find too.
        const uint16_t first = testsupport::freePortRange(8);
        ASSERT_NE(first, 0);
        sessionPorts = std::to_string(first) + "-" + std::to_string(first + 7);
    }

    std::unique_ptr<GamePlayer> startPlayer(const std::string& name, int outfit)
    {
        auto p = std::make_unique<GamePlayer>(VT_GAME_PROGRAM, dataDir, root);
        road::PlayerSetup setup;
        setup.name = name;
        setup.outfit = outfit;
        setup.sessionPorts = sessionPorts;
        EXPECT_TRUE(p->start(setup)) << name << ": " << p->error();
        return p;
    }

    // From the start screen to the LAN menu.
    static void toLanMenu(GamePlayer& p)
    {
        ASSERT_TRUE(p.waitForFirstScreen(st(MenuState::Start))) << p.name() << p.gameOutput();
        ASSERT_TRUE(p.clickButtonUntilState(kLanButton, st(MenuState::LanMenu), 30)) << p.name();
    }

    // On the LAN menu: the name every window starts with, followed by the player's own letter, so that the
    // games hosted and the players met tell who is who.
    static std::string nameOnLanMenu(GamePlayer& p)
    {
        const std::string suffix = " " + p.name();
        EXPECT_TRUE(p.clickBox(kLanPseudoBox)) << p.name() << ": " << p.error();
        EXPECT_TRUE(p.typeText(kLanPseudoBox, suffix)) << p.name() << ": " << p.error();
        EXPECT_EQ(p.log().boxText(kLanPseudoBox), "PLAYER 1" + suffix) << p.name();
        return "PLAYER 1" + suffix;
    }

    // From the LAN menu: types an address and starts the search there. A quick typist's click on the box
    // and the keys after it reach the game in one frame.
    static void searchAt(GamePlayer& p, const std::string& address, bool quickTypist = false)
    {
        ASSERT_TRUE(p.waitUntil([&] { return p.log().boxTexts().count(kLanPseudoBox) != 0; }, road::kInputSeconds))
            << p.name() << ": the name box never traced";
        const std::string name = p.log().boxText(kLanPseudoBox);
        if (quickTypist) {
            ASSERT_TRUE(p.clickBoxAndTypeInOneFrame(kServerAddressBox, address)) << p.name() << ": " << p.error();
        } else {
            ASSERT_TRUE(p.clickBox(kServerAddressBox)) << p.name() << ": " << p.error();
            ASSERT_TRUE(p.typeText(kServerAddressBox, address)) << p.name() << ": " << p.error();
        }
        // Each box holds what was typed into it, and nothing typed for the other.
        EXPECT_EQ(p.log().boxText(kServerAddressBox), address) << p.name();
        EXPECT_EQ(p.log().boxText(kLanPseudoBox), name) << p.name();
        ASSERT_TRUE(p.clickButtonUntilState(kLanJoinButton, st(MenuState::SessionSearch))) << p.name();
    }

    // From the search: joins the session its link shows and enters the game.
    static void joinShownSession(GamePlayer& p)
    {
        ASSERT_TRUE(p.clickButtonUntilState(kSessionLink, st(MenuState::JoinConnecting))) << p.name() << ": no session";
        ASSERT_GE(p.waitForState(st(MenuState::Joined), 30), 0) << p.name() << p.gameOutput();
        ASSERT_TRUE(p.clickButtonUntilHidden(kJoinEnterButton, 30)) << p.name() << " never entered the game";
    }

    static void joinByAddress(GamePlayer& p, int port)
    {
        searchAt(p, "127.0.0.1:" + std::to_string(port));
        joinShownSession(p);
    }

    // The caption of the session link, once it shows one whose name is `name` ("" after `seconds`).
    static std::string linkShowing(GamePlayer& p, const std::string& name, double seconds, size_t from = 0)
    {
        const long at = p.waitFor([&](const TraceLine& l) {
            return l.kind == "session_link" && l.text.rfind(name + " (", 0) == 0;
        }, seconds, from);
        return at < 0 ? std::string() : p.log().lines()[size_t(at)].text;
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
    std::string sessionPorts;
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
    // New players all wear the first outfit: every one enters on the first side, at the duel map's
    // first-side spawn point, facing the arena.
    auto a = startPlayer("A", 0);
    auto b = startPlayer("B", 0);

    // A creates the game with the form as it comes: the duel map is the only one in its folder, so the
    // first of the list, and the damage mode spares team-mates.
    toLanMenu(*a);
    const std::string nameA = nameOnLanMenu(*a);
    ASSERT_TRUE(a->clickButtonUntilState(kLanCreateButton, st(MenuState::CreateGame)));
    road::PixelRect r;
    EXPECT_TRUE(a->waitUntil([&] { return a->log().widgetPlace("button", kFriendlyFireButton, r); }, 10))
        << "the form no longer starts sparing team-mates";
    ASSERT_TRUE(a->clickButtonUntilState(kLaunchButton, st(MenuState::Hosting), 30)) << a->gameOutput();
    const int portA = hostPort(*a, 30);
    auto d = startPlayer("D", 0);  // a third window on the machine, which will host a game of its own
    ASSERT_GT(portA, 0) << "A's host port never traced";
    ASSERT_TRUE(a->clickButtonUntilHidden(kHostEnterButton, 30)) << "A never entered the game";
    const unsigned idA = localId(*a, 30);
    ASSERT_NE(idA, 0u) << "A's own player never traced in the map";
    EXPECT_TRUE(entersLookingAlongTheArena(*a, idA, 20));
    // Level it, facing along the arena.
    ASSERT_TRUE(turnTo(*a, idA, 0, 0));

    // B types the address alone: the link offers A's game. D, on the same machine, then hosts a game there
    // too, which B's search hears; B clicks the link and enters the game it shows, A's.
    toLanMenu(*d);
    nameOnLanMenu(*d);
    ASSERT_TRUE(d->clickButtonUntilState(kLanCreateButton, st(MenuState::CreateGame)));
    toLanMenu(*b);
    searchAt(*b, "127.0.0.1", true);
    const std::string offered = linkShowing(*b, nameA, 30);
    ASSERT_FALSE(offered.empty()) << "B's link never offered A's game (waited 30 s)";
    ASSERT_TRUE(d->clickButtonUntilState(kLaunchButton, st(MenuState::Hosting), 30)) << d->gameOutput();
    ASSERT_GT(hostPort(*d, 30), 0) << "D's host port never traced";
    ASSERT_GE(b->waitFor([](const TraceLine& l) { return l.kind == "sessions_found" && l.text == "2"; }, 30), 0)
        << "B's search never heard both games (waited 30 s)";
    b->pause(300);
    shot(*b, "lan-b-two-games-one-link");
    const size_t bJoinMark = b->mark();
    joinShownSession(*b);
    // The caption follows the answers (its players and time), never another game.
    EXPECT_LT(b->log().find([&](const TraceLine& l) {
        return l.kind == "session_link" && l.text.rfind(nameA + " (", 0) != 0;
    }, bJoinMark), 0) << "the link moved to another game while B clicked it";
    const long joinedHost = b->waitFor([](const TraceLine& l) {
        return l.kind == "player_joined" && l.text.find(" remote ") != std::string::npos;
    }, 30, bJoinMark);
    ASSERT_GE(joinedHost, 0) << "B met nobody in the game it joined";
    const std::string met = b->log().lines()[size_t(joinedHost)].text;
    ASSERT_EQ(met.substr(met.find(" remote ") + 8), nameA) << "the link showed \"" << offered << "\", B met " << met;
    d->stop();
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

    // Team-mates are spared in this damage mode: B changes side with F6, which counts as a death, and comes
    // back with a click once the wait after a death is over, at the other side's spawn point.
    {
        const size_t from = b->mark();
        b->key(XK_F6);
        ASSERT_GE(b->waitFor([&](const TraceLine& l) {
            auto s = parsePlayer(l);
            return s && s->local && s->dead;
        }, 10, from), 0) << "B's change of side did not count as a death (waited 10 s)";
        const size_t dead = b->mark();
        long back = -1;
        for (int click = 0; click < 60 && back < 0; ++click) {
            b->mouseButton(1, true);
            b->pause(100);
            b->mouseButton(1, false);
            back = b->waitFor([&](const TraceLine& l) {
                auto s = parsePlayer(l);
                return s && s->local && !s->dead;
            }, 0.5, dead);
        }
        ASSERT_GE(back, 0) << "B never came back after changing side";
        ASSERT_TRUE(b->waitUntil([&] {
            auto seenByA = lastSeen(*a, idB);
            return seenByA && !seenByA->dead && seenByA->x > 0;
        }, 20)) << "A never saw B back on the other side (waited 20 s)";
        b->pause(300);
        shot(*b, "lan-b-other-side");
    }

    // A turns to B and shoots: B is on the other side now, so the hit counts and B's health drops on B's
    // own machine. B stands where its own machine last placed it; a few aims around its middle, as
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
