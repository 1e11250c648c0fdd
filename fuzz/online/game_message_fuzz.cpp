// Feeds any bytes to the game-record dispatch of an Engine with three players, as a record from one of
// them, and to the rules-text and connect-reply readers; nothing may read outside the record.
#include "combat/aplayer.h"
#include "core/engine.h"
#include "online/game_messages.h"
#include "ui/cchat.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

Engine& engine()
{
    static Engine* e = [] {
        auto* en = new Engine();
        en->messagePanel = std::make_unique<Cchat>(0.f, 0.f, 10.f, nullptr);
        en->localPlayerId = 1;
        for (uint32_t id = 1; id <= 3; ++id) {
            auto p = std::make_unique<Aplayer>();
            p->id = id;
            p->present = true;
            p->team = int(id % 2);
            std::snprintf(p->name, sizeof p->name, "p%u", id);
            en->players->items.push_back(std::move(p));
        }
        en->playerCount = 3;
        return en;
    }();
    return *e;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    Engine& e = engine();
    // The first byte picks the sender (one of the players, or a stranger); the rest is the record, copied
    // so that a read past its end is caught.
    uint32_t sender = data[0] % 4 + 1;
    std::vector<uint8_t> record(data + 1, data + size);
    e.dispatchGameMessage(sender, "p", record.empty() ? nullptr : record.data(), record.size());
    {
        // The receiver bounds each player's state queue itself, whatever the records.
        for (auto& p : e.players->items)
            if (p->snapshots.size() > netmsg::kMaxQueuedStates)
                std::abort();
    }
    if (e.messagePanel->lineCount() > 10)
        e.messagePanel->clear();
    netmsg::parseRules(record.data(), record.size());
    auto reply = netmsg::parseConnectReply(record.data(), record.size());
    if (reply.mapName.size() > 256 || reply.downloadHost.size() > 50)
        std::abort();
    return 0;
}

extern "C" std::vector<std::vector<uint8_t>> vtFuzzSeeds()
{
    auto withSender = [](uint8_t s, auto rec) {
        std::vector<uint8_t> out{s};
        out.insert(out.end(), rec.begin(), rec.end());
        return out;
    };
    netmsg::PlayerStateRecord st;
    st.bits = 1;
    st.tick = 1000;
    return {
        withSender(1, netmsg::encodeText("bonjour")),
        withSender(2, netmsg::encodeText("(equipe)salut")),
        withSender(1, netmsg::encode(st)),
        withSender(1, netmsg::encodeEffect(netmsg::Shot, {})),
        withSender(2, netmsg::encode(netmsg::HitRecord{{0, 0, 1}, 30, 0, 1, 1, 1})),
        withSender(2, netmsg::encode(netmsg::DeathRecord{1000.f, 1})),
        withSender(1, netmsg::encodeEffect(netmsg::Throw, {})),
        withSender(1, netmsg::encodeValue(netmsg::FlagEvent, 2)),
        withSender(0, netmsg::encode(netmsg::FlagSyncRecord{1, 2, 3, 4})),
        withSender(0, netmsg::encodeValue(netmsg::Kick, 2)),
        withSender(2, netmsg::encodeValue(netmsg::KillCount, 3)),
        withSender(2, netmsg::encodeValue(netmsg::Radio, 45)),
        withSender(0, netmsg::formatRules("CFT", 1, std::string(29, '*'), 1)),
        withSender(0, netmsg::formatConnectReply("de_test", "dl")),
    };
}
