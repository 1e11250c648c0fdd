// Capture the flag on the Engine: the four objects set up from the map, drawn, taken, carried and brought home
// by the frame, the flag events and the host's flag state as the frame applies them, flags sent home and the
// round restarted after a capture.
//
// Flag events and flag states are applied by the frame, which owns carriers, scores, the round state and the
// flags' sounds, so a capture is judged against the carriers the frame sees and the host's answer reads them
// in one piece. A peer's "taken" and "captured" count only where its newest state puts it (within reach
// of the flag, or of its own base, by a state recent enough), a "taken" only for a flag nobody carries, and
// neither while a round that a capture began warms up (combat/round_rules.h); the host answers each peer's
// asks for the flag state once a second at most, in every mode: the answer is how a joiner, or a game after a
// host change, learns the team scores. Its carriers count only where a take would: early in a round that a
// capture began they are the last round's, and a carrier this machine holds dead or gone takes nothing from it;
// the host takes nothing from its own answer, which comes back to it.
#include "core/engine.h"

#include "combat/aflag.h"
#include "combat/aplayer.h"
#include "combat/round_rules.h"
#include "combat/team_names.h"
#include "core/sn_sound.h"
#include "online/game_messages.h"
#include "platform/core/clock.h"
#include "platform/session/peer_session.h"
#include "ui/cchat.h"
#include "world/world.h"

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>

namespace {

constexpr int kReturnSoundSlot = 35, kTakenSoundSlot = 36, kScoreSoundSlot = 37, kRoundWonSoundSlot = 36;

Aplayer* presentPlayer(const PlayerList& list, uint32_t id)
{
    for (size_t i = 0; i < list.count(); ++i)
        if (Aplayer* p = list.at(i); p && p->present && p->id == id)
            return p;
    return nullptr;
}

// Whether this machine holds p dead: as the frame shows it, or as p's newest state says, which the frame shows
// only once its interpolation gets there (the state has already sent p's flag home).
bool seenDead(const Aplayer& p)
{
    return p.dead || (p.stateReceived && !p.snapshots.empty() && p.snapshots.back().dead);
}

// Whether p's newest state stands within reach of a point: its pick-up or capture distance, widened by what p
// can have covered since that state was sent. A peer that sent no state, or none lately, is nowhere.
bool stateWithinReach(const Aplayer& p, const Vec3f& point, uint32_t now)
{
    if (!p.stateReceived || p.snapshots.empty())
        return false;
    return (p.snapshots.back().position - point).length() < flagReach(now - p.stateReceivedMs);
}

// Whether the host answers this asker of the flag state now (and notes the answer). Askers last answered
// longer ago than the spacing are forgotten, so the table holds the last second's askers only.
bool answerAskNow(std::unordered_map<uint32_t, uint32_t>& answered, uint32_t asker, uint32_t now)
{
    std::erase_if(answered, [now](const auto& e) { return now - e.second >= kFlagAskSpacingMs; });
    return answered.try_emplace(asker, now).second;
}

// A round's restart brings every player back at once: their next deaths count however soon they come.
void forgetTakenDeaths(const PlayerList& list)
{
    for (size_t i = 0; i < list.count(); ++i)
        if (Aplayer* p = list.at(i))
            p->deathTaken = false;
}

int indexOf(const PlayerList& list, const Aplayer* p)
{
    for (size_t i = 0; i < list.count(); ++i)
        if (list.at(i) == p)
            return int(i);
    return -1;
}

} // namespace

uint32_t Engine::currentHostId() const
{
    if (hosting)
        return uint32_t(localPlayerId);
    return dpPeer ? dpPeer->hostPlayerId() : 0;
}

void Engine::setupFlags()
{
    world::FlagPlaces places = world::flagPlaces();
    struct Setup {
        int team, model, skinFamily;
        Vec3f home;
    } setup[4] = {{0, 0, 2, places.flagGign}, {1, 1, 1, places.flagTerro}, {0, 2, 1, places.captureGign}, {1, 3, 2, places.captureTerro}};
    for (int i = 0; i < 4; ++i) {
        AFlag& f = *flags[size_t(i)];
        f.setModel(flagModels, setup[i].model, int(flagModels.size()));
        f.team = setup[i].team;
        f.home = setup[i].home;
        f.model.selectSkinFamily(setup[i].skinFamily);
        if (i < 2 && sounds) {
            f.setReturnSound(&sounds[kReturnSoundSlot]);
            f.setTakenSound(&sounds[kTakenSoundSlot]);
            f.setScoreSound(&sounds[kScoreSoundSlot]);
        }
    }
}

void Engine::placeFlags()
{
    setupFlags();
    if (!ctfMode)
        return;
    flags[kFlagTerro]->reset();
    flags[kFlagGign]->reset();
    flags[kBaseTerro]->position = flags[kBaseTerro]->home;
    flags[kBaseGign]->position = flags[kBaseGign]->home;
}

void Engine::clearFlagCarriers()
{
    flags[kFlagGign]->carrier = 0;
    flags[kFlagTerro]->carrier = 0;
}

uint32_t Engine::flagCarrier(int team) { return team == 0 || team == 1 ? flags[size_t(team)]->carrier : 0; }

void Engine::returnFlagOf(uint32_t playerId)
{
    if (playerId == 0)
        return;
    if (flags[kFlagTerro]->carrier == playerId) {
        if (messagePanel)
            messagePanel->add("-->Le Flag des TERRO est replace", 2);
        flags[kFlagTerro]->reset();
    } else if (flags[kFlagGign]->carrier == playerId) {
        if (messagePanel)
            messagePanel->add("-->Le Flag des COUNTER est replace", 2);
        flags[kFlagGign]->reset();
    }
}

void Engine::drawFlags(float dt)
{
    for (const std::unique_ptr<AFlag>& f : flags)
        f->frameStep = dt;
    // The bases first, then the flags, which may stand over them.
    for (int i : {kBaseGign, kBaseTerro, kFlagTerro, kFlagGign})
        flags[size_t(i)]->draw();
}

void Engine::updateFlags()
{
    const uint32_t myId = uint32_t(localPlayerId);
    bool joined = false, alive = false;
    int team = 0;
    Vec3f at;
    if (const Aplayer* me = players->at(size_t(std::max(localPlayer, 0))); me && me->isLocal && me->id == myId) {
        joined = true;
        alive = !me->dead;
        team = me->team;
        at = me->position;
    }
    const int ownFlag = team == 0 ? kFlagGign : kFlagTerro, otherFlag = team == 0 ? kFlagTerro : kFlagGign;
    const int ownBase = team == 0 ? kBaseGign : kBaseTerro;

    // A dead player holds no flag: its death sends the flag home, and its body must not take one back.
    if (joined && alive && myId != 0 && flags[size_t(otherFlag)]->tryPickUp(myId, at, team))
        sendFlagEvent(kFlagTaken);

    // Carried flags ride 60 units above their carriers; the others stand at home.
    for (int i : {kFlagGign, kFlagTerro})
        flags[size_t(i)]->position = flags[size_t(i)]->home;
    for (size_t i = 0; i < players->count(); ++i) {
        const Aplayer* p = players->at(i);
        if (!p || !p->present)
            continue;
        for (int f : {kFlagTerro, kFlagGign})
            if (flags[size_t(f)]->carrier == p->id)
                flags[size_t(f)]->position = p->position + Vec3f(0.f, 0.f, 60.f);
    }

    // The scoring itself happens on every machine when the event comes back; this frame only starts the new
    // round here.
    if (joined && alive && myId != 0 && flags[size_t(ownBase)]->canCapture(flags[size_t(otherFlag)]->carrier, myId, at, team)) {
        sendFlagEvent(kFlagCaptured);
        flags[size_t(ownFlag)]->playScoreSound();
        roundState = kRoundDue;
        roundAfterCapture = true;
    }
}

void Engine::startNewRound()
{
    if (messagePanel)
        messagePanel->add("NOUVELLE PARTIE", 2);
    if (ctfMode) {
        flags[kFlagTerro]->reset();
        flags[kFlagGign]->reset();
        flags[kBaseGign]->position = flags[kBaseGign]->home;
        flags[kBaseTerro]->position = flags[kBaseTerro]->home;
    }
    respawnPlayer(localPlayer);
}

void Engine::announcePlayerEvent(int index, const char* text)
{
    Aplayer* p = players->at(size_t(index));
    if (!messagePanel || !p)
        return;
    messagePanel->add(std::string(teamName(p->team)) + " " + p->name, 2);
    messagePanel->add(text, 2);
}

void Engine::onFlagEvent(uint32_t sender, int32_t code)
{
    Aplayer* from = presentPlayer(*players, sender);
    FlagEventSender s;
    s.ctf = ctfMode;
    s.teamMode = teamMode;
    s.sender = sender;
    s.host = currentHostId();
    s.local = uint32_t(localPlayerId);
    s.senderPresent = from != nullptr;
    const uint32_t now = platform::clockMs();
    s.roundAfterCapture = roundAfterCapture;
    s.roundState = roundState;
    s.warmUpRanMs = now - roundStart;
    if (from) {
        const int otherFlag = from->team == 0 ? kFlagTerro : kFlagGign;
        const int ownBase = from->team == 0 ? kBaseGign : kBaseTerro;
        s.senderCarries = flags[size_t(otherFlag)]->carrier == sender;
        s.flagCarried = flags[size_t(otherFlag)]->carrier != 0;
        s.senderNearFlag = stateWithinReach(*from, flags[size_t(otherFlag)]->home, now);
        s.senderNearBase = stateWithinReach(*from, flags[size_t(ownBase)]->home, now);
    }
    // Only a host's answer is spaced (a client's silence needs no table).
    if (code == kFlagAskState && s.host != 0 && s.host == s.local)
        s.askAnswerable = answerAskNow(flagStateAnswered, sender, now);
    switch (judgeFlagEvent(code, s)) {
    case FlagEventVerdict::Ignore:
        return;
    case FlagEventVerdict::AnswerState:
        sendFlagSync();
        return;
    case FlagEventVerdict::Taken: {
        bool gignTakes = from->team == 0;
        AFlag& f = *flags[gignTakes ? kFlagTerro : kFlagGign];
        f.carrier = sender;
        f.playTakenSound();
        announcePlayerEvent(indexOf(*players, from), gignTakes ? "a capture le flag des TERRO" : "a capture le flag des GIGN");
        return;
    }
    case FlagEventVerdict::Captured: {
        std::vector<int> teams;
        for (size_t i = 0; i < players->count(); ++i)
            teams.push_back(players->at(i)->team);
        int n = captureScore(teams.data(), int(teams.size()), from->team);
        if (messagePanel)
            messagePanel->add(from->team == 0 ? "MARQUE pour les GIGN" : "MARQUE pour les TERRO", 2);
        (from->team == 0 ? scoreGign : scoreTerro) += n;
        flags[kFlagGign]->playScoreSound();
        roundState = kRoundDue;
        roundAfterCapture = true;
        startNewRound();
        forgetTakenDeaths(*players);
        return;
    }
    case FlagEventVerdict::TeamRound: {
        Aplayer* me = players->at(size_t(localPlayer));
        Vec3f at = me ? me->position : Vec3f();
        if (const char* line = applyTeamWin({roundState, roundTimer, roundStart, scoreGign, scoreTerro}, code, platform::clockMs())) {
            if (messagePanel)
                messagePanel->add(line, 2);
            playSoundAt(kRoundWonSoundSlot, at.x, at.y, at.z);
            showScores = true;
        }
        respawnPlayer(localPlayer);
        if (Aplayer* p = players->at(size_t(localPlayer)))
            p->velocity = Vec3f();
        clearEffects();
        forgetTakenDeaths(*players);
        return;
    }
    }
}

void Engine::onFlagState(uint32_t sender, const netmsg::FlagSyncRecord& record)
{
    // Only the current host's state may overwrite carriers and scores.
    if (sender == 0 || sender != currentHostId())
        return;
    // The host's own answer comes back to it, older than its state by whatever its frame took after answering
    // (a take, a capture): the host's state is the game's, and its echo has nothing to teach it.
    if (sender == uint32_t(localPlayerId))
        return;
    // Early in a round that a capture began, the host answered before that capture reached it: its carriers
    // are the last round's, and this round's frame asks again once flags can change hands.
    const bool carriersCount = flagsChangeHandsNow(roundAfterCapture, roundState, platform::clockMs() - roundStart);
    struct Change {
        int object;
        uint32_t carrier;
        const char* text;
    } changes[2] = {{kFlagTerro, record.carrier1, "a capture le flag des TERRO"},
                    {kFlagGign, record.carrier0, "a capture le flag des COUNTER"}};
    for (const Change& c : changes) {
        AFlag& f = *flags[size_t(c.object)];
        if (f.carrier == c.carrier)
            continue;
        // An answer may have left before its carrier's death (and reach a window that took the death first): a
        // carrier this machine holds dead, or no longer in the game, gets no flag.
        Aplayer* carrier = c.carrier ? presentPlayer(*players, c.carrier) : nullptr;
        if (c.carrier && (!carrier || seenDead(*carrier)))
            continue;
        if (!carriersCount) {
            flagStateRefused = true;
            continue;
        }
        f.carrier = c.carrier;
        f.playTakenSound();
        if (carrier)
            announcePlayerEvent(indexOf(*players, carrier), c.text);
    }
    scoreGign = record.scoreGign;
    scoreTerro = record.scoreTerro;
}
