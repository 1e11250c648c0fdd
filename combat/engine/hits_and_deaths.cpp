// Hits and deaths as every peer keeps them: a hit on this machine's player, a death its victim announces (the
// kill feed, the killer's score, the account service's reports), the local player's two deaths, the camera's
// follow target while dead, and the screen shake.
//
// Whom the receivers believe. Nobody has authority over a fight: the victim's machine decides the damage it
// takes and announces its own death, and each machine counts its own kills. The one thing a record cannot
// forge is its sender, which the session names: a hit's shooter is its sender (a hit from a peer who is no
// longer in the player list is dropped, its position being unknown), and a death notice's victim is its
// sender, and a victim dies once per life: its next notice counts after its states show it alive again, and
// no sooner than the respawn delay after the last death of it this machine took (less a margin for the
// notices' unequal travel), unless a round's restart brought everyone back meanwhile. Its states alone would
// let a peer invent lives as fast as it sends. The rest is taken as the peer wrote it: the damage of a hit and
// the killer a death names. So any peer can still hurt the player it names, or credit one kill a life to whom
// it likes; the game trusts its peers.
//
// The two receivers run on the frame, which applies the records the session queued; the account-service
// reports run on request threads. The local player's dead flag is set together with its respawn delay, so that
// the frame never sees it dead with the previous life's delay run out (which would respawn it at once while
// the fire key is held).
#include "core/engine.h"

#include "combat/aplayer.h"
#include "core/math_util.h"
#include "online/game_messages.h"
#include "online/player_profile.h"
#include "online/web_client.h"
#include "platform/core/clock.h"
#include "ui/cchat.h"
#include "ui/hud.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr uint16_t kHeadshotDamage = 1000;
// The respawn delays after a death, and the shortest time between two deaths of one player that a peer's
// notices may show: the short delay less what one notice may have been held up more than the other.
constexpr float kRespawnDelay = 5.f, kLongRespawnDelay = 10.f;
constexpr uint32_t kNoticeLatencyMarginMs = 1000;
constexpr uint32_t kShortestLifeMs = uint32_t(kRespawnDelay * 1000.f) - kNoticeLatencyMarginMs;
constexpr int kHeadshotSound = 16, kFirstVoiceSound = 20, kBreathSound = 29, kFirstHitSound = 54;

// The local player, or null while it has not joined.
Aplayer* localOf(const Engine& e)
{
    if (!e.players || e.localPlayer < 0)
        return nullptr;
    Aplayer* p = e.players->at(size_t(e.localPlayer));
    return p && p->isLocal ? p : nullptr;
}

// The entries the rules' loops visit: the list's players that the session has counted.
size_t countedPlayers(const Engine& e)
{
    return e.players ? std::min(size_t(std::max(0, e.playerCount)), e.players->count()) : 0;
}

// v scaled to length 1, or the zero vector (a player hit by its own shot stands where its shooter stands).
Vec3f unitOrZero(const Vec3f& v)
{
    const float length = v.length();
    return length > 0.f ? v * (1.f / length) : Vec3f();
}

// The next of the four voices 1, 2, 3, 0, 1, ...
int32_t nextVoice(int32_t& counter)
{
    counter = counter + 1 > 3 ? 0 : counter + 1;
    return counter;
}

void playAtLocalPlayer(Engine& e, int slot)
{
    const Vec3f at = e.localPlayerPosition();
    e.playSoundAt(slot, at.x, at.y, at.z);
}

// The local player stopped and dead; a death by a kill also ends its life in the
// counts. False when there is no local player.
bool layLocalPlayerDown(Engine& e, bool killed)
{
    Aplayer* me = localOf(e);
    if (!me)
        return false;
    me->velocity = Vec3f();
    me->dead = true;
    if (killed) {
        ++me->lifeCount;
        ++me->deaths;
    }
    return true;
}

// What a death of the local player sets besides its record: the respawn delay, the follow target, and in
// capture the flag the carried flag sent home (a long delay for the team-change key), in team mode the wait
// for the round's end. Main thread.
void waitAfterDeath(Engine& e, bool longDelay)
{
    e.respawnDelay = kRespawnDelay;
    e.followTarget = e.chooseFollowTarget();
    if (e.ctfMode) {
        e.returnFlagOf(uint32_t(e.localPlayerId));
        if (longDelay)
            e.respawnDelay = kLongRespawnDelay;
    } else if (e.teamMode) {
        e.roundState = -2;
    }
}

} // namespace

void Engine::onHitReceived(uint32_t sender, const netmsg::HitRecord& hit)
{
    // A hit travels to its victim only: a record naming another player is not this machine's to apply.
    const auto self = uint32_t(localPlayerId);
    if (sender == 0 || self == 0 || hit.victim != self)
        return;
    const bool shot = hit.knockBack[0] == 0.f && hit.knockBack[1] == 0.f; // a blast carries its centre
    const bool headshot = hit.damage == kHeadshotDamage;
    Aplayer* me = localOf(*this);
    // A hit aimed at an earlier life (the victim has died since the shooter saw it) is stale.
    if (!me || me->id != self || !me->present || uint16_t(me->lifeCount) != hit.victimLife ||
        size_t(localPlayer) >= countedPlayers(*this))
        return;
    const Aplayer* shooter = nullptr;
    for (size_t i = 0; i < countedPlayers(*this) && !shooter; ++i)
        if (const Aplayer* p = players->at(i); p && p->id == sender)
            shooter = p;
    if (!shooter)
        return;

    me->emitHitPuff();
    const Vec3f at = me->position;
    playSoundAt(kFirstHitSound + int(randomFloat(0.f, 1.f)), at.x, at.y, at.z);
    // Operator mode and capture the flag's warm-up show the hit and leave the health alone.
    if (operatorMode || (ctfMode && roundState == 1))
        return;

    me->health = std::max(me->health - int(hit.damage), 0);
    // The HUD marks where the shot came from; one's own shot (damage mode 2) comes from nowhere.
    Vec3f towardShooter = shooter->position - me->position;
    towardShooter.z = 0.f;
    towardShooter = unitOrZero(towardShooter);
    if (hud && towardShooter.length() > 0.f) {
        const float angle = std::acos(std::clamp(towardShooter.x, -1.f, 1.f));
        hud->addDamageMarker(towardShooter.y < 0.f ? -angle : angle);
    }
    const Vec3f away = unitOrZero(me->position - shooter->position);
    if (me->health > 0) {
        if (shot)
            me->knockBack += away * 40.f;
        if (!me->dead && hit.damage > 10)
            playSoundAt(kBreathSound, at.x, at.y, at.z);
        return;
    }
    // A shot throws the body away from the shooter and up; a blast leaves it where it falls.
    Vec3f push;
    if (shot) {
        push = away * 2.f;
        push.z = 1.f;
    }
    me->velocity = push;
    if (me->dead)
        return;
    // Later hits of the life that ends here are stale from now on.
    ++me->lifeCount;
    ++me->deaths;
    sendDeathNotice(sender, float(hit.damage));
    if (shot && headshot)
        playAtLocalPlayer(*this, kHeadshotSound);
    me->dead = true;
    playAtLocalPlayer(*this, kFirstVoiceSound + nextVoice(deathVoice));
    waitAfterDeath(*this, false);
    // The death report waits for the service on a thread of its own; the profile outlives the session.
    if (registersGames())
        web->startSeFaireTuer(profile.get(), hit.shooterAccount, gameId, hit.shooterGameId, headshot ? 1 : 0);
}

void Engine::onDeathNotice(uint32_t sender, const netmsg::DeathRecord& death)
{
    // The sender is the victim; the killer is whoever the victim names.
    const auto self = uint32_t(localPlayerId);
    const bool headshot = death.cause == float(kHeadshotDamage);
    if (!players || sender == 0)
        return;
    int victim = -1, killer = -1;
    for (size_t i = 0; i < players->count(); ++i) {
        const Aplayer* p = players->at(i);
        if (p && p->id == sender)
            victim = int(i);
        if (p && p->id == death.killer)
            killer = int(i);
    }
    if (victim < 0)
        return;
    Aplayer& v = *players->at(size_t(victim));
    // A victim dies once per life: another peer whose death this machine already took (and whose states
    // have not shown it alive since) credits nobody and prints nothing. This machine's own notice comes
    // back after its own player was laid down, and still prints its line.
    if (v.id != self && v.deathAnnounced)
        return;
    // Nor does it die again before it can have respawned, whatever its states say.
    const uint32_t now = platform::clockMs();
    if (v.id != self && v.deathTaken && now - v.deathTakenMs < kShortestLifeMs)
        return;
    char line[160];
    const bool killerElsewhere = killer >= 0 && killer != victim;
    if (killerElsewhere) {
        const Aplayer& k = *players->at(size_t(killer));
        std::snprintf(line, sizeof line, "%s a tue %s %s", k.name, v.name, headshot ? "(headshot)" : "");
        if (killFeed)
            killFeed->add(line, k.team);
    } else {
        std::snprintf(line, sizeof line, killer < 0 ? "%s est mort" : "%s s'est suicide", v.name);
        if (killFeed)
            killFeed->add(line, 0);
    }
    // The local player's own notice comes back after this machine laid it down.
    if (v.id != self)
        v.dead = true;
    v.deathAnnounced = true;
    v.deathTaken = true;
    v.deathTakenMs = now;

    const bool localKiller = self != 0 && death.killer == self;
    const bool counts = localKiller && sender != self; // a suicide adds no kill
    if (localKiller) {
        if (headshot)
            playAtLocalPlayer(*this, kHeadshotSound);
        if (counts) {
            if (profile)
                ++profile->score;
            ++killCount;
            if (Aplayer* me = localOf(*this))
                me->kills = killCount;
            sendKillCount(killCount);
        }
        playAtLocalPlayer(*this, kFirstVoiceSound + nextVoice(killVoice));
    }
    if (killerElsewhere && followTarget == int32_t(sender))
        followTarget = chooseFollowTarget();
    if (ctfMode)
        returnFlagOf(sender);
    // A kill may have changed the grade: the service is asked on a thread of its own.
    if (counts && registersGames())
        web->startGetNiveauGrade(profile.get());
}

void Engine::markLocalPlayerDead()
{
    if (layLocalPlayerDown(*this, false))
        waitAfterDeath(*this, true);
}

void Engine::onLocalPlayerKilled(int longDelay)
{
    if (!layLocalPlayerDown(*this, true))
        return;
    playAtLocalPlayer(*this, kFirstVoiceSound + nextVoice(deathVoice));
    waitAfterDeath(*this, longDelay != 0);
}

int32_t Engine::chooseFollowTarget()
{
    const int32_t self = localPlayerId;
    // Half of the time the camera stays on the own body.
    if (int(randomFloat(0.f, 2.f)) == 1)
        return self;
    const Aplayer* me = localOf(*this);
    if (!me)
        return self;
    int32_t chosen = self;
    for (size_t i = 0; i < countedPlayers(*this); ++i)
        if (const Aplayer* p = players->at(i); p && !p->dead && p->team == me->team)
            chosen = int32_t(p->id);
    return chosen;
}

void Engine::updateViewPunch(float dt)
{
    const float t = viewPunchTime;
    if (t < 7.f) {
        viewPunch = -std::sin(-50.f * t) * std::exp(1.f - t) / 5.f;
        viewPunchTime = t + dt;
    } else {
        viewPunch = 0.f;
    }
}
