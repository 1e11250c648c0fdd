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


namespace {

constexpr int st(MenuState s) { return int(s); }

// How long one window may take to see what another does: a record between two games on a busy machine, where
// a frame can take seconds. Only a fault takes this long.
constexpr double kSeenSeconds = road::kInputSeconds;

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
        ASSERT_TRUE(p.clickButtonForState(kLanButton, st(MenuState::LanMenu))) << p.name() << ": " << p.error();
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
        ASSERT_TRUE(p.clickButtonForState(kLanJoinButton, st(MenuState::SessionSearch))) << p.name() << ": " << p.error();
    }

    // From the search: joins the session its link shows and enters the game.
    static void joinShownSession(GamePlayer& p)
    {
        ASSERT_TRUE(p.clickButtonForState(kSessionLink, st(MenuState::JoinConnecting))) << p.name() << ": " << p.error();
        ASSERT_GE(p.waitForState(st(MenuState::Joined), road::kScreenSeconds), 0) << p.name() << p.gameOutput();
        ASSERT_TRUE(p.clickButtonIntoGame(kJoinEnterButton)) << p.name() << " never entered the game: " << p.error();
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

    // The pauses before some screenshots give a frame the time to draw what the trace already said; they judge
    // nothing, as the picture is kept for a reader, not compared.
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

// Turns the local view with pointer moves, each one seen in the trace.
::testing::AssertionResult turnsTo(GamePlayer& p, unsigned id, float pitch, float yaw)
{
    std::string why;
    if (road::turnTo(p, id, pitch, yaw, why))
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
    ASSERT_TRUE(a->clickButtonForState(kLanCreateButton, st(MenuState::CreateGame))) << a->error();
    road::PixelRect r;
    EXPECT_TRUE(a->waitUntil([&] { return a->log().widgetPlace("button", kFriendlyFireButton, r); }, road::kInputSeconds))
        << "the form no longer starts sparing team-mates";
    ASSERT_TRUE(a->clickButtonForState(kLaunchButton, st(MenuState::Hosting))) << a->error() << a->gameOutput();
    const int portA = hostPort(*a, kSeenSeconds);
    auto d = startPlayer("D", 0);  // a third window on the machine, which will host a game of its own
    ASSERT_GT(portA, 0) << "A's host port never traced";
    ASSERT_TRUE(a->clickButtonIntoGame(kHostEnterButton)) << "A never entered the game: " << a->error();
    const unsigned idA = localId(*a, kSeenSeconds);
    ASSERT_NE(idA, 0u) << "A's own player never traced in the map";
    EXPECT_TRUE(entersLookingAlongTheArena(*a, idA, kSeenSeconds));
    // Level it, facing along the arena.
    ASSERT_TRUE(turnsTo(*a, idA, 0, 0));

    // B types the address alone: the link offers A's game. D, on the same machine, then hosts a game there
    // too, which B's search hears; B clicks the link and enters the game it shows, A's.
    toLanMenu(*d);
    nameOnLanMenu(*d);
    ASSERT_TRUE(d->clickButtonForState(kLanCreateButton, st(MenuState::CreateGame))) << d->error();
    toLanMenu(*b);
    searchAt(*b, "127.0.0.1", true);
    const std::string offered = linkShowing(*b, nameA, kSeenSeconds);
    ASSERT_FALSE(offered.empty()) << "B's link never offered A's game (waited " << kSeenSeconds << " s)";
    ASSERT_TRUE(d->clickButtonForState(kLaunchButton, st(MenuState::Hosting))) << d->error() << d->gameOutput();
    ASSERT_GT(hostPort(*d, kSeenSeconds), 0) << "D's host port never traced";
    ASSERT_GE(b->waitFor([](const TraceLine& l) { return l.kind == "sessions_found" && l.text == "2"; }, kSeenSeconds), 0)
        << "B's search never heard both games (waited " << kSeenSeconds << " s)";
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
    }, kSeenSeconds, bJoinMark);
    ASSERT_GE(joinedHost, 0) << "B met nobody in the game it joined";
    const std::string met = b->log().lines()[size_t(joinedHost)].text;
    ASSERT_EQ(met.substr(met.find(" remote ") + 8), nameA) << "the link showed \"" << offered << "\", B met " << met;
    d->stop();
    const unsigned idB = localId(*b, kSeenSeconds);
    ASSERT_NE(idB, 0u) << "B's own player never traced in the map";
    EXPECT_TRUE(entersLookingAlongTheArena(*b, idB, kSeenSeconds));
    ASSERT_TRUE(turnsTo(*b, idB, 0, 0));
    ASSERT_TRUE(remoteInMap(*a, kSeenSeconds)) << "A never saw B in the map (waited " << kSeenSeconds << " s)";
    ASSERT_TRUE(remoteInMap(*b, kSeenSeconds)) << "B never saw A in the map (waited " << kSeenSeconds << " s)";

    // Each sees the other move: B walks ahead into A's view, A steps back; both stay on the arena's axis.
    const Seen bBefore = *lastSeen(*a, idB);
    ASSERT_TRUE(walk(*b, idB, XK_z, 150, kSeenSeconds))
        << "B did not move 150 units (key held up to " << kSeenSeconds << " s)";
    EXPECT_TRUE(seesMove(*a, idB, bBefore, 100, kSeenSeconds)) << "A did not see B move (waited " << kSeenSeconds << " s)";
    const Seen aBefore = *lastSeen(*b, idA);
    const Seen aStart = *lastSeen(*a, idA);
    ASSERT_TRUE(walk(*a, idA, XK_s, 40, kSeenSeconds)) << "A did not move 40 units (key held up to " << kSeenSeconds << " s)";
    // A place traced 40 units back or more: on the straight line A walked, which is all the aim below needs.
    const Seen aBack = *lastSeen(*a, idA);
    EXPECT_TRUE(seesMove(*b, idA, aBefore, 25, kSeenSeconds)) << "B did not see A move (waited " << kSeenSeconds << " s)";
    a->pause(700);
    shot(*a, "lan-a-sees-b");
    shot(*b, "lan-b-in-game");

    // Team-mates are spared in this damage mode: B changes side with F6, which counts as a death, and comes
    // back with the fire button once the wait after a death is over, at the other side's spawn point.
    {
        const size_t beforeF6 = a->mark();
        ASSERT_TRUE(b->keyFor(XK_F6, [&](const TraceLine& l) {
            auto s = parsePlayer(l);
            return s && s->local && s->dead;
        }, kSeenSeconds)) << "B's change of side did not count as a death (waited " << kSeenSeconds << " s)";
        // The game reads the button held, not pressed, once the wait is over: held from now on, it brings B back
        // at the first frame it can, with no click to time. The pistol B carries fires on a press only, so the
        // button still held when B is back shoots nothing.
        const size_t dead = b->mark();
        constexpr double kBackSeconds = 5 + kSeenSeconds; // the game's five seconds after a death, then a frame
        b->mouseButton(1, true);
        const long back = b->waitFor([&](const TraceLine& l) {
            auto s = parsePlayer(l);
            return s && s->local && !s->dead;
        }, kBackSeconds, dead);
        b->mouseButton(1, false);
        ASSERT_GE(back, 0) << "B never came back after changing side (the button held " << kBackSeconds << " s)";
        // A hears of the death in its own time: B stood on the x > 0 side before it too, so only a place A
        // traces after B's death there is B back on the other side.
        const auto bOnA = [&](bool dead) {
            return [&, dead](const TraceLine& l) {
                auto s = parsePlayer(l);
                return s && s->id == idB && s->dead == dead && (dead || s->x > 0);
            };
        };
        const long deadOnA = a->waitFor(bOnA(true), kSeenSeconds, beforeF6);
        ASSERT_GE(deadOnA, 0) << "A never saw B's change of side as a death (waited " << kSeenSeconds << " s)";
        ASSERT_GE(a->waitFor(bOnA(false), kSeenSeconds, size_t(deadOnA)), 0)
            << "A never saw B back on the other side (waited " << kSeenSeconds << " s)";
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
        const auto hurtOnB = [&](const TraceLine& l) {
            auto s = parsePlayer(l);
            return s && s->local && s->health < 100;
        };
        // Each press's outcome is read from A's trace: a miss aims again, a press that fired nothing (the weapon
        // busy) presses again, and a hit must show on B's machine.
        std::optional<road::Shot> hit;
        int shots = 0, presses = 0;
        std::string why;
        for (const auto& [dPitch, dYaw] : {std::pair{0.f, 0.f}, {5.f, 0.f}, {0.f, -3.f}, {0.f, 3.f}, {10.f, 0.f},
                                          {5.f, -3.f}, {5.f, 3.f}}) {
            ASSERT_TRUE(turnsTo(*a, idA, dPitch, yaw + dYaw)) << "A could not aim";
            if (shots == 0)
                shot(*a, "lan-a-aims-at-b");
            // A press a frame answers with "none" costs a frame or two: only a weapon that never fires again
            // comes to this many.
            std::optional<road::Shot> fired;
            for (int idle = 0; !fired && idle < 1000; ++idle, ++presses) {
                auto pressed = road::fireOnce(*a, why);
                ASSERT_TRUE(pressed) << why;
                if (pressed->fired)
                    fired = pressed;
            }
            ASSERT_TRUE(fired) << presses << " presses of A fired nothing";
            ++shots;
            if (fired->hits(idB)) {
                hit = fired;
                break;
            }
        }
        ASSERT_TRUE(hit) << "none of A's " << shots << " shots hit B on A's machine";
        const long hurt = b->waitFor(hurtOnB, kSeenSeconds, from);
        shot(*a, "lan-a-fired");
        ASSERT_GE(hurt, 0) << "A's shot " << shots << " hit B (" << hit->text << ") but B's health never dropped on B's machine (waited "
                           << kSeenSeconds << " s)";
        std::printf("B's health after %d shot(s) of A: %d\n", shots, parsePlayer(b->log().lines()[size_t(hurt)])->health);
        b->pause(300);
        shot(*b, "lan-b-hit");
    }

    // A leaves its game from the menu: B takes over as host and says so.
    const auto migrationStart = std::chrono::steady_clock::now();
    const size_t bMark = b->mark();
    a->key(XK_Escape);
    ASSERT_TRUE(a->clickButtonForState(kHostLeaveButton, st(MenuState::LanMenu))) << a->error() << a->gameOutput();
    ASSERT_GE(b->waitForPanel("Tu es devenu le serveur", kSeenSeconds, bMark), 0)
        << "B never became the host (waited " << kSeenSeconds << " s)";
    EXPECT_GE(b->waitForState(st(MenuState::Hosting), kSeenSeconds, bMark), 0)
        << "B's menu never came to hosting (waited " << kSeenSeconds << " s)";
    EXPECT_GE(b->waitFor([&](const TraceLine& l) { return l.kind == "player_left" && l.text == std::to_string(idA); },
                         kSeenSeconds, bMark), 0) << "B never saw A leave (waited " << kSeenSeconds << " s)";
    b->pause(300);
    shot(*b, "lan-b-becomes-host");
    a->stop();
    const int portB = hostPort(*b, kSeenSeconds, bMark);
    ASSERT_GT(portB, 0) << "B's host port never traced (waited " << kSeenSeconds << " s)";

    // C joins B at B's address and sees B.
    auto c = startPlayer("C", 0);
    toLanMenu(*c);
    joinByAddress(*c, portB);
    const unsigned idC = localId(*c, kSeenSeconds);
    ASSERT_NE(idC, 0u) << "C's own player never traced in the map";
    EXPECT_TRUE(entersLookingAlongTheArena(*c, idC, kSeenSeconds));
    EXPECT_TRUE(turnsTo(*c, idC, 0, 0));
    auto bSeenByC = remoteInMap(*c, kSeenSeconds);
    ASSERT_TRUE(bSeenByC) << "C never saw B in the map (waited " << kSeenSeconds << " s)";
    EXPECT_EQ(bSeenByC->id, idB);
    const double migrationRejoin = road::secondsSince(migrationStart);
    c->pause(700);
    shot(*c, "lan-c-sees-b");

    std::printf("lan_road_s %.1f\nmigration_rejoin_s %.1f\n", road::secondsSince(roadStart), migrationRejoin);
}

} // namespace
