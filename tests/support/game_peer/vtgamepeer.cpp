// vtgamepeer: the game's own session code in a separate process for multi-process tests.
// "vtgamepeer host NAME MAP [SECONDS [PORT COUNT]]" hosts a LAN game with an Engine (no window), on the first
// free port of [PORT, PORT + COUNT) when given (else any), prints "PORT n", prints "REC type sender hex" for
// every record the rules' receivers get, and once three players are in sends a text, a shot and a flag sync.
// It lives at most SECONDS (default 20).
#include "combat/aplayer.h"
#include "core/engine.h"
#include "online/game_messages.h"
#include "online/player_profile.h"
#include "platform/session/peer_session.h"
#include "tests/support/wait_deadlines.h"
#include "ui/cchat.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

std::mutex outMu;

template <size_t N> void print(uint32_t sender, const std::array<uint8_t, N>& bytes)
{
    std::lock_guard lk(outMu);
    std::printf("REC %d %u ", int(bytes[0]), sender);
    for (uint8_t b : bytes)
        std::printf("%02x", b);
    std::printf("\n");
    std::fflush(stdout);
}

class PrintingEngine : public Engine {
public:
    void onPlayerJoined(const char* name, uint32_t id) override
    {
        auto p = std::make_unique<Aplayer>();
        p->id = id;
        std::snprintf(p->name, sizeof p->name, "%s", name);
        p->present = true;
        players->items.push_back(std::move(p));
    }
    int onPlayerLeft(const char*, uint32_t id) override
    {
        std::erase_if(players->items, [&](auto& p) { return p->id == id; });
        return 0;
    }
    void onRemoteShot(uint32_t s, const netmsg::EffectRecord& r) override { print(s, netmsg::encodeEffect(netmsg::Shot, r)); }
    void onHitReceived(uint32_t s, const netmsg::HitRecord& r) override { print(s, netmsg::encode(r)); }
    void onDeathNotice(uint32_t s, const netmsg::DeathRecord& r) override { print(s, netmsg::encode(r)); }
    void onGrenadeThrow(uint32_t s, const netmsg::EffectRecord& r) override { print(s, netmsg::encodeEffect(netmsg::Throw, r)); }
    void onFlagEvent(uint32_t s, int32_t code) override { print(s, netmsg::encodeValue(netmsg::FlagEvent, code)); }
    void onFlagState(uint32_t s, const netmsg::FlagSyncRecord& r) override { print(s, netmsg::encode(r)); }
    void onRadioCall(uint32_t s, int32_t slot) override { print(s, netmsg::encodeValue(netmsg::Radio, slot)); }
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4 || std::strcmp(argv[1], "host") != 0) {
        std::fprintf(stderr, "usage: vtgamepeer host NAME MAP [SECONDS [PORT COUNT]]\n");
        return 2;
    }
    int seconds = argc > 4 ? std::atoi(argv[4]) : 20;
    session::Options o;
    o.port = argc > 6 ? uint16_t(std::atoi(argv[5])) : 0;
    o.portRange = argc > 6 ? uint16_t(std::atoi(argv[6])) : 1;
    o.enumRetryMs = 100;
    // No test wants a member let go: a member held back by a loaded machine stays (a time-out only a dead peer
    // reaches).
    o.timeoutMs = testsupport::kGenerousWaitMs;
    o.pingIntervalMs = 100;
    session::PeerSession peer(o);
    auto e = std::make_unique<PrintingEngine>();
    e->dpPeer = &peer;
    e->applicationGuid = std::make_unique<session::Guid>(*session::Guid::parse("{69FB063E-7655-220B-0115-276C968EA977}"));
    e->profile = std::make_shared<PlayerProfile>();
    std::snprintf(e->profile->name, sizeof e->profile->name, "%s", argv[2]);
    std::snprintf(e->mapName, sizeof e->mapName, "%s", argv[3]);
    std::snprintf(e->downloadHost, sizeof e->downloadHost, "dl.example");
    e->lanMode = true;
    e->teamMode = true;
    e->messagePanel = std::make_unique<Cchat>(0.f, 0.f, 100.f, nullptr);
    if (e->initializeSession() != 0 || e->prepareSessionSearch() != 0 || e->hostSession() != 0)
        return 1;
    {
        std::lock_guard lk(outMu);
        std::printf("PORT %u\n", unsigned(peer.listenPort()));
        std::fflush(stdout);
    }
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    bool sent = false;
    while (std::chrono::steady_clock::now() < end) {
        // The frame's start: what the session received takes effect here.
        e->applyHandedOverWork();
        if (!sent && e->playerCount == 3) {
            sent = true;
            e->sendTextMessage("depuis l'enfant");
            e->broadcastShot(Vec3f(7, 8, 9), Vec3f(1, 1, 1), Vec3f(0, 1, 0), 0);
            e->scoreGign = 2;
            e->sendFlagSync();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    peer.close();
    e->releaseOnlineServices();
    return 0;
}
