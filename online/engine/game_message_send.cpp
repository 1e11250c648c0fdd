// The senders of the game records: each fills its record and sends it with its type's target, flags and
// player-count condition; the result of the send is not looked at.
#include "core/engine.h"

#include "combat/aplayer.h"
#include "core/math_util.h"
#include "online/game_messages.h"
#include "online/player_profile.h"
#include "platform/core/clock.h"
#include "platform/session/peer_session.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kShotImpactSound = 56; // the first of the four ricochet sounds

// A record type goes out only while playerCount is above its rule's playersAbove: with
// playersAbove 1, a lone player sends nothing and two players do.
bool allowed(const Engine& e, uint8_t type) { return e.playerCount > netmsg::sendRule(type).playersAbove; }

// Without a peer session nothing is sent; the delivery flags come from the type's send rule, and
// the target defaults to every player.
void sendRecord(Engine& e, uint8_t type, const void* data, size_t size, uint32_t target = session::kAllPlayers)
{
    if (e.dpPeer)
        e.dpPeer->sendTo(target, data, size, netmsg::sendRule(type).flags);
}

// The record type is read from the encoded record's first byte, the same byte the receiving
// dispatch switches on.
template <size_t N> void sendRecord(Engine& e, const std::array<uint8_t, N>& rec, uint32_t target = session::kAllPlayers)
{
    sendRecord(e, rec[0], rec.data(), rec.size(), target);
}

void copyVec(float* out, const Vec3f& v)
{
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

} // namespace

// Returns 0 whether the text was sent or held back by the player-count rule.
int Engine::sendTextMessage(const std::string& text)
{
    if (!allowed(*this, netmsg::Text))
        return 0;
    auto rec = netmsg::encodeText(text);
    sendRecord(*this, netmsg::Text, rec.data(), rec.size());
    return 0;
}

void Engine::sendPlayerState()
{
    if (!allowed(*this, netmsg::PlayerState))
        return;
    netmsg::PlayerStateRecord r;
    // The local player is found by its session id; if none matches, no state is sent this frame.
    Aplayer* me = nullptr;
    for (auto& p : players->items)
        if (p->id == uint32_t(localPlayerId))
            me = p.get();
    if (!me)
        return;
    // The yaw and third angle are normalized in place, so the local player's own angles change
    // too, before they are encoded.
    me->angles.y = netmsg::normalizeDegrees(me->angles.y);
    me->angles.z = netmsg::normalizeDegrees(me->angles.z);
    // Bit 1 alive, 2 crouching, 4 airborne, 16 walking, 32 moving with a positive direction; bit 8
    // is not set here.
    r.bits = uint8_t((me->dead ? 0 : 1) | (me->skinModel.crouching ? 2 : 0) | (me->onGround ? 0 : 4) |
                     (me->walking ? 16 : 0) | (me->moveDirection > 0 ? 32 : 0));
    r.pitch = netmsg::encodePitch(me->skinModel.pitch);
    r.yaw = netmsg::encodeAngle(me->angles.y);
    r.third = netmsg::encodeAngle(me->angles.z);
    copyVec(r.position, me->position);
    // The sender's millisecond clock; receivers drop a state whose tick is behind their newest
    // queued one.
    r.tick = platform::clockMs();
    // Animation frames are truncated to whole numbers before narrowing to 16 bits.
    r.lowerFrame = uint16_t(int(me->skinModel.layerFrame[0]));
    r.upperFrame = uint16_t(int(me->skinModel.layerFrame[1]));
    r.lifeCount = uint16_t(me->lifeCount);
    r.weapon = uint8_t(me->weapon);
    r.outfit = uint8_t(me->skin);
    r.lowerSequence = uint8_t(me->skinModel.layerSequence[0]);
    r.upperSequence = uint8_t(me->skinModel.layerSequence[1]);
    sendRecord(*this, netmsg::encode(r));
}

int Engine::broadcastShot(const Vec3f& impact, const Vec3f& origin, const Vec3f& normal, int32_t markKind)
{
    // The pellet's ricochet, heard here whether or not anyone else plays (slot 59 only on a draw of exactly 3).
    playSoundAt(kShotImpactSound + int(randomFloat(0.f, 3.f)), impact.x, impact.y, impact.z);
    // The player-count check comes after the sound, so the shooter always hears the ricochet.
    if (!allowed(*this, netmsg::Shot))
        return 0;
    netmsg::EffectRecord r;
    copyVec(r.a, impact);
    copyVec(r.b, origin);
    copyVec(r.c, normal);
    r.kind = markKind;
    sendRecord(*this, netmsg::encodeEffect(netmsg::Shot, r));
    return 0;
}

int Engine::sendHit(uint32_t victim, float kx, float ky, float kz, uint16_t damage, uint16_t victimLife)
{
    if (!allowed(*this, netmsg::Hit))
        return 0;
    netmsg::HitRecord r;
    r.knockBack[0] = kx;
    r.knockBack[1] = ky;
    r.knockBack[2] = kz;
    r.damage = damage;
    r.victimLife = victimLife;
    r.shooterGameId = gameId;
    r.victim = victim;
    r.shooterAccount = profile ? profile->id : 0;
    // Sent to the victim alone, not to all players; shooterAccount is 0 when no profile is loaded.
    sendRecord(*this, netmsg::encode(r), victim);
    return 0;
}

int Engine::sendDeathNotice(uint32_t killer, float cause)
{
    if (!allowed(*this, netmsg::Death))
        return 0;
    sendRecord(*this, netmsg::encode(netmsg::DeathRecord{cause, killer}));
    return 0;
}

int Engine::sendThrow(float sx, float sy, float sz, float dx, float dy, float dz, int32_t kind)
{
    if (!allowed(*this, netmsg::Throw))
        return 0;
    netmsg::EffectRecord r;
    copyVec(r.a, Vec3f(sx, sy, sz));
    copyVec(r.c, Vec3f(dx, dy, dz));
    r.kind = kind;
    sendRecord(*this, netmsg::encodeEffect(netmsg::Throw, r));
    return 0;
}

void Engine::sendFlagEvent(int code)
{
    if (allowed(*this, netmsg::FlagEvent))
        sendRecord(*this, netmsg::encodeValue(netmsg::FlagEvent, code));
}

int Engine::sendFlagSync()
{
    // Only the hosting machine sends flag state, and receivers accept FlagSync only from the
    // session's host.
    if (!allowed(*this, netmsg::FlagSync) || !hosting)
        return 0;
    // Carrier of flag 0, carrier of flag 1, then the two team scores, in that order.
    netmsg::FlagSyncRecord r{flagCarrier(0), flagCarrier(1), scoreGign, scoreTerro};
    sendRecord(*this, netmsg::encode(r));
    return 0;
}

int Engine::sendKillCount(int32_t kills)
{
    if (allowed(*this, netmsg::KillCount))
        sendRecord(*this, netmsg::encodeValue(netmsg::KillCount, kills));
    return 0;
}

int Engine::sendRadioCall(int32_t slot)
{
    if (allowed(*this, netmsg::Radio))
        sendRecord(*this, netmsg::encodeValue(netmsg::Radio, slot));
    return 0;
}

void Engine::kickCommand(const std::string& text)
{
    // A word of up to 4 characters, one more non-blank character, then the player number: "KILL:2".
    char word[5] = {}, sep[2] = {};
    int n = 0;
    // With "KILL:2", word is "KILL", sep ":" and n 2; with "kill 3" the %1s takes the digit, n
    // stays 0 and nothing is sent.
    std::sscanf(text.c_str(), "%4s%1s%d", word, sep, &n);
    for (char& c : word)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    // Only the host may kick, and n counts players from 1 up to playerCount.
    if (std::strcmp(word, "KILL") != 0 || n < 1 || n > playerCount || hosting != 1)
        return;
    Aplayer* target = players->at(size_t(n - 1));
    // The kick carries the target's session id, which each receiver compares with its own local
    // player id.
    if (target)
        sendRecord(*this, netmsg::encodeValue(netmsg::Kick, int32_t(target->id)));
}
