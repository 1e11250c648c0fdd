// The threads' rule under ThreadSanitizer: the session's handlers queue on a second thread while the main thread
// applies the queue at the frame's start, ticks and draws the HUD and changes the forms; the account service's
// answers come back through the frame's tasks.
#include "tests/online/engine_session_fixture.h"

#include "online/peer_context.h"
#include "online/session_threads.h"
#include "online/web_client.h"
#include "support/account_service/account_service_double.h"
#include "support/ui/recording_renderer.h"
#include "ui/hud.h"
#include "support/patient_web_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

using enginetest::RecordingEngine;

// The hit receiver as the rules will have it: a damage marker on the HUD.
class HudEngine : public RecordingEngine {
public:
    void onHitReceived(uint32_t sender, const netmsg::HitRecord& record) override
    {
        RecordingEngine::onHitReceived(sender, record);
        hud->addDamageMarker(record.knockBack[0]);
    }
};

session::SessionEvent playerEvent(session::EventKind kind, uint32_t id, const char* name, bool local = false,
                                  void* context = nullptr)
{
    session::SessionEvent ev;
    ev.kind = kind;
    ev.player = id;
    ev.name = name;
    ev.isLocal = local;
    ev.playerContext = context;
    return ev;
}

// Creates a player through the handler and gives back the context the session would keep for it.
void* createPlayer(Engine& e, uint32_t id, const char* name, bool local = false)
{
    auto ev = playerEvent(session::EventKind::CreatePlayer, id, name, local);
    directPlayMessageHandler(e, ev);
    return ev.playerContext;
}

void destroyPlayer(Engine& e, uint32_t id, const char* name, void* context)
{
    auto ev = playerEvent(session::EventKind::DestroyPlayer, id, name, false, context);
    directPlayMessageHandler(e, ev);
}

} // namespace

TEST(FrameTasks, RunInOrderAndATaskPostedByATaskWaitsForTheNextFrame)
{
    FrameTasks tasks;
    std::string seen;
    tasks.post([&] { seen += 'a'; });
    tasks.post([&] {
        seen += 'b';
        tasks.post([&] { seen += 'c'; });
    });
    tasks.post({}); // an empty task is not queued
    EXPECT_EQ(tasks.run(), 2u);
    EXPECT_EQ(seen, "ab");
    EXPECT_EQ(tasks.pending(), 1u);
    EXPECT_EQ(tasks.run(), 1u);
    EXPECT_EQ(seen, "abc");
}

TEST(SessionThreads, HandlersQueueWhileTheFrameAppliesTicksAndDraws)
{
    RecordingRenderer rec;
    test::AccountServiceDouble svc{0x5eedu};
    svc.answer("set_server", "<r>77</r>");
    svc.answer("joinserver", "<r>31</r>");

    HudEngine e;
    enginetest::makeSessionWidgets(e);
    e.messagePanel = std::make_unique<Cchat>(0.f, 0.f, 100.f, nullptr);
    e.hud = std::make_unique<Hud>("g", "a", "s", "h", "p", "l");
    e.web = testsupport::patientWebClient(0x5eedu);
    e.web->setAccountHost(svc.host());
    e.profile = std::make_shared<PlayerProfile>();
    std::strcpy(e.profile->name, "moi");
    e.profile->id = 9;
    e.lanMode = false;
    e.teamMode = true;
    e.operatorMode = true;
    std::strcpy(e.mapName, "de_test");
    e.inputBoxAt(menuwidget::kRulesBox)->setText("regles 0");
    e.publishSessionSnapshot();

    constexpr int kHits = 200;
    std::atomic<bool> done{false};
    void* me = nullptr;
    std::thread dispatch([&] {
        me = createPlayer(e, 7, "moi", true);
        void* other = createPlayer(e, 8, "autre");
        netmsg::HitRecord hit;
        hit.victim = 7;
        hit.damage = 10;
        for (int i = 0; i < kHits; ++i) {
            hit.knockBack[0] = float(i);
            const auto bytes = netmsg::encode(hit);
            session::SessionEvent ev = playerEvent(session::EventKind::Receive, 8, "autre", false, other);
            ev.data.assign(bytes.begin(), bytes.end());
            directPlayMessageHandler(e, ev);
            if (i % 50 == 0) {
                const uint32_t id = 100 + uint32_t(i);
                destroyPlayer(e, id, "passant", createPlayer(e, id, "passant"));
            }
        }
        auto migrate = playerEvent(session::EventKind::HostMigrate, 7, "moi");
        directPlayMessageHandler(e, migrate);
        destroyPlayer(e, 8, "autre", other);
        done = true;
    });

    // The main thread meanwhile: the frame's start, the HUD, the forms the registration reads.
    auto frameStart = [&] { e.applyHandedOverWork(); };
    for (int frame = 1; !done; ++frame) {
        frameStart();
        e.hud->tick(1e-5f);
        rec.quads.clear();
        rec.triangles.clear();
        rec.bitmapTexts.clear();
        e.hud->draw(800, 600, 1, 2, 100, 50, e.playerCount, "ak47", 0.f);
        e.inputBoxAt(menuwidget::kRulesBox)->setText("regles " + std::to_string(frame));
        e.operatorMode = true;
        e.maxPlayers = 6;
        std::this_thread::yield();
    }
    dispatch.join();
    // The kick record's receiver: an operator stays.
    e.onKick(7);
    // The service's answers come back through the frame.
    ASSERT_TRUE(enginetest::waitUntil([&] {
        frameStart();
        return e.gameId == 31 && e.serverKey == 77;
    })) << "the registration's answers in the frame: gameId " << e.gameId << ", serverKey " << e.serverKey;

    EXPECT_EQ(e.callsOf("record4").size(), size_t(kHits));
    EXPECT_EQ(e.hud->markerCount(), size_t(kHits));
    EXPECT_LT(e.hud->damagePulseTime(), 1.f);
    EXPECT_EQ(e.kicked, 0);
    EXPECT_FALSE(e.menuMode);
    EXPECT_EQ(e.playerCount, 1);
    EXPECT_EQ(e.hosting, 1);
    EXPECT_EQ(e.state, MenuState::Hosting);
    ASSERT_EQ(svc.requests("joinserver").size(), 1u);
    const auto reg = svc.requests("set_server");
    ASSERT_EQ(reg.size(), 1u);
    EXPECT_EQ(reg[0].param("LECOMMENT"), "de_test");
    EXPECT_EQ(reg[0].param("CFT"), "2");
    EXPECT_EQ(reg[0].param("DESC").rfind("regles ", 0), 0u) << reg[0].param("DESC");

    // A player leaving restarts the players pulse only when the frame applies the leave.
    e.hud->tick(0.5f);
    std::thread([&] { destroyPlayer(e, 7, "moi", me); }).join();
    EXPECT_GE(e.hud->playersPulse, 0.5f);
    EXPECT_EQ(e.playerCount, 1);
    e.applySessionEvents();
    EXPECT_EQ(e.hud->playersPulse, 0.f);
    EXPECT_EQ(e.playerCount, 0);

    e.releaseOnlineServices();
}
