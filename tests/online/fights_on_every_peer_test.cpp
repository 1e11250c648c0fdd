// A fight between two Engines joined through the session layer on 127.0.0.1, with the game's own join, hit
// and death receivers: A's shot hurts B on B's machine, A's headshot kills B, both kill feeds name the kill, A
// counts it (B learns A's count), the account service hears B's death and A's grade request, and a hit aimed
// at B's earlier life is ignored. A victim dies once per life: a flood of B's death notices credits A once,
// and so do lives B's own states invent faster than anyone respawns. Every peer's board shows the same kills
// and deaths, a peer that joins after a kill included. Runs under ThreadSanitizer too (label threads).
#include "engine_session_fixture.h"
#include "combat/round_rules.h"
#include "online/web_client.h"
#include "support/account_service/account_service_double.h"
#include "tests/combat/player_test_support.h"
#include "ui/hud.h"
#include "ui/score_board.h"
#include "support/patient_web_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace enginetest;

namespace {

constexpr uint32_t kServiceKey = 0x11223344u;

Aplayer* byId(Engine& e, uint32_t id)
{
    for (auto& p : e.players->items)
        if (p->id == id)
            return p.get();
    return nullptr;
}

// Reads one value of a player's record.
template <class F> auto read(Engine& e, uint32_t id, F f)
{
    return f(*byId(e, id));
}

bool feedHas(Engine& e, const std::string& line)
{
    for (auto& l : e.killFeed->snapshot())
        if (l.text == line)
            return true;
    return false;
}

// A peer playing through the internet menus, logged in, with its own account service.
void useService(Node& n, test::AccountServiceDouble& svc, int32_t account)
{
    n.e->web = testsupport::patientWebClient(kServiceKey);
    n.e->web->setAccountHost(svc.host());
    n.e->lanMode = false;
    n.e->profile->id = account;
    std::strcpy(n.e->profile->password, "pw");
    n.e->killFeed = std::make_unique<Cchat>(0.f, 0.f, 100.f, nullptr);
    n.e->realPlayers = n.e->realRules = true;
    n.frameStart();
}

// What the two services answer for a hosted game that B joins and where A asks for its grade.
void answerHostingAndJoining(test::AccountServiceDouble& svcA, test::AccountServiceDouble& svcB)
{
    svcA.answer("set_server", "<r>77</r>");
    svcA.answer("joinserver", "<r>41</r>");
    svcA.answer("get_niveau_grade", "<r><IDGRADE>3</IDGRADE></r>");
    svcB.answer("joinserver", "<r>52</r>");
}

} // namespace

TEST(FightsOnEveryPeer, AShotHurtsBOnItsOwnMachineAndAHeadshotKillsItEverywhere)
{
    test::AccountServiceDouble svcA{kServiceKey}, svcB{kServiceKey};
    answerHostingAndJoining(svcA, svcB);
    svcB.answer("se_faire_tuer", "<r><IDGRADE>2</IDGRADE></r>");
    Node host("alice"), joiner("bob");
    useService(host, svcA, 5);
    useService(joiner, svcB, 6);
    joiner.e->hud = std::make_unique<Hud>("g", "a", "s", "h", "p", "l");
    ASSERT_TRUE(hostGame(host, "de_test", 4));
    ASSERT_TRUE(searchAndJoin(joiner, host));
    ASSERT_TRUE(waitUntil([&] { return host.e->playerCount == 2 && joiner.e->playerCount == 2; }));
    // Each machine's registration gives it its game id (the frame takes it) and the joins finish at a frame.
    ASSERT_TRUE(waitUntil([&] {
        host.frameStart();
        joiner.frameStart();
        return host.e->gameId == 41 && joiner.e->gameId == 52;
    }));
    host.frameStart();
    joiner.frameStart();

    Engine& a = *host.e;
    Engine& b = *joiner.e;
    const auto aId = uint32_t(a.localPlayerId), bId = uint32_t(b.localPlayerId);
    const std::string aName = read(a, aId, [](Aplayer& p) { return std::string(p.name); });
    const std::string bName = read(a, bId, [](Aplayer& p) { return std::string(p.name); });

    // On A's machine: A holds a Deagle at -500 on x, B stands posed at the origin on the other team.
    a.weaponModels = playertest::weaponModels();
    {
        Aplayer& me = *byId(a, aId);
        me.selectWeapon(a.weaponModels, 1, kWeaponCount);
        me.position = Vec3f(-500, 0, 0);
        Aplayer& target = *byId(a, bId);
        target.skinModel = playertest::standingPlayer({0, 0, 0}, 1)->skinModel;
        target.position = Vec3f(0, 0, 0);
        target.team = 1;
        target.dead = target.deathAnnounced = false; // as B's states showing it alive make it
        target.lifeCount = 0;
    }
    const int bIndex = [&] {
        for (size_t i = 0; i < a.players->count(); ++i)
            if (a.players->at(i)->id == bId)
                return int(i);
        return -1;
    }();
    const Vec3f far(100000, 0, 0);
    auto bHealth = [&] { return read(b, bId, [](Aplayer& p) { return p.health; }); };

    // A body shot: B's machine takes the damage and marks where it came from.
    ASSERT_EQ(a.hitTestShot({-400, 0, 30}, {14000, 0, 30}, far), bIndex);
    ASSERT_TRUE(waitUntil([&] { return bHealth() < 100; }));
    const int afterBodyShot = bHealth();
    EXPECT_GT(afterBodyShot, 0);
    EXPECT_EQ(b.hud->markerCount(), 1u);
    EXPECT_FALSE(read(b, bId, [](Aplayer& p) { return p.dead; }));

    // A headshot kills B: B dies at its next frame, announces it, and both feeds name A's kill.
    ASSERT_EQ(a.hitTestShot({-400, 0, 62}, {14000, 0, 62}, far), bIndex);
    ASSERT_TRUE(waitUntil([&] {
        joiner.frameStart();
        return read(b, bId, [](Aplayer& p) { return p.dead; });
    }));
    EXPECT_EQ(bHealth(), 0);
    EXPECT_EQ(read(b, bId, [](Aplayer& p) { return p.lifeCount; }), 1);
    EXPECT_FLOAT_EQ(b.respawnDelay, 5.f);
    const std::string line = aName + " a tue " + bName + " (headshot)";
    ASSERT_TRUE(waitUntil([&] { return feedHas(a, line) && feedHas(b, line); }));
    // The feed holds the weapon B took on entering too; the kill is in it once.
    const auto feed = b.killFeed->snapshot();
    EXPECT_EQ(std::count_if(feed.begin(), feed.end(), [&](const auto& l) { return l.text == line; }), 1);

    // A counts the kill at its next frame and tells everybody; B's record of A takes the count.
    ASSERT_TRUE(waitUntil([&] {
        host.frameStart();
        return a.killCount == 1;
    }));
    EXPECT_EQ(read(a, aId, [](Aplayer& p) { return p.kills; }), 1);
    EXPECT_EQ(a.profile->score, 1);
    EXPECT_TRUE(read(a, bId, [](Aplayer& p) { return p.dead; }));
    ASSERT_TRUE(waitUntil([&] { return read(b, aId, [](Aplayer& p) { return p.kills; }) == 1; }));
    EXPECT_EQ(b.killCount, 0);

    // The account service hears B's death from B (killer's account, both game ids, headshot) and A's grade
    // request.
    ASSERT_TRUE(waitUntil([&] { return svcB.requests("se_faire_tuer").size() == 1; }));
    const auto report = svcB.requests("se_faire_tuer")[0];
    for (auto [key, want] : {std::pair<std::string, std::string>{"V", "6"}, {"T", "5"}, {"PV", "52"}, {"PT", "41"},
                             {"HS", "1"}})
        EXPECT_EQ(report.param(key), want) << key;
    ASSERT_TRUE(waitUntil([&] { return svcA.requests("get_niveau_grade").size() == 1; }));
    EXPECT_EQ(svcA.requests("get_niveau_grade")[0].param("J"), "5");
    EXPECT_TRUE(svcA.requests("se_faire_tuer").empty());

    // B respawns. A's view of B still carries its first life: that shot is stale on B's machine, and the
    // next hit naming the new life counts.
    b.respawnPlayer(b.localPlayer);
    ASSERT_EQ(bHealth(), 100);
    {
        byId(a, bId)->dead = false;
    }
    ASSERT_EQ(a.hitTestShot({-400, 0, 30}, {14000, 0, 30}, far), bIndex);
    a.sendHit(bId, 0, 0, 0, 10, 1);
    // B's frame applies A's records in their order: once the last one counted, the stale one was seen.
    ASSERT_TRUE(waitUntil([&] { return bHealth() != 100; }));
    EXPECT_EQ(bHealth(), 90);
    EXPECT_EQ(joiner.e->callsOf("record4").size(), 4u);
    EXPECT_FALSE(read(b, bId, [](Aplayer& p) { return p.dead; }));
}

TEST(FightsOnEveryPeer, AVictimDiesOncePerLifeHoweverManyNoticesOrLivesItSends)
{
    // The respawn delay is skipped, not waited: the forty lives below come within it however slowly they come.
    GameClock clock;
    test::AccountServiceDouble svcA{kServiceKey}, svcB{kServiceKey};
    answerHostingAndJoining(svcA, svcB);
    Node host("alice"), joiner("bob");
    useService(host, svcA, 5);
    useService(joiner, svcB, 6);
    ASSERT_TRUE(hostGame(host, "de_test", 4));
    ASSERT_TRUE(searchAndJoin(joiner, host));
    ASSERT_TRUE(waitUntil([&] {
        host.frameStart();
        joiner.frameStart();
        return host.e->playerCount == 2 && joiner.e->playerCount == 2 && host.e->gameId == 41;
    }));
    Engine& a = *host.e;
    Engine& b = *joiner.e;
    const auto aId = uint32_t(a.localPlayerId), bId = uint32_t(b.localPlayerId);
    // B is alive on A's machine, as its states make it.
    auto reviveBOnA = [&] {
        byId(a, bId)->dead = byId(a, bId)->deathAnnounced = false;
    };
    reviveBOnA();
    const size_t before = host.e->callsOf("record5").size(), feedBefore = a.killFeed->snapshot().size();
    size_t sent = 0;
    // One notice from B naming A, applied by A's frame.
    auto bDiesOnce = [&] {
        b.sendDeathNotice(aId, 10.f);
        ++sent;
        return waitUntil([&] { return host.e->callsOf("record5").size() == before + sent; });
    };

    // B names A as its killer thirty times: A's machine sees all of them and credits one.
    for (int i = 0; i < 30; ++i)
        b.sendDeathNotice(aId, 10.f);
    sent += 30;
    ASSERT_TRUE(waitUntil([&] { return host.e->callsOf("record5").size() == before + 30; }));
    for (int i = 0; i < 3; ++i)
        host.frameStart();
    EXPECT_EQ(a.killCount, 1);
    EXPECT_EQ(a.profile->score, 1);
    EXPECT_EQ(a.killFeed->snapshot().size(), feedBefore + 1);
    EXPECT_TRUE(read(a, bId, [](Aplayer& p) { return p.dead; }));

    // B's states invent lives as fast as it sends: alive, then a notice, forty times. Nobody comes back
    // sooner than the respawn delay: none of them credits A or writes a line.
    for (int i = 0; i < 40; ++i) {
        reviveBOnA();
        ASSERT_TRUE(bDiesOnce());
    }
    EXPECT_EQ(a.killCount, 1);
    EXPECT_EQ(a.killFeed->snapshot().size(), feedBefore + 1);

    // Alive again after the respawn delay, B's next death counts once more.
    clock.skip(5000);
    reviveBOnA();
    ASSERT_TRUE(bDiesOnce());
    EXPECT_EQ(a.killCount, 2);
    EXPECT_EQ(a.killFeed->snapshot().size(), feedBefore + 2);

    // A round's restart brings everybody back at once: a death right after it counts too.
    a.teamMode = true;
    a.sendFlagEvent(kGignWins);
    ASSERT_TRUE(waitUntil([&] { return a.scoreGign == 1; }));
    reviveBOnA();
    ASSERT_TRUE(bDiesOnce());
    EXPECT_EQ(a.killCount, 3);
    EXPECT_EQ(a.killFeed->snapshot().size(), feedBefore + 3);
    // Three kills, three grade requests at most.
    ASSERT_TRUE(waitUntil([&] { return a.web->runningThreads() == 0; }));
    EXPECT_GE(svcA.requests("get_niveau_grade").size(), 1u);
    EXPECT_LE(svcA.requests("get_niveau_grade").size(), 3u);
}

TEST(FightsOnEveryPeer, EveryPeerShowsTheSameKillsAndDeathsALateJoinerIncluded)
{
    Node host("alice"), joiner("bob");
    for (Node* n : {&host, &joiner})
        n->e->realPlayers = n->e->realRules = true;
    ASSERT_TRUE(hostGame(host, "de_test", 4));
    ASSERT_TRUE(searchAndJoin(joiner, host));
    ASSERT_TRUE(waitUntil([&] { return host.e->playerCount == 2 && joiner.e->playerCount == 2; }));
    Engine& a = *host.e;
    Engine& b = *joiner.e;
    const auto aId = uint32_t(a.localPlayerId), bId = uint32_t(b.localPlayerId);

    // A headshot from Alice kills Bob on his machine; Alice counts the kill and tells everybody.
    byId(a, bId)->dead = byId(a, bId)->deathAnnounced = false; // as Bob's states showing him alive make it
    a.sendHit(bId, 0, 0, 0, 1000, 0);
    ASSERT_TRUE(waitUntil([&] { return read(b, bId, [](Aplayer& p) { return p.dead; }); }));
    ASSERT_TRUE(waitUntil([&] { return a.killCount == 1 && read(b, aId, [](Aplayer& p) { return p.kills; }) == 1; }));
    // A peer holds another's deaths as its states tell them: once Bob's state after his death reached Alice.
    auto tellsItsLives = [](Node& from, Node& to) {
        const auto id = uint32_t(from.e->localPlayerId);
        const int lives = read(*from.e, id, [](Aplayer& p) { return p.lifeCount; });
        return waitUntil([&] {
            from.e->sendPlayerState();
            const Aplayer* p = to.listedPlayer(id);
            return p && p->stateReceived && p->lifeCount == lives;
        });
    };
    ASSERT_TRUE(tellsItsLives(joiner, host));
    ASSERT_TRUE(tellsItsLives(host, joiner));

    // Carol joins after the kill. She takes Bob's deaths from his states and Alice's kills from the count
    // Alice sends a newcomer; a line Alice sends after it marks that it has come.
    Node late("carol");
    late.e->realPlayers = late.e->realRules = true;
    ASSERT_TRUE(searchAndJoin(late, host));
    ASSERT_TRUE(waitUntil([&] { return a.playerCount == 3 && b.playerCount == 3 && late.e->playerCount == 3; }));
    Engine& c = *late.e;
    ASSERT_TRUE(tellsItsLives(joiner, late));
    ASSERT_TRUE(tellsItsLives(host, late));
    ASSERT_TRUE(tellsItsLives(late, host));
    ASSERT_TRUE(tellsItsLives(late, joiner));
    const std::string aliceName = read(a, aId, [](Aplayer& p) { return std::string(p.name); });
    a.sendTextMessage("marque");
    ASSERT_TRUE(waitUntil([&] { return late.panelHas(aliceName + ": marque"); }));

    // Every machine's board: Alice 1|0, Bob 0|1, Carol 0|0.
    auto board = [](Engine& e) {
        std::map<uint32_t, std::pair<int, int>> rows;
        for (const ScoreRow& r : e.scoreRows())
            rows[r.playerId] = {r.kills, r.deaths};
        return rows;
    };
    const std::map<uint32_t, std::pair<int, int>> want{
        {aId, {1, 0}}, {bId, {0, 1}}, {uint32_t(c.localPlayerId), {0, 0}}};
    EXPECT_EQ(board(a), want) << "Alice's board";
    EXPECT_EQ(board(b), want) << "Bob's board";
    EXPECT_EQ(board(c), want) << "Carol's board";
}
