// Engines in one process on 127.0.0.1: search, join with the rules text and the connect reply, refused
// joins, the eleven records between three players, host-only records, kick forms, migration, and the
// receivers of text, state and kill count on fake players.
#include "tests/online/engine_session_fixture.h"

#include "online/session_threads.h"
#include "online/web_client.h"
#include "support/account_service/account_service_double.h"
#include "support/udp_socket.h"
#include "support/patient_web_client.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <condition_variable>

using namespace enginetest;

namespace {

std::string mask29(char fourth)
{
    std::string m(size_t(kWeaponCount), '*');
    m[3] = fourth;
    return m + '*';
}

bool endsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// A name service that knows "serveur.lan" (127.0.0.1) and thinks until the test lets it answer. It notes
// where it was asked: on the frame's own thread (which it then answers at once, as a frame it stops could
// never let it go) or with the Engine's list lock held. Its state is shared with the lookup's thread, which
// may outlive it.
class SlowNameService {
public:
    explicit SlowNameService(std::mutex& listLock) : state_(std::make_shared<State>())
    {
        state_->listLock = &listLock;
    }
    ~SlowNameService()
    {
        std::lock_guard lk(state_->mu);
        state_->listLock = nullptr;
        state_->open = true;
        state_->letGo.notify_all();
    }
    platform::net::NameResolver resolver()
    {
        const std::thread::id frame = std::this_thread::get_id();
        return [state = state_, frame](const std::string& name) -> std::optional<uint32_t> {
            std::unique_lock lk(state->mu);
            if (std::this_thread::get_id() == frame) {
                state->askedOnFrame = true;
            } else {
                if (state->listLock && state->listLock->try_lock())
                    state->listLock->unlock();
                else if (state->listLock)
                    state->askedUnderLock = true;
                state->asked = true;
                state->letGo.wait_for(lk, std::chrono::milliseconds(testsupport::kGenerousWaitMs),
                                      [&] { return state->open; });
            }
            state->asked = true;
            state->answered = true;
            return name == "serveur.lan" ? std::optional<uint32_t>(htonl(INADDR_LOOPBACK)) : std::nullopt;
        };
    }
    void answer()
    {
        std::lock_guard lk(state_->mu);
        state_->open = true;
        state_->letGo.notify_all();
    }
    bool asked() const { return state_->asked; }
    bool answered() const { return state_->answered; }
    bool askedOnFrame() const { return state_->askedOnFrame; }
    bool askedUnderLock() const { return state_->askedUnderLock; }

private:
    struct State {
        std::mutex mu;
        std::condition_variable letGo;
        std::mutex* listLock = nullptr;
        bool open = false;
        std::atomic<bool> asked{false}, answered{false}, askedOnFrame{false}, askedUnderLock{false};
    };
    std::shared_ptr<State> state_;
};

} // namespace

// A host typed by name is looked up off the frame with no lock held, so a slow name service stops neither the
// frame nor the dispatch thread; then the search runs as for the address: the name alone asks every port of
// the range (the first is taken here, so the host answers on another), name:port asks that port, and a name
// the service does not know ends as a search that could not start, back on the LAN menu.
TEST(EngineSession, AHostNameIsLookedUpOffTheFrameThenSearchedAsItsAddress)
{
    const uint16_t base = testsupport::freePortRange(3);
    ASSERT_NE(base, 0);
    testsupport::BoundUdpSocket firstPortTaken(testsupport::BoundUdpSocket::On::EveryAddress, base);
    ASSERT_TRUE(firstPortTaken.bound());
    session::Options hostOptions = fastOptions();
    hostOptions.port = base;
    hostOptions.portRange = 3;
    Node host("hote", hostOptions);
    ASSERT_TRUE(hostGame(host, "de_test"));
    ASSERT_NE(host.peer->listenPort(), base);

    const struct Row {
        std::string typed;
        bool known;
    } rows[] = {
        {"serveur.lan", true},
        {"serveur.lan:" + std::to_string(host.peer->listenPort()), true},
        {"inconnu.lan", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed);
        session::Options o = fastOptions();
        o.defaultPort = base;
        o.defaultPortRange = 3;
        Node joiner(nullptr, o);
        auto& j = *joiner.e;
        SlowNameService names(j.sessionLock);
        j.nameResolver = names.resolver();
        j.searchHost = row.typed;
        j.setState(MenuState::SessionSearch);
        ASSERT_EQ(j.prepareSessionSearch(), 0);
        ASSERT_EQ(j.enumSessions(), 0);
        EXPECT_FALSE(names.answered()) << "the frame waited for the name service";
        EXPECT_FALSE(names.askedOnFrame()) << "the name was looked up on the frame";
        bouton& link = *j.buttonAt(menuwidget::kSessionLink);
        link.visible = false;
        // The frames go on while the service thinks: nothing is listed, the screen stays.
        ASSERT_TRUE(waitUntil([&] { return names.asked(); }));
        EXPECT_FALSE(names.askedUnderLock()) << "the name was looked up with the list's lock held";
        for (int frame = 0; frame < 5; ++frame) {
            joiner.frameStart();
            j.expireSessions();
            j.joinSelectedSession();
        }
        EXPECT_FALSE(link.visible);
        EXPECT_EQ(j.state, MenuState::SessionSearch);
        names.answer();
        if (row.known) {
            ASSERT_TRUE(waitUntil([&] {
                j.joinSelectedSession();
                return link.visible;
            })) << "the search of the name's address found nothing";
            EXPECT_EQ(sessionLinkCaption(joiner).rfind("hote (1) (", 0), 0u) << sessionLinkCaption(joiner);
            EXPECT_EQ(j.state, MenuState::SessionSearch);
        } else {
            ASSERT_TRUE(waitUntil([&] { return j.state == MenuState::LanMenu; }));
            EXPECT_TRUE(joiner.panelHas("SessionsDlgEnumHosts error"));
            EXPECT_EQ(j.enumHandle, 0u);
        }
    }
}

// The dispatch thread reports a search's end while the frame starts the next (the back button's cancel, then a
// new search at once): the search just started keeps its handle and so its answers, however the two threads
// meet. The frame holds the list's lock a moment before starting, as its screen does each frame, so that the
// end often arrives in that moment.
TEST(EngineSession, ASearchsEndNeverEndsTheSearchStartedAfterIt)
{
    Node host("hote");
    ASSERT_TRUE(hostGame(host, "de_test"));
    Node joiner;
    auto& j = *joiner.e;
    j.searchHost = host.at();
    j.setState(MenuState::SessionSearch);
    ASSERT_EQ(j.prepareSessionSearch(), 0);
    ASSERT_EQ(j.enumSessions(), 0);

    constexpr int kRounds = 50;
    std::atomic<int> round{0}, arrived{0}, handled{0};
    std::atomic<uint32_t> ending{0};
    std::atomic<bool> stop{false};
    std::thread dispatch([&] {
        for (int r = 1; r <= kRounds; ++r) {
            testsupport::waitUntil([&] { return round.load() >= r || stop.load(); }, testsupport::kGenerousWaitMs, 1);
            if (round.load() < r)
                return;
            session::SessionEvent end;
            end.kind = session::EventKind::AsyncOpComplete;
            end.handle = ending.load();
            end.result = session::result::UserCancel;
            arrived = r;
            directPlayMessageHandler(j, end);
            handled = r;
        }
    });
    struct Joined {
        std::thread& t;
        std::atomic<bool>& stop;
        ~Joined()
        {
            stop = true;
            t.join();
        }
    } joined{dispatch, stop};
    // A search found ended though nothing of the player's ended it is counted and started again.
    int ended = 0;
    for (int r = 1; r <= kRounds; ++r) {
        uint32_t running = j.enumHandle.load();
        if (running == 0) {
            ++ended;
            ASSERT_EQ(j.enumSessions(), 0);
            running = j.enumHandle.load();
        }
        ending = running;
        {
            std::lock_guard lk(j.sessionLock);
            round = r;
            ASSERT_TRUE(testsupport::waitUntil([&] { return arrived.load() >= r; }, testsupport::kGenerousWaitMs, 1));
            const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
            while (std::chrono::steady_clock::now() < until) {
            }
        }
        ASSERT_EQ(j.enumSessions(), 0);
        const uint32_t started = j.enumHandle.load();
        ASSERT_NE(started, running);
        ASSERT_TRUE(testsupport::waitUntil([&] { return handled.load() >= r; }, testsupport::kGenerousWaitMs, 1));
        if (j.enumHandle.load() != started) {
            ++ended;
            ASSERT_EQ(j.enumSessions(), 0);
        }
    }
    EXPECT_EQ(ended, 0) << "searches ended by the end of the one before them, of " << kRounds;
    bouton& link = *j.buttonAt(menuwidget::kSessionLink);
    link.visible = false;
    EXPECT_TRUE(waitUntil([&] {
        j.joinSelectedSession();
        return link.visible;
    })) << "the last search found nothing";
}

TEST(EngineSession, SearchShowsTheSessionAndAJoinCarriesRulesReplyAndPlayers)
{
    Node host("hote"), joiner;
    host.e->ctfMode = true;
    host.e->damageMode = 1;
    // The creation screen's weapon boxes give the mask: the fourth weapon's box is unticked.
    for (size_t i = 0; i < size_t(kWeaponCount); ++i) {
        host.e->optionButtons.push_back(std::make_unique<option_bouton>(true));
        host.e->optionButtons.back()->firstBox.visible = i != 3;
        host.e->optionButtons.back()->secondBox.visible = i == 3;
    }
    ASSERT_TRUE(hostGame(host, "de_test", 4));
    EXPECT_EQ(host.state(), MenuState::Hosting);
    EXPECT_EQ(host.e->hosting, 1);

    ASSERT_TRUE(searchAndJoin(joiner, host));
    auto& j = *joiner.e;
    EXPECT_EQ(j.sessionTimeout, 300);  // three retry intervals of the test's 100 ms
    EXPECT_EQ(sessionLinkCaption(joiner).rfind("hote (1/4) (", 0), 0u) << sessionLinkCaption(joiner);
    EXPECT_TRUE(endsWith(sessionLinkCaption(joiner), "ms) ")) << sessionLinkCaption(joiner);
    EXPECT_EQ(joiner.state(), MenuState::JoinMapCheck);
    EXPECT_STREQ(j.mapName, "de_test");
    EXPECT_STREQ(j.downloadHost, "dl.example");
    EXPECT_TRUE(j.ctfMode);
    EXPECT_FALSE(j.teamMode);
    EXPECT_EQ(j.damageMode, 1);
    EXPECT_EQ(std::string(j.weaponMask), mask29('-'));
    EXPECT_EQ(j.killCount, 0);
    EXPECT_TRUE(joiner.panelHas("Mode capture de drapeau"));
    EXPECT_TRUE(joiner.panelHas("Friendly fire"));
    EXPECT_EQ(j.hosting, 0);

    // Both see the same two players, each its own as local; names as set without a profile ("110").
    ASSERT_TRUE(waitUntil([&] { return host.e->playerCount == 2 && j.playerCount == 2; }));
    EXPECT_EQ(host.playerIds(), joiner.playerIds());
    EXPECT_NE(host.e->localPlayerId, j.localPlayerId);
    EXPECT_EQ(uint32_t(host.e->localPlayerId), host.peer->hostPlayerId());
    auto joined = host.e->callsOf("joined");
    ASSERT_EQ(joined.size(), 2u);
    EXPECT_EQ(std::string(joined[1].bytes.begin(), joined[1].bytes.end()), "110");

    // Cancelling the search ends it and empties the list.
    ASSERT_NE(j.enumHandle, 0u);
    joiner.peer->cancelAsyncOperation(j.enumHandle);
    ASSERT_TRUE(waitUntil([&] { return j.enumHandle == 0; }));
    std::lock_guard lk(j.sessionLock);
    EXPECT_TRUE(j.sessionList->empty());
}

TEST(EngineSession, RefusedJoinsShowTheirTextAndGoBack)
{
    Node host("hote");
    host.e->lanMode = false;  // a game created through the internet menus
    ASSERT_TRUE(hostGame(host, "de_test", 2, "pw"));

    // A LAN player may not join it: "Interdit", back to the LAN menu, no connect made.
    Node lan;
    ASSERT_TRUE(searchAndJoin(lan, host, "pw"));
    EXPECT_TRUE(lan.panelHas("Interdit"));
    EXPECT_EQ(lan.state(), MenuState::LanMenu);
    EXPECT_TRUE(lan.e->privateGame);

    // Internet players: a wrong password, then a right one, then one too many.
    Node wrong, right, late;
    for (Node* n : {&wrong, &right, &late})
        n->e->lanMode = false;
    ASSERT_TRUE(searchAndJoin(wrong, host, "PW"));
    EXPECT_TRUE(wrong.panelHas("mot de passe invalide"));
    EXPECT_EQ(wrong.state(), MenuState::FetchServerList);
    // The failed connect cancels the search, whose end empties the list.
    EXPECT_TRUE(waitUntil([&] { return wrong.e->enumHandle == 0; }));
    ASSERT_TRUE(searchAndJoin(right, host, "pw"));
    EXPECT_EQ(right.state(), MenuState::JoinMapCheck);
    ASSERT_TRUE(searchAndJoin(late, host, "pw"));
    EXPECT_TRUE(late.panelHas("error dplay"));
    EXPECT_EQ(late.state(), MenuState::FetchServerList);
    EXPECT_EQ(host.e->playerCount, 2);
    EXPECT_EQ(lan.e->playerCount, 0);
}

// A game created private with its password box left empty stays private: it is listed as such, a joiner
// typing a password is refused, and one leaving the box empty too gets in.
TEST(EngineSession, APrivateGameWithAnEmptyPasswordStaysPrivate)
{
    Node host("hote");
    std::strncpy(host.e->mapName, "de_test", sizeof host.e->mapName - 1);
    host.e->privateGame = 1;
    host.e->inputBoxAt(menuwidget::kHostPasswordBox)->setText("");
    ASSERT_EQ(host.e->prepareSessionSearch(), 0);
    ASSERT_EQ(host.e->hostSession(), 0);
    ASSERT_TRUE(waitUntil([&] { return host.e->playerCount == 1; }));

    Node guesser, blank;
    ASSERT_TRUE(searchAndJoin(guesser, host, "devine"));
    EXPECT_TRUE(guesser.e->privateGame);
    EXPECT_NE(sessionLinkCaption(guesser).find("privee"), std::string::npos);
    EXPECT_TRUE(guesser.panelHas("mot de passe invalide"));
    ASSERT_TRUE(searchAndJoin(blank, host, ""));
    EXPECT_EQ(blank.state(), MenuState::JoinMapCheck);
    EXPECT_TRUE(waitUntil([&] { return host.e->playerCount == 2; }));
}

TEST(EngineSession, AMapNameThatWouldLeaveTheMapFolderFailsTheJoin)
{
    Node host("hote"), joiner;
    ASSERT_TRUE(hostGame(host, "../../etc/passwd"));
    ASSERT_TRUE(searchAndJoin(joiner, host));
    EXPECT_EQ(joiner.state(), MenuState::LanMenu);
    EXPECT_STREQ(joiner.e->mapName, "");
    EXPECT_TRUE(joiner.panelHas("error dplay"));
    // The joiner leaves the session it turned down: its players go, the host sees it leave, and it can
    // search and join again.
    EXPECT_TRUE(waitUntil([&] { return joiner.e->playerCount == 0 && host.e->playerCount == 1; }, afterLeaveMs()));
    EXPECT_FALSE(joiner.peer->isHost());
    EXPECT_EQ(joiner.peer->localPlayerId(), 0u);
    std::strcpy(host.e->mapName, "de_test");
    host.frameStart();
    ASSERT_TRUE(searchAndJoin(joiner, host));
    EXPECT_EQ(joiner.state(), MenuState::JoinMapCheck);
}

TEST(EngineSession, ElevenRecordsArriveByteExactWithTheirTargetsAndLoopback)
{
    Node host("hote"), a("alice"), b("bob");
    ASSERT_TRUE(hostGame(host, "de_test"));
    ASSERT_TRUE(searchAndJoin(a, host));
    ASSERT_TRUE(searchAndJoin(b, host));
    ASSERT_TRUE(waitUntil([&] { return host.e->playerCount == 3 && a.e->playerCount == 3 && b.e->playerCount == 3; }));
    for (Node* n : {&host, &a, &b})
        n->peer->cancelAsyncOperation(n->e->enumHandle);
    const uint32_t hid = uint32_t(host.e->localPlayerId), aid = uint32_t(a.e->localPlayerId),
                   bid = uint32_t(b.e->localPlayerId);

    // Alice's own player, as the state record reads it.
    {
        Aplayer* me = a.player(aid);
        ASSERT_TRUE(me);
        me->dead = false;
        me->position = Vec3f(10.f, 20.f, 30.f);
        me->angles = Vec3f(0.f, -90.f, 400.f);
        me->skinModel.pitch = 30;
        me->weapon = 5;
        me->skin = 3;
        me->lifeCount = 0x10002;
        me->skinModel.layerFrame[0] = 7.9f;
        me->moveDirection = 1;
    }
    a.e->gameId = 77;
    a.e->profile->id = 4242;
    a.e->sendTextMessage("salut");
    a.e->sendPlayerState();
    a.e->broadcastShot(Vec3f(1, 2, 3), Vec3f(4, 5, 6), Vec3f(0, 0, 1), 1);
    a.e->sendHit(bid, 0.f, 0.f, 5.f, 1000, 3);
    a.e->sendDeathNotice(bid, 1000.f);
    a.e->sendThrow(1, 1, 1, 0, 1, 0, 3);
    a.e->sendFlagEvent(2);
    a.e->sendKillCount(5);
    a.e->sendRadioCall(44);
    host.e->carrier0 = aid;
    host.e->scoreGign = 3;
    host.e->scoreTerro = 1;
    host.e->sendFlagSync();
    a.e->sendFlagSync();  // not the host: nothing goes out

    // Records from a non-host that only the host may send, and hostile records: all ignored.
    auto fakeSync = netmsg::encode(netmsg::FlagSyncRecord{aid, aid, 99, 99});
    a.peer->sendTo(0, fakeSync.data(), fakeSync.size(), 0x08);
    auto fakeKick = netmsg::encodeValue(netmsg::Kick, int32_t(bid));
    a.peer->sendTo(0, fakeKick.data(), fakeKick.size(), 0x08);
    auto badSlot = netmsg::encodeValue(netmsg::Radio, 99);
    a.peer->sendTo(0, badSlot.data(), badSlot.size(), 0x08);
    auto shortHit = netmsg::encode(netmsg::HitRecord{});
    a.peer->sendTo(0, shortHit.data(), 20, 0x08);
    a.e->sendTextMessage("fin");

    for (Node* n : {&host, &a, &b})
        ASSERT_TRUE(waitUntil([&] { return n->panelHas("alice: fin"); })) << n->e->localPlayerId;

    auto one = [](const Node& n, int type) { return n.e->callsOf("record" + std::to_string(type)); };
    // The last text arriving says nothing of the records sent unguaranteed before it (they travel apart from
    // it): each is awaited where it must land.
    const std::vector<std::pair<const Node*, int>> landings = {
        {&host, 3}, {&host, 5}, {&host, 6}, {&host, 7}, {&host, 11}, {&b, 3}, {&b, 4}, {&b, 5}, {&b, 6}, {&b, 7},
        {&b, 11}, {&a, 5}, {&a, 7}, {&a, 11}, {&host, 8}, {&a, 8}, {&b, 8}};
    for (const auto& landing : landings)
        ASSERT_TRUE(waitUntil([&] { return !one(*landing.first, landing.second).empty(); }))
            << "record " << landing.second << " never reached " << landing.first->e->localPlayerId;
    // Shot and throw skip their sender; the hit reaches its victim alone; the rest come back to Alice too.
    EXPECT_EQ(one(a, 3).size(), 0u);
    EXPECT_EQ(one(a, 6).size(), 0u);
    EXPECT_EQ(one(host, 4).size(), 0u);
    EXPECT_EQ(one(a, 4).size(), 0u);
    for (int type : {5, 7, 11})
        EXPECT_EQ(one(a, type).size(), 1u) << type;

    netmsg::EffectRecord shot{{1, 2, 3}, {4, 5, 6}, {0, 0, 1}, 1};
    netmsg::EffectRecord thr{{1, 1, 1}, {}, {0, 1, 0}, 3};
    struct Expect {
        int type;
        std::vector<uint8_t> bytes;
    };
    auto v = [](auto arr) { return std::vector<uint8_t>(arr.begin(), arr.end()); };
    std::vector<Expect> expected = {
        {3, v(netmsg::encodeEffect(netmsg::Shot, shot))},
        {5, v(netmsg::encode(netmsg::DeathRecord{1000.f, bid}))},
        {6, v(netmsg::encodeEffect(netmsg::Throw, thr))},
        {7, v(netmsg::encodeValue(netmsg::FlagEvent, 2))},
        {11, v(netmsg::encodeValue(netmsg::Radio, 44))},
    };
    for (Node* n : {&host, &b})
        for (auto& x : expected) {
            auto got = one(*n, x.type);
            ASSERT_EQ(got.size(), 1u) << x.type;
            EXPECT_EQ(got[0].sender, aid);
            EXPECT_EQ(got[0].bytes, x.bytes) << x.type;
        }
    auto hit = one(b, 4);
    ASSERT_EQ(hit.size(), 1u);
    EXPECT_EQ(hit[0].bytes, v(netmsg::encode(netmsg::HitRecord{{0, 0, 5}, 1000, 3, 77, bid, 4242})));
    for (Node* n : {&host, &a, &b}) {
        auto sync = one(*n, 8);
        ASSERT_EQ(sync.size(), 1u);  // the host's, not Alice's forged one
        EXPECT_EQ(sync[0].sender, hid);
        EXPECT_EQ(sync[0].bytes, v(netmsg::encode(netmsg::FlagSyncRecord{aid, 0, 3, 1})));
        EXPECT_TRUE(n->panelHas("alice: salut"));
        EXPECT_EQ(n->e->kicked, 0);
    }

    // The state record became a snapshot of Alice's player on Bob (never back on Alice's own player).
    {
        FakePlayer* alice = b.player(aid);
        ASSERT_TRUE(alice);
        ASSERT_EQ(alice->snapshots.size(), 1u);
        const PlayerSnapshot& s = alice->snapshots.back();
        EXPECT_EQ(s.position.y, 20.f);
        EXPECT_NEAR(s.angles.y, 269.6, 0.1);
        EXPECT_NEAR(s.angles.z, 40.0, 1.0);
        EXPECT_NEAR(s.pitch, 30.0, 1e-9);
        EXPECT_EQ(s.lowerFrame, 7);
        EXPECT_FALSE(s.dead);
        EXPECT_EQ(s.direction, 1);
        EXPECT_EQ(alice->remoteWeapon, 5);
        EXPECT_EQ(alice->remoteSkin, 3);
        EXPECT_EQ(alice->lifeCount, 2);
        EXPECT_FALSE(alice->spectator);
        EXPECT_EQ(alice->kills, 5);
    }
    {
        EXPECT_TRUE(a.player(aid)->snapshots.empty());
        EXPECT_EQ(a.player(aid)->kills, 0);  // its own kill count came back and changed nothing
        EXPECT_FLOAT_EQ(a.player(aid)->angles.y, 270.f);  // normalised in place by the sender
        EXPECT_FLOAT_EQ(a.player(aid)->angles.z, 40.f);
    }
}

TEST(EngineSession, OnlyTheHostKicksAndOnlyTheForms)
{
    Node host("hote"), a("alice"), b("bob");
    ASSERT_TRUE(hostGame(host, "de_test"));
    ASSERT_TRUE(searchAndJoin(a, host));
    ASSERT_TRUE(searchAndJoin(b, host));
    ASSERT_TRUE(waitUntil([&] { return host.e->playerCount == 3 && b.e->playerCount == 3; }));

    // Forms that kick nobody, and the same command from a player who is not the host.
    for (const char* text : {"KILL 2", "KILL:4", "KILL:0", "KILX:2", "KIL"})
        host.e->kickCommand(text);
    a.e->kickCommand("KILL:3");
    host.e->sendTextMessage("fin");
    ASSERT_TRUE(waitUntil([&] { return a.panelHas("hote: fin") && b.panelHas("hote: fin"); }));
    EXPECT_EQ(a.e->kicked, 0);
    EXPECT_EQ(b.e->kicked, 0);

    // "kill 12" is player 2 of the host's list, which is in joining order: Alice.
    host.e->kickCommand("kill 12");
    ASSERT_TRUE(waitUntil([&] { return a.e->kicked == 1; }));
    EXPECT_TRUE(a.e->menuMode);
    EXPECT_TRUE(waitUntil([&] { return b.panelHas("alice s'est fait virer de la partie"); }));
    EXPECT_EQ(b.e->kicked, 0);

    // An operator is not kicked, though the line shows.
    b.e->operatorMode = true;
    host.e->kickCommand("KILL:3");
    ASSERT_TRUE(waitUntil([&] { return b.panelHas("bob s'est fait virer de la partie"); }));
    EXPECT_EQ(b.e->kicked, 0);
    EXPECT_FALSE(b.e->menuMode);
}

TEST(EngineSession, WhenTheHostLeavesTheEarliestJoinerHostsAndTakesNewcomers)
{
    auto host = std::make_unique<Node>("hote");
    Node a("alice"), b("bob");
    // Alice plays through the internet menus: taking over, she registers the game with the account service
    // from her own form (rules box, join password box, option ticks as the menu leaves them) and the mode
    // the host's rules gave her, as her frame reads them when the session names her the host.
    test::AccountServiceDouble svc{0x11223344u};
    svc.answer("set_server", "<r>77</r>");
    svc.answer("joinserver", "<r>31</r>");
    a.e->web = testsupport::patientWebClient(0x11223344u);
    a.e->web->setAccountHost(svc.host());
    a.e->lanMode = false;
    a.e->profile->id = 5;
    std::strcpy(a.e->profile->password, "pw");
    a.e->maxPlayers = 6;
    std::strcpy(a.e->mapName, "de_test");
    a.e->inputBoxAt(menuwidget::kRulesBox)->setText("pas de camping");
    host->e->teamMode = true;
    ASSERT_TRUE(hostGame(*host, "de_test", 0, "cle"));
    ASSERT_TRUE(searchAndJoin(a, *host, "cle"));
    ASSERT_TRUE(searchAndJoin(b, *host, "cle"));
    ASSERT_TRUE(waitUntil([&] { return a.e->playerCount == 3 && b.e->playerCount == 3; }));
    // Her own player made, the handler records her entry with the service; the frame takes the game id.
    ASSERT_TRUE(waitUntil([&] { a.frameStart(); return a.e->gameId == 31; }));
    ASSERT_EQ(svc.requests("joinserver").size(), 1u);
    EXPECT_EQ(svc.requests("joinserver")[0].param("SERVERID"), "0");
    const uint32_t hid = uint32_t(host->e->localPlayerId);
    a.e->setState(MenuState::Joined);
    b.e->setState(MenuState::Joined);

    host.reset();
    ASSERT_TRUE(waitUntil([&] { return a.e->playerCount == 2 && b.e->playerCount == 2; }, afterLeaveMs()));
    ASSERT_TRUE(waitUntil([&] { return a.state() == MenuState::Hosting; }));
    EXPECT_EQ(a.e->hosting, 1);
    // Said by the frame that makes this machine the host.
    EXPECT_TRUE(waitUntil([&] { return a.panelHas("Tu es devenu le serveur"); }));
    EXPECT_TRUE(waitUntil([&] { a.frameStart(); return a.e->serverKey == 77; }));
    auto reg = svc.requests("set_server");
    ASSERT_EQ(reg.size(), 1u);
    for (auto [key, want] : {std::pair<std::string, std::string>{"LENUM", "5"}, {"LECOMMENT", "de_test"},
                             {"MAX_PLAYERS", "6"}, {"CFT", "2"}, {"DESC", "pas de camping"}, {"PRIVEE", "1"},
                             {"ARMES", a.e->weaponMask}, {"THIRD", "1"}, {"GDMG", "0"}, {"ANTILAG", "1"}})
        EXPECT_EQ(reg[0].param(key), want) << key;
    EXPECT_EQ(b.state(), MenuState::Joined);
    EXPECT_EQ(b.e->hosting, 0);
    EXPECT_EQ(a.playerIds(), b.playerIds());
    ASSERT_EQ(b.e->callsOf("left").size(), 1u);
    EXPECT_EQ(b.e->callsOf("left")[0].sender, hid);

    // The new host answers the search and the connect with its own map.
    Node c("carol");
    ASSERT_TRUE(searchAndJoin(c, a, "cle"));  // the session keeps its password
    EXPECT_EQ(c.state(), MenuState::JoinMapCheck);
    EXPECT_STREQ(c.e->mapName, "de_test");
    EXPECT_TRUE(waitUntil([&] { return b.e->playerCount == 3 && c.e->playerCount == 3; }));
    // Its authority moved with it: a flag sync from the new host is taken.
    a.e->sendFlagSync();
    EXPECT_TRUE(waitUntil([&] { return b.e->callsOf("record8").size() == 1; }));
}

// The receivers on their own, with fake players and no network.
TEST(EngineReceivers, StateTicksTextRoutingAndKillCounts)
{
    Node n;
    Engine& e = *n.e;
    e.localPlayerId = 1;
    e.onPlayerJoined("moi", 1);
    e.onPlayerJoined("ami", 2);
    e.onPlayerJoined("autre", 3);
    e.playerCount = 3;
    n.player(1)->team = 0;
    n.player(2)->team = 0;
    n.player(3)->team = 1;

    auto state = [&](uint32_t tick, bool alive) {
        netmsg::PlayerStateRecord r;
        r.tick = tick;
        r.bits = alive ? 1 : 0;
        auto bytes = netmsg::encode(r);
        e.onPlayerState(2, bytes.data(), bytes.size());
    };
    state(100, true);
    state(100, true);  // an equal tick is queued
    state(99, true);   // an older one is dropped
    EXPECT_EQ(n.player(2)->snapshots.size(), 2u);
    n.player(2)->dead = false;
    state(150, false);  // alive player reported dead: a smoke puff
    EXPECT_EQ(n.player(2)->smoke, 1);
    EXPECT_TRUE(n.player(2)->snapshots.back().dead);
    e.menuMode = true;  // in the menu only the newest state is kept
    state(200, true);
    EXPECT_EQ(n.player(2)->snapshots.size(), 2u);
    auto shortState = netmsg::encode(netmsg::PlayerStateRecord{});
    e.onPlayerState(2, shortState.data(), 35);
    netmsg::PlayerStateRecord badWeapon;
    badWeapon.weapon = 200;
    badWeapon.tick = 500;
    auto bw = netmsg::encode(badWeapon);
    e.dispatchGameMessage(2, "ami", bw.data(), bw.size());
    EXPECT_EQ(n.player(2)->snapshots.back().tick, 200u);

    e.onTextMessage(2, "ami", "(equipe)bonjour");
    e.onTextMessage(3, "autre", "(equipe)secret");
    e.onTextMessage(3, "autre", "salut");
    e.onTextMessage(1, "moi", "coucou");
    auto lines = e.messagePanel->snapshot();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text, "ami: bonjour");
    EXPECT_EQ(lines[0].colour, 3);
    EXPECT_EQ(lines[1].text, "autre: salut");
    EXPECT_EQ(lines[1].colour, 1);
    EXPECT_EQ(lines[2].text, "moi: coucou");
    EXPECT_EQ(lines[2].colour, 0);

    e.onKillCount(3, 7);
    e.onKillCount(1, 9);  // the local player's own count, come back: ignored
    EXPECT_EQ(n.player(3)->kills, 7);
    EXPECT_EQ(n.player(1)->kills, 0);
}

// A peer flooding valid states fills its queue only up to the bound, oldest dropped first; ticks across
// the sender's clock wrap still count as newer.
TEST(EngineReceivers, AFloodOfStatesKeepsTheQueueBounded)
{
    Node n;
    Engine& e = *n.e;
    e.localPlayerId = 1;
    e.onPlayerJoined("moi", 1);
    e.onPlayerJoined("flot", 2);
    e.playerCount = 2;
    netmsg::PlayerStateRecord r;
    r.bits = 1;
    const uint32_t first = 0xFFFFFFFFu - 5000;  // the sender's clock wraps half-way
    size_t longest = 0;
    for (uint32_t i = 0; i < 100000; ++i) {
        r.tick = first + i / 10;
        r.position[0] = float(i % 1000);
        auto bytes = netmsg::encode(r);
        e.dispatchGameMessage(2, "flot", bytes.data(), bytes.size());
        longest = std::max(longest, n.player(2)->snapshots.size());
    }
    EXPECT_EQ(longest, netmsg::kMaxQueuedStates);
    auto& q = n.player(2)->snapshots;
    ASSERT_EQ(q.size(), netmsg::kMaxQueuedStates);
    EXPECT_EQ(q.back().tick, first + 99999 / 10);  // the newest, past the wrap
    EXPECT_EQ(q.back().position.x, 999.f);
    for (size_t i = 1; i < q.size(); ++i)
        EXPECT_EQ(q[i].position.x, q[i - 1].position.x + 1.f);  // arrival order, no gap
}
