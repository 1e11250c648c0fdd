// The game-record dispatch and the receivers of text, player state, kick and kill count. The frame applies
// the records the session queued; every one is checked for its length and fields before a receiver sees it.
#include "core/engine.h"

#include "combat/aplayer.h"
#include "online/game_messages.h"
#include "platform/core/clock.h"
#include "platform/session/peer_session.h"
#include "ui/cchat.h"

#include <cstdio>
#include <cstring>

namespace {

// Kick and flag-state records carry the host's authority: any other sender is ignored.
bool fromHost(const Engine& e, uint32_t sender) { return e.dpPeer && sender != 0 && e.dpPeer->hostPlayerId() == sender; }

int localIndex(const Engine& e)
{
    for (size_t i = 0; i < e.players->count(); ++i)
        if (e.players->at(i)->id == uint32_t(e.localPlayerId))
            return int(i);
    return e.localPlayer;
}

} // namespace

void Engine::dispatchGameMessage(uint32_t sender, const char* senderName, const uint8_t* data, size_t size)
{
    if (!data || size == 0)
        return;
    switch (data[0]) {
    case netmsg::Text:
        if (auto t = netmsg::decodeText(data, size))
            onTextMessage(sender, senderName ? senderName : "", *t);
        break;
    case netmsg::PlayerState:
        onPlayerState(sender, data, size);
        break;
    case netmsg::Shot:
    case netmsg::Throw:
        if (auto r = netmsg::decodeEffect(data, size); r && netmsg::isUsable(*r)) {
            if (data[0] == netmsg::Shot)
                onRemoteShot(sender, *r);
            else
                onGrenadeThrow(sender, *r);
        }
        break;
    case netmsg::Hit:
        if (auto r = netmsg::decodeHit(data, size); r && netmsg::isUsable(*r))
            onHitReceived(sender, *r);
        break;
    case netmsg::Death:
        if (auto r = netmsg::decodeDeath(data, size); r && netmsg::isUsable(*r))
            onDeathNotice(sender, *r);
        break;
    case netmsg::FlagEvent:
        if (auto v = netmsg::decodeValue(data, size))
            onFlagEvent(sender, *v);
        break;
    case netmsg::FlagSync:
        if (auto r = netmsg::decodeFlagSync(data, size); r && fromHost(*this, sender))
            onFlagState(sender, *r);
        break;
    case netmsg::Kick:
        if (auto v = netmsg::decodeValue(data, size); v && fromHost(*this, sender))
            onKick(*v);
        break;
    case netmsg::KillCount:
        if (auto v = netmsg::decodeValue(data, size))
            onKillCount(sender, *v);
        break;
    case netmsg::Radio:
        // The slot indexes the sound table: only the radio slots are played.
        if (auto v = netmsg::decodeValue(data, size); v && *v >= netmsg::kFirstRadioSlot && *v <= netmsg::kLastRadioSlot)
            onRadioCall(sender, *v);
        break;
    default:
        break;
    }
}

void Engine::onTextMessage(uint32_t sender, const char* senderName, const std::string& text)
{
    int local = localIndex(*this);
    int from = local;
    for (size_t i = 0; i < players->count(); ++i)
        if (int(i) != local && players->at(i)->id == sender) {
            from = int(i);
            break;
        }
    std::string body = text;
    bool teamOnly = body.compare(0, 8, "(equipe)") == 0;
    if (teamOnly)
        body = body.substr(8);
    std::string line = std::string(senderName) + ": " + body;
    if (!messagePanel)
        return;
    Aplayer* s = players->at(size_t(from));
    Aplayer* me = players->at(size_t(local));
    int senderTeam = s ? s->team : 0, localTeam = me ? me->team : 0;
    if (teamOnly) {
        if (senderTeam == localTeam)
            messagePanel->add(line, 3);
    } else {
        messagePanel->add(line, senderTeam != localTeam ? 1 : 0);
    }
}

void Engine::onPlayerState(uint32_t sender, const uint8_t* data, size_t size)
{
    auto rec = netmsg::decodePlayerState(data, size);
    if (!rec || !netmsg::isUsable(*rec))
        return;
    const netmsg::PlayerStateRecord& r = *rec;
    for (size_t i = 0; i < size_t(playerCount) && i < players->count(); ++i) {
        Aplayer* p = players->at(i);
        if (menuMode)
            while (p->snapshots.size() > 1)
                p->snapshots.pop_front();
        if (!p->present || p->id != sender)
            continue;
        // A state older than the newest one queued arrived late: it is dropped; an equal tick is kept. The
        // sender's clock wraps after 49 days: ticks compare by their difference.
        if (!p->snapshots.empty() && int32_t(r.tick - p->snapshots.back().tick) < 0)
            return;
        PlayerSnapshot s;
        s.position = Vec3f(r.position[0], r.position[1], r.position[2]);
        s.pitch = netmsg::decodePitch(r.pitch);
        s.angles = Vec3f(0.f, float(netmsg::decodeAngle(r.yaw)), float(netmsg::decodeAngle(r.third)));
        s.tick = r.tick;
        s.lowerFrame = r.lowerFrame;
        s.lowerSequence = r.lowerSequence;
        s.upperFrame = r.upperFrame;
        s.upperSequence = r.upperSequence;
        s.crouching = r.bits & 2;
        s.airborne = r.bits & 4;
        s.spare = r.bits & 8;
        s.walking = r.bits & 16;
        s.direction = (r.bits & 32) ? 1 : -1;
        if (r.bits & 1) {
            p->spectator = false;
            s.dead = false;
        } else {
            if (!p->dead)
                p->emitSmoke();
            s.dead = true;
        }
        p->remoteWeapon = r.weapon;
        p->remoteSkin = r.outfit;
        // The life counter goes one up at each death of its player: it is that player's deaths on every machine.
        p->lifeCount = r.lifeCount;
        p->deaths = r.lifeCount;
        p->stateReceived = true;
        p->stateReceivedMs = platform::clockMs();
        p->inVehicle = false;
        while (p->snapshots.size() >= netmsg::kMaxQueuedStates)
            p->snapshots.pop_front();
        p->snapshots.push_back(s);
        // A carrier who dies by its own key (suicide, side change) sends no death notice: its states saying
        // dead are how the other machines learn it, and each sends its flag home as the carrier's own did.
        if (s.dead && ctfMode)
            returnFlagOf(sender);
    }
}

void Engine::onKick(int32_t target)
{
    for (auto& p : players->items)
        if (p->id == uint32_t(target) && messagePanel) {
            char line[128];
            std::snprintf(line, sizeof line, "%s s'est fait virer de la partie", p->name);
            messagePanel->add(line, 2);
        }
    if (target == localPlayerId && !operatorMode) {
        menuMode = true;
        kicked = 1;
    }
}

void Engine::onKillCount(uint32_t sender, int32_t kills)
{
    if (playerCount <= 0)
        return;
    int local = localIndex(*this);
    for (size_t i = 0; i < players->count(); ++i)
        if (int(i) != local && players->at(i)->id == sender)
            players->at(i)->kills = kills;
}
