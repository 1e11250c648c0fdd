// The host's round checks on the Engine: the team check's counts and the tournament step; the frame's round
// step runs the round machine of combat/round_rules.h.
#include "core/engine.h"

#include "combat/aplayer.h"
#include "combat/game_rules.h"
#include "combat/round_rules.h"
#include "combat/tournament.h"
#include "online/game_messages.h"
#include "online/web_client.h"
#include "platform/core/clock.h"
#include "platform/session/peer_session.h"
#include "ui/cchat.h"

#include <string>
#include <vector>

namespace {
// The boss outfit never counts as a living player in the team check.
constexpr int kBossOutfit = 21;
}

void Engine::countTeams(int& a0, int& a1, int& t0, int& t1)
{
    a0 = a1 = t0 = t1 = 0;
    for (size_t i = 0; i < players->count(); ++i) {
        const Aplayer* p = players->at(i);
        bool alive = !p->dead && p->skin != kBossOutfit;
        if (p->team == 0) {
            ++t0;
            a0 += alive;
        } else {
            ++t1;
            a1 += alive;
        }
    }
}

void Engine::frameRoundStart()
{
    if (!(ctfMode || teamMode) || playerCount <= 0)
        return;
    const uint32_t now = platform::clockMs();
    // A joiner lists the game's players from its connect on, so its rounds start while its map is still to be
    // loaded; that load resets the round, the scores and the flags, losing any answer taken before it, and the
    // host, which answers an asker once a second, would not answer the ask of the round the load makes due.
    // A client asks once it is in the game.
    const bool asksHost = !hosting && isInGameState(state);
    RoundStep step = stepRound({roundState, roundTimer, roundStart, scoreGign, scoreTerro}, now);
    if (step.newRound) {
        respawnPlayer(localPlayer);
        clearFlagCarriers();
        flagStateRefused = false;
        if (asksHost)
            sendFlagEvent(kFlagAskState);
    } else if (flagStateRefused && flagsChangeHandsNow(roundAfterCapture, roundState, now - roundStart)) {
        // An answer's carriers were the last round's: the next answer comes from a host that has the capture.
        flagStateRefused = false;
        if (asksHost)
            sendFlagEvent(kFlagAskState);
    }
    if (step.showScores)
        showScores = true;
}

void Engine::tournamentStep(uint32_t now)
{
    if (tournamentState == 0) {
        std::vector<std::string> connected;
        for (size_t i = 0; i < players->count(); ++i)
            connected.emplace_back(players->at(i)->name);
        checkTournamentTeams(tournamentTeams, connected, tournamentTeamComplete);
        // Without the selected tournament's entry there is no time-out to run: keep waiting.
        bool known = selectedTournament >= 0 && size_t(selectedTournament) < tournamentList.size();
        if (tournamentTeamComplete[0] && tournamentTeamComplete[1] && known) {
            sendTextMessage("Les equipes sont au complet");
            sendTextMessage("Le tournois commence pour X min");
            tournamentState = 1;
            tournamentEnd = now + uint32_t(tournamentList[size_t(selectedTournament)].timeoutSeconds) * 1000u;
        } else if (messagePanel) {
            messagePanel->add("Mode tournois, en attente...", 2);
        }
        return;
    }
    int32_t remaining = int32_t(tournamentEnd - now);
    sendTextMessage(tournamentTimeText(remaining));
    if (tournamentState == 1 && remaining < 0) {
        tournamentState = 2;
        if (playerCount <= 1)
            return;
        int32_t kills[2] = {0, 0};
        std::vector<uint32_t> kicked;
        for (size_t i = 0; i < players->count(); ++i) {
            const Aplayer* p = players->at(i);
            kills[p->team == 0 ? 0 : 1] += p->kills;
            if (i > 0) // the host's own player stays
                kicked.push_back(p->id);
        }
        if (profile && web)
            web->startSetTournois(profile, tournamentKey, tournamentRound, kills[0], kills[1]);
        for (uint32_t id : kicked) {
            auto rec = netmsg::encodeValue(netmsg::Kick, int32_t(id));
            if (dpPeer)
                dpPeer->sendTo(session::kAllPlayers, rec.data(), rec.size(), session::send::Guaranteed);
        }
        sendTextMessage("Tournois termine");
    } else if (tournamentState == 2) {
        sendTextMessage("Mise a jour des scores effectue");
    }
}
