// A window that joins a running capture-the-flag game, its frames running the join as the game's frame does
// (what the session handed over, the round step, the join screens' map check and map load): once it is in the
// game it holds the host's flag carriers and team scores, at its first join of the run as at a later one. The
// map load needs a GL context, so a display; runs under ThreadSanitizer too (label threads).
#include "engine_session_fixture.h"

#include "combat/aflag.h"
#include "support/ui/recording_renderer.h"
#include "tests/support/in_data_folder.h"
#include "ui/menu/menu_machine.h"
#include "ui/menu/menu_screen.h"
#include "world/world.h"

#include <SFML/Graphics/RenderWindow.hpp>
#include <gtest/gtest.h>


using namespace enginetest;

namespace {

// The world's GPU objects go while the context is alive.
struct WorldGoesFirst {
    ~WorldGoesFirst()
    {
        world::unloadMap();
        world::releaseGpu();
    }
};

// The host's game as its flag state tells it.
struct HostState {
    uint32_t carrier0 = 0, carrier1 = 0; // of GIGN's flag and of TERRO's
    int32_t scoreGign = 0, scoreTerro = 0;
};

void setHostState(Engine& host, const HostState& s)
{
    host.flags[kFlagGign]->carrier = s.carrier0;
    host.flags[kFlagTerro]->carrier = s.carrier1;
    host.scoreGign = s.scoreGign;
    host.scoreTerro = s.scoreTerro;
}

HostState stateOn(Engine& e) { return {e.flagCarrier(0), e.flagCarrier(1), e.scoreGign, e.scoreTerro}; }

// The joiner's frames, each as the game's frame runs them in the menu, at a LAN's pace: what a frame sent
// reaches the host's frame, and what the host sent back reaches the joiner, before the joiner's next frame
// starts. Kill counts carry the marks (records of one sender arrive in the order it sent them): the joiner's
// tells that the host has taken everything the joiner sent before it, the host's that the joiner has
// everything the host sent before it.
struct PacedFrames {
    Node &joiner, &host;
    int32_t mark = 0;

    // One frame: the session's events, the round step, the menu.
    void run()
    {
        joiner.frameStart();
        joiner.e->frameRoundStart();
        MenuFrame f;
        f.dt = 0.016f;
        f.width = f.height = 1000;
        runMenuFrame(*joiner.e, f);
    }

    // Waits until `at` lists `from` with the mark's kill count.
    ::testing::AssertionResult markReached(Node& at, Node& from, const char* what)
    {
        const auto id = uint32_t(from.e->localPlayerId);
        auto marked = testsupport::waitUntil([&] {
            at.frameStart();
            const Aplayer* p = at.listedPlayer(id);
            return p && p->kills == mark;
        });
        if (!marked)
            marked << " (" << what << " mark " << mark << " never arrived)";
        return marked;
    }

    ::testing::AssertionResult frame()
    {
        if (auto marked = markReached(joiner, host, "the host's"); !marked)
            return marked;
        run();
        ++mark;
        joiner.e->sendKillCount(mark);
        if (auto marked = markReached(host, joiner, "the joiner's"); !marked)
            return marked;
        host.e->sendKillCount(mark);
        return ::testing::AssertionSuccess();
    }
};

} // namespace

TEST(LateJoiner, HoldsTheHostsCarriersAndScoresOnceItsMapIsLoaded)
{
    InDataFolder folder;
    sf::RenderWindow window(sf::VideoMode(64, 64), "late joiner", sf::Style::None);
    ASSERT_TRUE(window.setActive(true));
    WorldGoesFirst world;
    RecordingRenderer renderer; // the menu's screens draw nothing
    GameClock clock;            // every ask of the joiner at one time: the host answers an asker once a second

    Node host("hote"), b("bob"), eve("eve");
    for (Node* n : {&host, &b, &eve})
        n->e->realPlayers = n->e->realRules = true;
    createMenuWidgets(*eve.e);
    eve.e->menuMode = true;
    host.e->ctfMode = true;
    ASSERT_TRUE(hostGame(host, "duel", 4));
    ASSERT_TRUE(searchAndJoin(b, host));
    const auto hId = uint32_t(host.e->localPlayerId);
    ASSERT_TRUE(waitUntil([&] { return b.e->playerCount == 2 && host.e->playerCount == 2; }));
    const auto bId = uint32_t(b.e->localPlayerId);

    // Eve's first join of the run, while Bob carries GIGN's flag after a capture of his side; then, having left,
    // she joins again while the host carries TERRO's flag.
    const struct {
        const char* join;
        HostState hosts;
    } joins[] = {{"first join", {bId, 0, 0, 2}}, {"join again", {0, hId, 1, 2}}};
    bool joinedBefore = false;
    for (const auto& j : joins) {
        SCOPED_TRACE(j.join);
        if (joinedBefore) {
            eve.e->kicked = 1; // the waiting room's way out, as its leave button
            PacedFrames{eve, host}.run();
            ASSERT_FALSE(isInGameState(eve.state()));
            ASSERT_TRUE(waitUntil([&] { return host.e->playerCount == 2; }, afterLeaveMs()));
            ASSERT_GE(initializeMenuPeer(*eve.e), 0); // as the LAN menu's join does
        }
        setHostState(*host.e, j.hosts);
        ASSERT_TRUE(searchAndJoin(eve, host));
        ASSERT_TRUE(eve.e->ctfMode);
        ASSERT_TRUE(waitUntil([&] { return eve.e->playerCount == 3; }));

        PacedFrames frames{eve, host};
        // A handful of frames take it through the map check and load; a hundred mean the join screens are stuck.
        for (int i = 0; eve.state() != MenuState::Joined; ++i) {
            ASSERT_LT(i, 100) << "still in state " << int(eve.state());
            ASSERT_TRUE(frames.frame());
        }
        EXPECT_TRUE(world::mapLoaded());
        // A few frames of play: the first round in the game begins and the host's answers are taken.
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(frames.frame());
        const HostState held = stateOn(*eve.e);
        EXPECT_EQ(held.carrier0, j.hosts.carrier0);
        EXPECT_EQ(held.carrier1, j.hosts.carrier1);
        EXPECT_EQ(held.scoreGign, j.hosts.scoreGign);
        EXPECT_EQ(held.scoreTerro, j.hosts.scoreTerro);
        joinedBefore = true;
    }
}
