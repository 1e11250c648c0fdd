// Engines joined through the session layer on 127.0.0.1 with the game's own join and leave handlers: each
// peer holds every player (its own one local), A walks and sends its state, B sees A's position and animation
// sequences; a player who leaves is gone from the other peer. Three Engines play a capture-the-flag round to a
// capture with the game's own flag rules, and go on after their host leaves; a peer's flag events count only
// where its states put it, and its asks of the flag state are answered once a second, in every mode: a joiner
// of a team game learns the scores so. A claim from a peer silent too long counts nowhere, nor a take of a
// flag somebody carries, nor a take or another's capture while a round that a capture began warms up. A
// sniper game joins as neither team nor flags. Runs under ThreadSanitizer too
// (label threads).
#include "engine_session_fixture.h"

#include "combat/aflag.h"
#include "combat/round_rules.h"
#include "world/current_map_for_tests.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <thread>

using namespace enginetest;

namespace {

// The local player of a peer.
Aplayer* localOf(Engine& e)
{
    for (auto& p : e.players->items)
        if (p->isLocal)
            return p.get();
    return nullptr;
}

std::vector<std::string> namesOf(Engine& e)
{
    std::vector<std::string> out;
    for (auto& p : e.players->items)
        out.push_back(p->name);
    return out;
}

// Every player of a peer's list alive on its team (teams by session id).
void setTeams(Node& n, const std::map<uint32_t, int>& teams)
{
    for (auto& p : n.e->players->items) {
        p->team = teams.at(p->id);
        p->dead = p->spectator = false;
    }
}

void placeLocal(Node& n, const Vec3f& at)
{
    localOf(*n.e)->position = at;
}

// Puts a peer's own player at `at` and sends its state until every other peer of `all` holds it there: the
// others judge its flag events by where its newest state puts it. The player is put back at each send: its own
// frame may move it meanwhile (a round its own earlier flag event restarted respawns it).
bool placeAndTell(Node& n, const Vec3f& at, const std::vector<Node*>& all)
{
    const auto id = uint32_t(n.e->localPlayerId);
    for (Node* o : all) {
        if (o == &n)
            continue;
        if (!waitUntil([&] {
                placeLocal(n, at);
                n.e->sendPlayerState();
                const Aplayer* p = o->listedPlayer(id);
                return p && !p->snapshots.empty() && p->snapshots.back().position == at;
            }))
            return false;
    }
    return true;
}

// Sends a peer's own state from `at` (again when it has not arrived for a while: states travel unguaranteed)
// and waits until `o` holds the copy sent last, known by its tick. No copy is then on its way to refresh the
// state's age later: an earlier one, however late, is older than the one `o` holds and is dropped.
bool tellOnce(Node& n, const Vec3f& at, Node& o)
{
    const auto id = uint32_t(n.e->localPlayerId);
    auto sentAt = std::chrono::steady_clock::now() - std::chrono::hours(1);
    std::optional<uint32_t> lastTick; // the clock before the last send: the tick that copy carries is no smaller
    return bool(waitUntil([&] {
        const Aplayer* p = o.listedPlayer(id);
        if (lastTick && p && !p->snapshots.empty() && p->snapshots.back().position == at &&
            int32_t(p->snapshots.back().tick - *lastTick) >= 0)
            return true;
        if (std::chrono::steady_clock::now() - sentAt > std::chrono::milliseconds(500)) {
            placeLocal(n, at);
            lastTick = platform::clockMs();
            n.e->sendPlayerState();
            sentAt = std::chrono::steady_clock::now();
        }
        return false;
    }));
}

// Runs the peer's frame starts until cond holds.
::testing::AssertionResult frameUntil(Node& n, const std::function<bool()>& cond, int ms = testsupport::kGenerousWaitMs)
{
    return waitUntil([&] {
        n.frameStart();
        return cond();
    }, ms);
}

// The two flags and their bases far apart on the map for one test, put back when it ends however it ends,
// so a failed assertion does not leave them to the tests after it.
struct FlagStandsApart {
    WorldMap& map = world::testing::currentMap();
    FlagStandsApart()
    {
        map.flagPosGign = Vec3f(1000, 0, 0);
        map.flagPosTerro = Vec3f(-1000, 0, 0);
        map.capturePosGign = Vec3f(1000, 500, 0);
        map.capturePosTerro = Vec3f(-1000, 500, 0);
    }
    ~FlagStandsApart() { map.flagPosGign = map.flagPosTerro = map.capturePosGign = map.capturePosTerro = Vec3f(); }
};

// The host ("hote", GIGN) and Bob (TERRO) in one game of de_test with the flag stands apart.
struct HostAndBob {
    FlagStandsApart stands;
    WorldMap& worldMap = stands.map;
    Node host{"hote"}, b{"bob"};
    const std::vector<Node*> all{&host, &b};
    uint32_t hId = 0, bId = 0;

    // Hosts (capture the flag with `ctf`), joins and sets the teams on both machines; with `running`, the
    // flags stand at home and a round runs on both.
    ::testing::AssertionResult start(bool ctf, bool running)
    {
        host.e->realPlayers = host.e->realRules = b.e->realPlayers = b.e->realRules = true;
        host.e->ctfMode = ctf;
        if (!hostGame(host, "de_test", 4) || !searchAndJoin(b, host))
            return ::testing::AssertionFailure() << "no game joined";
        if (auto joined = waitUntil([&] { return host.e->playerCount == 2 && b.e->playerCount == 2; }); !joined)
            return joined;
        hId = uint32_t(host.e->localPlayerId);
        bId = uint32_t(b.e->localPlayerId);
        for (Node* n : all) {
            n->frameStart();
            setTeams(*n, {{hId, 0}, {bId, 1}});
            if (running) {
                n->e->placeFlags();
                n->e->roundState = kRoundRunning;
            }
        }
        return ::testing::AssertionSuccess();
    }
};

} // namespace

TEST(PlayersOnEveryPeer, JoinMovesAndLeaveReachTheOtherPeer)
{
    Node host("hote"), joiner("invite");
    host.e->realPlayers = joiner.e->realPlayers = true;
    ASSERT_TRUE(hostGame(host, "de_test", 4));
    ASSERT_TRUE(searchAndJoin(joiner, host));
    ASSERT_TRUE(waitUntil([&] { return host.e->playerCount == 2 && joiner.e->playerCount == 2; }));

    // Both peers hold both players, each with its own as the local one; the panel announced the entry.
    EXPECT_EQ(host.playerIds(), joiner.playerIds());
    for (Node* n : {&host, &joiner}) {
        ASSERT_EQ(n->e->players->count(), 2u);
        Aplayer* me = localOf(*n->e);
        ASSERT_NE(me, nullptr);
        EXPECT_EQ(me->id, uint32_t(n->e->localPlayerId));
        EXPECT_EQ(n->e->players->at(size_t(n->e->localPlayer)), me);
        // The join respawned everybody: the local player is in the game, the other waits as a spectator
        // until its first state arrives.
        for (auto& p : n->e->players->items) {
            EXPECT_TRUE(p->present);
            EXPECT_FALSE(p->dead);
            EXPECT_EQ(p->spectator, p.get() != me);
        }
    }
    EXPECT_TRUE(host.panelHas(namesOf(*host.e)[1] + " entre dans le jeu"));
    EXPECT_FALSE(host.e->localPlayerIsSpectator());

    // A (the host) comes alive as the respawn makes it, walks 20 frames along +x, and poses.
    Engine& a = *host.e;
    const uint32_t aId = uint32_t(a.localPlayerId);
    {
        Aplayer* me = localOf(a);
        me->dead = false;
        me->spectator = false;
        me->position = Vec3f(100, 200, 40);
        a.moveCamera.setPosition(me->position);
    }
    a.state = MenuState::Hosting;
    uint32_t now = 5000;
    for (int i = 0; i < 20; ++i) {
        a.moveVector = Vec3f(5, 0, 0);
        now += 20;
        a.moveOnFoot(0.02f, now);
    }
    Vec3f aAt;
    {
        Aplayer* me = localOf(a);
        aAt = me->position;
        me->skinModel.layerSequence[0] = 4;
        me->skinModel.layerSequence[1] = 9;
    }
    EXPECT_NEAR(aAt.x, 200, 0.5f); // no map: nothing stops the walk
    EXPECT_LT(aAt.z, 40);          // and it falls
    EXPECT_FALSE(a.localPlayerIsSpectator());
    EXPECT_EQ(a.localPlayerPosition(), aAt);
    a.sendPlayerState();

    // B sees A's state: its position and both sequences, from A's id.
    Engine& b = *joiner.e;
    ASSERT_TRUE(waitUntil([&] {
        for (auto& p : b.players->items)
            if (p->id == aId && !p->snapshots.empty())
                return true;
        return false;
    }));
    {
        for (auto& p : b.players->items) {
            if (p->id != aId)
                continue;
            EXPECT_FALSE(p->isLocal);
            EXPECT_FALSE(p->spectator);
            const PlayerSnapshot& s = p->snapshots.back();
            EXPECT_EQ(s.position, aAt);
            EXPECT_EQ(s.lowerSequence, 4);
            EXPECT_EQ(s.upperSequence, 9);
            EXPECT_FALSE(s.dead);
        }
    }

    // B leaves: A's list keeps only A, and its panel says who left.
    std::string bName;
    {
        bName = localOf(b)->name;
    }
    joiner.peer->close();
    ASSERT_TRUE(waitUntil([&] { return a.playerCount == 1; }, afterLeaveMs()));
    host.frameStart();
    {
        ASSERT_EQ(a.players->count(), 1u);
        EXPECT_EQ(a.players->at(0)->id, aId);
        EXPECT_EQ(a.localPlayer, 0);
    }
    EXPECT_TRUE(host.panelHas(bName + " quitte le jeu"));
}

TEST(PlayersOnEveryPeer, ACaptureTheFlagRoundAgreesOnEveryPeerAndGoesOnAfterTheHostLeaves)
{
    // The game's clock stands: a peer judges a flag event by the age of the sender's state, which a loaded
    // machine would otherwise stretch past the event's reach between the two.
    GameClock clock;
    FlagStandsApart stands;
    WorldMap& worldMap = stands.map;
    auto host = std::make_unique<Node>("hote");
    Node a("alice"), b("bob");
    for (Node* n : {host.get(), &a, &b})
        n->e->realPlayers = n->e->realRules = true;
    host->e->ctfMode = true;
    ASSERT_TRUE(hostGame(*host, "de_test", 4));
    ASSERT_TRUE(searchAndJoin(a, *host));
    ASSERT_TRUE(searchAndJoin(b, *host));
    ASSERT_TRUE(waitUntil([&] { return host->e->playerCount == 3 && a.e->playerCount == 3 && b.e->playerCount == 3; }));
    const uint32_t hId = uint32_t(host->e->localPlayerId), aId = uint32_t(a.e->localPlayerId),
                   bId = uint32_t(b.e->localPlayerId);
    // The host and Alice play team 0 (GIGN), Bob team 1 (TERRO); the joiners took the mode from the host's rules.
    const std::map<uint32_t, int> teams{{hId, 0}, {aId, 0}, {bId, 1}};
    std::vector<Node*> all{host.get(), &a, &b};
    for (Node* n : all) {
        n->frameStart();
        EXPECT_TRUE(n->e->ctfMode);
        setTeams(*n, teams);
        n->e->placeFlags();
        n->e->roundState = kRoundRunning;
    }
    a.e->setState(MenuState::Joined);
    b.e->setState(MenuState::Joined);

    // Bob carries nothing: the other peers refuse his capture. (His own machine takes its own captures, which
    // its frame sends only after its own check; this one skipped it.)
    b.e->sendFlagEvent(kFlagCaptured);
    for (Node* n : all)
        ASSERT_TRUE(frameUntil(*n, [&] { return n->e->callsOf("record7").size() == 1; }));
    EXPECT_EQ(host->e->scoreTerro, 0);
    EXPECT_EQ(a.e->scoreTerro, 0);
    b.e->scoreTerro = 0;
    b.e->roundState = kRoundRunning;

    // Alice takes TERRO's flag at its stand: every peer sees her carry it and says so.
    ASSERT_TRUE(placeAndTell(a, worldMap.flagPosTerro + Vec3f(10, 0, 0), all));
    a.e->updateFlags();
    for (Node* n : all) {
        EXPECT_TRUE(frameUntil(*n, [&] { return n->e->flagCarrier(1) == aId; }));
        // Her own machine sets the carrier as she takes it, and says so when her own event comes back to it.
        EXPECT_TRUE(frameUntil(*n, [&] { return n->panelHas("a capture le flag des TERRO"); }));
    }
    // She carries it away from its stand, 60 units over her head.
    placeLocal(a, Vec3f(0, 250, 0));
    a.e->updateFlags();
    EXPECT_EQ(a.e->flags[kFlagTerro]->position, Vec3f(0, 250, 60));

    // At her own base she scores: one player on the other side, on every peer, and the round restarts.
    ASSERT_TRUE(placeAndTell(a, worldMap.capturePosGign + Vec3f(0, -20, 0), all));
    a.e->updateFlags();
    for (Node* n : all) {
        EXPECT_TRUE(frameUntil(*n, [&] { return n->e->scoreGign == 1; })) << n->e->localPlayerId;
        EXPECT_EQ(n->e->scoreTerro, 0);
        EXPECT_EQ(n->e->roundState, kRoundDue);
        EXPECT_EQ(n->e->flagCarrier(1), 0u);
        EXPECT_EQ(n->e->flags[kFlagTerro]->position, worldMap.flagPosTerro);
        EXPECT_TRUE(n->panelHas("MARQUE pour les GIGN"));
        EXPECT_TRUE(n->panelHas("NOUVELLE PARTIE"));
    }

    // The new round: each client asks the host for the flag state and takes its answer, over a score of its
    // own that went astray.
    b.e->scoreTerro = 5;
    for (Node* n : all)
        n->e->frameRoundStart();
    EXPECT_EQ(b.e->roundState, kRoundWarmUp);
    EXPECT_TRUE(frameUntil(*host, [&] { return host->e->callsOf("record7").size() == 5; })); // two asks more
    // The host answered each ask as its frame applied it; the clients take the answers at their frames.
    for (Node* n : {&a, &b})
        EXPECT_TRUE(frameUntil(*n, [&] {
            host->frameStart();
            return n->e->callsOf("record8").size() >= 2;
        }));
    // The newest answer's state stands.
    EXPECT_TRUE(frameUntil(b, [&] { return b.e->scoreTerro == 0 && b.e->scoreGign == 1; }));
    EXPECT_EQ(b.e->callsOf("record8")[0].sender, hId);

    // The host takes TERRO's flag and leaves with it: Alice hosts, and the flag goes home on both peers.
    for (Node* n : all)
        n->e->roundState = kRoundRunning;
    ASSERT_TRUE(placeAndTell(*host, worldMap.flagPosTerro, all));
    host->e->updateFlags();
    for (Node* n : {&a, &b})
        ASSERT_TRUE(frameUntil(*n, [&] { return n->e->flagCarrier(1) == hId; }));
    host.reset();
    all = {&a, &b};
    ASSERT_TRUE(waitUntil([&] { return a.e->hosting == 1 && a.e->playerCount == 2 && b.e->playerCount == 2; },
                          afterLeaveMs()));
    for (Node* n : all) {
        EXPECT_TRUE(frameUntil(*n, [&] { return n->e->flagCarrier(1) == 0; }));
        EXPECT_TRUE(n->panelHas("-->Le Flag des TERRO est replace"));
    }

    // The new host answers Bob's ask with the game's scores.
    b.e->scoreGign = 0;
    b.e->sendFlagEvent(kFlagAskState);
    ASSERT_TRUE(frameUntil(a, [&] { return a.e->callsOf("record7").size() == 7; }));
    ASSERT_TRUE(frameUntil(b, [&] {
        a.frameStart();
        return b.e->callsOf("record8").size() >= 3;
    }));
    EXPECT_EQ(b.e->callsOf("record8").back().sender, aId);
    EXPECT_TRUE(frameUntil(b, [&] { return b.e->scoreGign == 1; }));

    // And the round goes on under her: Bob takes GIGN's flag and scores at TERRO's base, on both peers.
    ASSERT_TRUE(placeAndTell(b, worldMap.flagPosGign, all));
    b.e->updateFlags();
    ASSERT_TRUE(frameUntil(a, [&] { return a.e->flagCarrier(0) == bId; }));
    ASSERT_TRUE(placeAndTell(b, worldMap.capturePosTerro, all));
    b.e->updateFlags();
    for (Node* n : all) {
        EXPECT_TRUE(frameUntil(*n, [&] { return n->e->scoreTerro == 1; }));
        EXPECT_EQ(n->e->scoreGign, 1);
        EXPECT_TRUE(n->panelHas("MARQUE pour les TERRO"));
    }
}

TEST(PlayersOnEveryPeer, FlagEventsCountWhereTheSendersStatesPutItAndAsksAreAnsweredSparingly)
{
    GameClock clock; // the asks' spacing is skipped, not waited, and no real time counts toward it
    HostAndBob game;
    ASSERT_TRUE(game.start(false, false));
    WorldMap& worldMap = game.worldMap;
    Node &host = game.host, &b = game.b;
    const std::vector<Node*>& all = game.all;
    const uint32_t bId = game.bId;
    // The host answers each ask with a record to every member. Bob counts what reaches him up to a marker: a
    // flag state with a score of its own that the host sends once it has handled every ask (its records reach
    // him in order). The marker comes back to the host too, whose score is then put back.
    int32_t markerScore = 1000;
    auto answersAfterAsks = [&](int asks) -> size_t {
        const size_t seen = host.e->callsOf("record7").size(), before = b.e->callsOf("record8").size();
        for (int i = 0; i < asks; ++i)
            b.e->sendFlagEvent(kFlagAskState);
        EXPECT_TRUE(frameUntil(host, [&] { return host.e->callsOf("record7").size() == seen + size_t(asks); }));
        host.frameStart();
        const int32_t score = host.e->scoreTerro, marker = ++markerScore;
        host.e->scoreTerro = marker;
        host.e->sendFlagSync();
        host.e->scoreTerro = score;
        auto isMarker = [marker](const Call& c) {
            auto r = netmsg::decodeFlagSync(c.bytes.data(), c.bytes.size());
            return r && r->scoreTerro == marker;
        };
        EXPECT_TRUE(waitUntil([&] {
            auto got = b.e->callsOf("record8");
            return got.size() > before && isMarker(got.back());
        })) << "the host's marker never reached Bob";
        EXPECT_TRUE(frameUntil(host, [&] {
            auto own = host.e->callsOf("record8");
            return !own.empty() && isMarker(own.back());
        }));
        host.frameStart();
        host.e->scoreTerro = score;
        return b.e->callsOf("record8").size() - before - 1;
    };

    // Every mode answers (the answer carries the team scores), ten asks at once with one answer; once the
    // spacing has passed, he is answered again.
    EXPECT_EQ(answersAfterAsks(10), 1u);
    for (Node* n : all) {
        n->e->ctfMode = true;
        n->e->placeFlags();
        n->e->roundState = kRoundRunning;
    }
    EXPECT_EQ(answersAfterAsks(10), 0u);
    clock.skip(kFlagAskSpacingMs);
    EXPECT_EQ(answersAfterAsks(10), 1u);
    clock.skip(kFlagAskSpacingMs);
    EXPECT_EQ(answersAfterAsks(1), 1u);

    // Far from both flags, Bob's "taken" and "captured" change nothing on the host.
    ASSERT_TRUE(placeAndTell(b, Vec3f(0, 4000, 0), all));
    b.e->sendFlagEvent(kFlagTaken);
    b.e->sendFlagEvent(kFlagCaptured);
    ASSERT_TRUE(frameUntil(host, [&] { return host.e->callsOf("record7").size() == 33; }));
    EXPECT_EQ(host.e->flagCarrier(0), 0u);
    EXPECT_EQ(host.e->scoreTerro, 0);
    EXPECT_EQ(host.e->roundState, kRoundRunning);

    // At GIGN's stand his "taken" counts; far from his own base his "captured" does not, at it it scores.
    // (A busy machine may take longer than the reach allows between his state and his event: both are sent
    // again until the host takes them.)
    const Vec3f atGignStand = worldMap.flagPosGign + Vec3f(0, 20, 0);
    ASSERT_TRUE(placeAndTell(b, atGignStand, all));
    ASSERT_TRUE(frameUntil(host, [&] {
        placeLocal(b, atGignStand);
        b.e->sendPlayerState();
        b.e->sendFlagEvent(kFlagTaken);
        return host.e->flagCarrier(0) == bId;
    }));
    ASSERT_TRUE(placeAndTell(b, Vec3f(0, -4000, 0), all));
    const size_t seenBefore = host.e->callsOf("record7").size();
    b.e->sendFlagEvent(kFlagCaptured);
    ASSERT_TRUE(frameUntil(host, [&] { return host.e->callsOf("record7").size() > seenBefore; }));
    EXPECT_EQ(host.e->scoreTerro, 0);
    EXPECT_EQ(host.e->flagCarrier(0), bId);
    const Vec3f atTerroBase = worldMap.capturePosTerro + Vec3f(20, 0, 0);
    ASSERT_TRUE(placeAndTell(b, atTerroBase, all));
    EXPECT_TRUE(frameUntil(host, [&] {
        if (host.e->scoreTerro == 0) {
            placeLocal(b, atTerroBase);
            b.e->sendPlayerState();
            b.e->sendFlagEvent(kFlagCaptured);
        }
        return host.e->scoreTerro == 1;
    }));
    EXPECT_TRUE(host.panelHas("MARQUE pour les TERRO"));
}

TEST(PlayersOnEveryPeer, AJoinerOfATeamGameLearnsTheScoresAtItsFirstRound)
{
    Node host("hote"), b("bob");
    host.e->realPlayers = host.e->realRules = b.e->realPlayers = b.e->realRules = true;
    host.e->teamMode = true;
    ASSERT_TRUE(hostGame(host, "de_test", 4));
    host.e->scoreGign = 3; // rounds won before Bob came
    host.e->scoreTerro = 2;
    ASSERT_TRUE(searchAndJoin(b, host));
    ASSERT_TRUE(waitUntil([&] { return host.e->playerCount == 2 && b.e->playerCount == 2; }));
    ASSERT_TRUE(b.e->teamMode);
    // His first round starts, in the game (his map load made it due): he asks the host for the state, whose
    // answer brings the game's scores.
    b.e->setState(MenuState::Joined);
    b.e->roundState = kRoundDue;
    b.e->frameRoundStart();
    EXPECT_TRUE(frameUntil(b, [&] {
        host.frameStart();
        return b.e->scoreGign == 3 && b.e->scoreTerro == 2;
    })) << b.e->scoreGign << "-" << b.e->scoreTerro;
    EXPECT_EQ(b.e->callsOf("record8").at(0).sender, uint32_t(host.e->localPlayerId));
}

TEST(PlayersOnEveryPeer, AClaimNeedsAFreshStateAndATakeAFlagNobodyCarries)
{
    // A peer's silence is skipped, not waited; the clock also runs, so that each state tellOnce sends carries a
    // tick of its own (more real time only ever ages a state further).
    GameClock clock(GameClock::Running);
    HostAndBob game;
    ASSERT_TRUE(game.start(true, true));
    WorldMap& worldMap = game.worldMap;
    Node &host = game.host, &b = game.b;
    const uint32_t bId = game.bId;
    size_t sent = 0; // Bob's flag events, all of which the host's frame applies in turn
    auto bSays = [&](int32_t code, int times) {
        for (int i = 0; i < times; ++i)
            b.e->sendFlagEvent(code);
        sent += size_t(times);
        return frameUntil(host, [&] { return host.e->callsOf("record7").size() == sent; });
    };

    // 905 units from GIGN's flag, Bob falls silent for 1.5 s, then says he took it: so old a state tells
    // nothing of where he is now.
    ASSERT_TRUE(tellOnce(b, worldMap.flagPosGign + Vec3f(0, 905, 0), host));
    clock.skip(1500);
    ASSERT_TRUE(bSays(kFlagTaken, 1));
    EXPECT_EQ(host.e->flagCarrier(0), 0u);
    EXPECT_FALSE(host.panelHas("a capture le flag des GIGN"));

    // At the stand, his state fresh, his take counts (sent again while a busy machine lets the state age).
    const Vec3f atGignStand = worldMap.flagPosGign + Vec3f(0, 20, 0);
    ASSERT_TRUE(frameUntil(host, [&] {
        if (host.e->flagCarrier(0) != bId) {
            placeLocal(b, atGignStand);
            b.e->sendPlayerState();
            b.e->sendFlagEvent(kFlagTaken);
            ++sent;
        }
        return host.e->flagCarrier(0) == bId;
    }));
    ASSERT_TRUE(bSays(kFlagTaken, 0));
    EXPECT_TRUE(host.panelHas("a capture le flag des GIGN"));

    // Taking again the flag he carries changes nothing and says nothing, however often he says it.
    host.e->messagePanel->clear();
    ASSERT_TRUE(bSays(kFlagTaken, 50));
    EXPECT_EQ(host.e->flagCarrier(0), bId);
    EXPECT_EQ(host.panel(), std::vector<std::string>{});

    // Carrying it, 905 units from his own base, silent 1.5 s: his capture is refused too.
    ASSERT_TRUE(tellOnce(b, worldMap.capturePosTerro + Vec3f(0, 905, 0), host));
    clock.skip(1500);
    ASSERT_TRUE(bSays(kFlagCaptured, 1));
    EXPECT_EQ(host.e->scoreTerro, 0);
    EXPECT_EQ(host.e->roundState, kRoundRunning);
    EXPECT_EQ(host.e->flagCarrier(0), bId);
}

TEST(PlayersOnEveryPeer, ASniperGameJoinsAsNeitherTeamNorFlags)
{
    Node host("hote"), joiner("invite");
    host.e->sniperMode = true;
    joiner.e->ctfMode = joiner.e->teamMode = true; // left from an earlier game
    ASSERT_TRUE(hostGame(host, "de_test", 4));
    ASSERT_TRUE(searchAndJoin(joiner, host));
    EXPECT_TRUE(joiner.panelHas("Mode S.N.I.P.E.R "));
    EXPECT_FALSE(joiner.e->ctfMode);
    EXPECT_FALSE(joiner.e->teamMode);
    EXPECT_FALSE(joiner.e->sniperMode); // the flag is the host's own; a join does not set it
}

TEST(PlayersOnEveryPeer, NoFlagChangesHandsWhileARoundACaptureBeganWarmsUp)
{
    GameClock clock; // how long the warm-up has run is the test's to say
    HostAndBob game;
    ASSERT_TRUE(game.start(true, true));
    WorldMap& worldMap = game.worldMap;
    Node &host = game.host, &b = game.b;
    const std::vector<Node*>& all = game.all;
    const uint32_t bId = game.bId;
    for (Node* n : all)
        n->e->flags[kFlagGign]->carrier = bId; // Bob carries GIGN's flag
    size_t seen = 0; // Bob's flag events the host's frame applied
    auto bSays = [&](int32_t code) {
        b.e->sendFlagEvent(code);
        ++seen;
        return frameUntil(host, [&] { return host.e->callsOf("record7").size() == seen; });
    };

    // Bob brings it home: a new round on both machines, which begins with his capture.
    const Vec3f atTerroBase = worldMap.capturePosTerro + Vec3f(20, 0, 0);
    ASSERT_TRUE(placeAndTell(b, atTerroBase, all));
    b.e->updateFlags();
    ++seen;
    ASSERT_TRUE(frameUntil(host, [&] { return host.e->scoreTerro == 1; }));
    host.e->frameRoundStart();
    ASSERT_EQ(host.e->roundState, kRoundWarmUp);
    ASSERT_EQ(host.e->flagCarrier(0), 0u);
    host.e->messagePanel->clear();

    // 0.6 s into the host's warm-up Bob's states put him at GIGN's stand and he says he took the flag, then
    // scored: neither counts there.
    const Vec3f atGignStand = worldMap.flagPosGign + Vec3f(0, 20, 0);
    clock.skip(600);
    ASSERT_TRUE(placeAndTell(b, atGignStand, all));
    ASSERT_TRUE(bSays(kFlagTaken));
    EXPECT_EQ(host.e->flagCarrier(0), 0u);
    ASSERT_TRUE(placeAndTell(b, atTerroBase, all));
    ASSERT_TRUE(bSays(kFlagCaptured));
    EXPECT_EQ(host.e->scoreTerro, 1);
    EXPECT_EQ(host.e->roundState, kRoundWarmUp);
    EXPECT_EQ(host.panel(), std::vector<std::string>{});

    // A take that left a machine whose own warm-up had just ended reaches one whose round began a little later:
    // 2.5 s into the host's warm-up it counts, but a capture still waits for the warm-up's end.
    clock.skip(1900);
    ASSERT_TRUE(placeAndTell(b, atGignStand, all));
    ASSERT_TRUE(bSays(kFlagTaken));
    EXPECT_EQ(host.e->flagCarrier(0), bId);
    EXPECT_TRUE(host.panelHas("a capture le flag des GIGN"));
    ASSERT_TRUE(placeAndTell(b, atTerroBase, all));
    ASSERT_TRUE(bSays(kFlagCaptured));
    EXPECT_EQ(host.e->scoreTerro, 1);
    clock.skip(500); // the warm-up has run out
    ASSERT_TRUE(bSays(kFlagCaptured));
    EXPECT_EQ(host.e->scoreTerro, 2);
    EXPECT_EQ(host.e->roundState, kRoundDue);
}

// A peer that says its capture again and again, as the host's warm-up begun later than Carol's still refuses
// it: Carol counts the capture first, and her new round's ask finds the host still naming the peer as the
// flag's carrier. Early in her warm-up that answer gives the flag to nobody (its scores count); once a flag
// could change hands there she asks again, and from then on she holds what the host holds.
TEST(PlayersOnEveryPeer, TheHostsAnswerGivesNoFlagEarlyInAWarmUpACaptureBegan)
{
    GameClock clock; // how long each warm-up has run is the test's to say
    uint32_t sinceCapture = 0;
    auto goTo = [&](uint32_t ms) { // ms after the first capture
        clock.skip(ms - sinceCapture);
        sinceCapture = ms;
    };
    FlagStandsApart stands;
    WorldMap& worldMap = stands.map;
    Node host("hote"), b("bob"), c("carol");
    const std::vector<Node*> all{&host, &b, &c};
    for (Node* n : all)
        n->e->realPlayers = n->e->realRules = true;
    host.e->ctfMode = true;
    ASSERT_TRUE(hostGame(host, "de_test", 4));
    ASSERT_TRUE(searchAndJoin(b, host));
    ASSERT_TRUE(searchAndJoin(c, host));
    ASSERT_TRUE(waitUntil([&] { return host.e->playerCount == 3 && b.e->playerCount == 3 && c.e->playerCount == 3; }));
    const uint32_t hId = uint32_t(host.e->localPlayerId), bId = uint32_t(b.e->localPlayerId),
                   cId = uint32_t(c.e->localPlayerId);
    // The host and Carol play GIGN, Bob TERRO and carries GIGN's flag; the joiners are in the game.
    b.e->setState(MenuState::Joined);
    c.e->setState(MenuState::Joined);
    for (Node* n : all) {
        n->frameStart();
        setTeams(*n, {{hId, 0}, {bId, 1}, {cId, 0}});
        n->e->placeFlags();
        n->e->roundState = kRoundRunning;
        n->e->flags[kFlagGign]->carrier = bId;
    }
    // A player's flag events as a machine's frame has applied them.
    auto eventsFrom = [](const Node& n, uint32_t id) {
        const auto calls = n.e->callsOf("record7");
        return size_t(std::count_if(calls.begin(), calls.end(), [id](const Call& k) { return k.sender == id; }));
    };
    size_t bobSaid = 0;
    auto bSays = [&](int32_t code) {
        b.e->sendFlagEvent(code);
        ++bobSaid;
        return waitUntil([&] { return eventsFrom(host, bId) == bobSaid && eventsFrom(c, bId) == bobSaid; });
    };
    const size_t answeredBefore = c.e->callsOf("record8").size();
    auto answersToCarol = [&] { return c.e->callsOf("record8").size() - answeredBefore; };
    const Vec3f atTerroBase = worldMap.capturePosTerro + Vec3f(20, 0, 0);
    const Vec3f atGignStand = worldMap.flagPosGign + Vec3f(0, 20, 0);

    // Bob scores (two players on the other side); the new round begins at Carol's 0.8 s before the host's.
    ASSERT_TRUE(placeAndTell(b, atTerroBase, all));
    ASSERT_TRUE(bSays(kFlagCaptured));
    EXPECT_EQ(host.e->scoreTerro, 2);
    EXPECT_EQ(c.e->scoreTerro, 2);
    c.e->frameRoundStart();
    ASSERT_TRUE(waitUntil([&] { return answersToCarol() == 1; }));
    goTo(800);
    host.e->frameRoundStart();

    // 3 s into Carol's warm-up, 2.2 s into the host's, Bob takes GIGN's flag: both count the take.
    goTo(3000);
    ASSERT_TRUE(placeAndTell(b, atGignStand, all));
    ASSERT_TRUE(bSays(kFlagTaken));
    EXPECT_EQ(host.e->flagCarrier(0), bId);
    EXPECT_EQ(c.e->flagCarrier(0), bId);

    // Carol's round runs, the host's still warms up: Bob's capture counts at Carol's only.
    goTo(3100);
    for (Node* n : {&host, &c}) {
        n->e->frameRoundStart();
        n->e->frameRoundStart();
    }
    ASSERT_EQ(c.e->roundState, kRoundRunning);
    ASSERT_EQ(host.e->roundState, kRoundWarmUp);
    ASSERT_TRUE(placeAndTell(b, atTerroBase, all));
    ASSERT_TRUE(bSays(kFlagCaptured));
    EXPECT_EQ(c.e->scoreTerro, 4);
    EXPECT_EQ(host.e->scoreTerro, 2);
    EXPECT_EQ(host.e->flagCarrier(0), bId);

    // Carol's new round asks the host, whose answer still names Bob: at the start of her warm-up it gives
    // the flag to nobody, and its scores count.
    c.e->messagePanel->clear();
    c.e->frameRoundStart();
    ASSERT_TRUE(waitUntil([&] { return answersToCarol() == 2; }));
    EXPECT_EQ(c.e->flagCarrier(0), 0u);
    EXPECT_FALSE(c.panelHas("a capture le flag des COUNTER"));
    EXPECT_EQ(c.e->scoreTerro, 2);

    // Bob says it again: refused while the host warms up, counted once its round runs; Carol, warming up,
    // counts neither.
    goTo(3500);
    ASSERT_TRUE(bSays(kFlagCaptured));
    EXPECT_EQ(host.e->scoreTerro, 2);
    goTo(3950);
    host.e->frameRoundStart();
    host.e->frameRoundStart();
    ASSERT_EQ(host.e->roundState, kRoundRunning);
    ASSERT_TRUE(bSays(kFlagCaptured));
    EXPECT_EQ(host.e->scoreTerro, 4);
    EXPECT_EQ(c.e->scoreTerro, 2);
    EXPECT_EQ(c.e->flagCarrier(0), 0u);
    host.e->frameRoundStart();
    ASSERT_EQ(host.e->roundState, kRoundWarmUp);

    // 1999 ms into her warm-up Carol does not ask yet (her marker reaches the host after her asks so far);
    // at 2000 ms, where a take would count, she asks again, and the answer brings the host's scores.
    const size_t carolAsked = eventsFrom(host, cId);
    goTo(3100 + 1999);
    c.e->frameRoundStart();
    c.e->sendTextMessage("repere");
    ASSERT_TRUE(waitUntil([&] { return host.panelHas("carol: repere"); }));
    EXPECT_EQ(eventsFrom(host, cId), carolAsked);
    goTo(3100 + 2000);
    c.e->frameRoundStart();
    EXPECT_TRUE(waitUntil([&] { return answersToCarol() == 3; }));
    EXPECT_EQ(c.e->scoreTerro, 4);

    // Both rounds run: Bob's repeats count nowhere, and the two machines agree.
    goTo(7000);
    for (Node* n : {&host, &c}) {
        n->e->frameRoundStart();
        n->e->frameRoundStart();
        ASSERT_EQ(n->e->roundState, kRoundRunning);
        n->e->messagePanel->clear();
    }
    ASSERT_TRUE(placeAndTell(b, worldMap.capturePosTerro + Vec3f(0, 20, 0), all)); // a state of now
    ASSERT_TRUE(bSays(kFlagCaptured));
    for (Node* n : {&host, &c}) {
        EXPECT_FALSE(n->panelHas("MARQUE pour les TERRO")) << n->e->profile->name;
        EXPECT_EQ(n->e->flagCarrier(0), 0u) << n->e->profile->name;
        EXPECT_EQ(n->e->flagCarrier(1), 0u) << n->e->profile->name;
        EXPECT_EQ(n->e->scoreTerro, 4) << n->e->profile->name;
        EXPECT_EQ(n->e->scoreGign, 0) << n->e->profile->name;
    }
}
