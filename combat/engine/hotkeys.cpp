// Engine::handleHotkeys: the keys of every state, menus included: outfit and team change, the chat server's
// lines on or off, the ping board, the music keys, and typed text for the focused input box.
#include "core/engine.h"

#include "combat/aplayer.h"
#include "combat/key_bindings.h"
#include "combat/particles.h"
#include "core/cmp3.h"
#include "core/outfit_list.h"
#include "online/download_list.h"
#include "online/player_profile.h"
#include "online/web_client.h"
#include "ui/cchat.h"
#include "ui/menu/menu_screen.h"
#include "ui/score_board.h"

#include <algorithm>
#include <cstdio>

namespace {

// Steps from `outfit` while the game refuses it; a list that allows no outfit leaves `fallback`, so
// an empty or one-sided allowed list never loops for ever.
template <class Next> int firstAllowed(const Engine& e, int outfit, int fallback, Next next)
{
    for (int tries = 0; tries < kOutfitCount; ++tries) {
        if (e.isSkinAllowed(outfit))
            return outfit;
        outfit = next(outfit);
    }
    return fallback;
}

// Team 0's outfits cycle among themselves; team 1's cycle among its seven, and a special outfit steps to
// the first of them.
int nextOfSameTeam(int outfit)
{
    if (isTeam1Skin(outfit))
        return outfit + 1 >= kTeamOutfitCount ? 0 : outfit + 1;
    return outfit + 1 >= 2 * kTeamOutfitCount ? kTeamOutfitCount : outfit + 1;
}

// The outfit checks of both keys: a profile, no tournament, and in capture the flag no round running.
bool outfitChangeOpen(const Engine& e)
{
    if (!e.profile || e.tournamentRound != 0 || e.tournamentKey != 0)
        return false;
    return !e.ctfMode || (e.scoreTerro == 0 && e.scoreGign == 0) || e.roundState < 2;
}

// The outfit on the local player, with a puff at its position; a change of team counts as a death.
void wearOutfit(Engine& e, int outfit, bool countsAsDeath)
{
    if (e.messagePanel)
        e.messagePanel->add(e.skinName(outfit), 2);
    if (e.playerCount <= 0 || !e.players)
        return;
    Aplayer* me = e.localPlayer >= 0 ? e.players->at(size_t(e.localPlayer)) : nullptr;
    if (!me)
        return;
    me->selectSkin(e.skinModels, outfit, kOutfitCount);
    if (e.particles)
        e.particles->add(new pSystemBoom_t, me->position, true, Vec3f());
    if (countsAsDeath && !me->dead)
        e.onLocalPlayerKilled(1);
}

void musicKeys(Engine& e, const KeyEdges& k)
{
    const bool musicAllowed = !e.lanMode && !e.config.debug;
    if (k.pressed(e.config.keys[KeyMusicOnOff]) && e.state != MenuState::Start && musicAllowed && e.music) {
        const char* name = e.profile ? e.profile->trackName : "";
        char line[160];
        if (!e.config.musicOn) {
            if (e.musicList && e.currentTrack >= 0 && e.currentTrack < e.musicList->count)
                e.music->playTrack(e.musicList->entries[e.currentTrack].name);
            std::snprintf(line, sizeof line, "%s ON", name);
        } else {
            e.music->stop();
            std::snprintf(line, sizeof line, "%s OFF", name);
        }
        if (e.messagePanel)
            e.messagePanel->add(line, 2);
        e.config.musicOn = !e.config.musicOn;
        e.saveConfig("Config sauvegardee");
    }
    if (k.pressed(e.config.keys[KeyMusicNext]) && musicAllowed && e.downloadState == DownloadState::Idle && e.musicList &&
        e.musicList->count > 0) {
        const int count = std::min(e.musicList->count, DownloadList::kCapacity);
        e.currentTrack = e.currentTrack + 1 >= count || e.currentTrack < 0 ? 0 : e.currentTrack + 1;
        const DownloadEntry& track = e.musicList->entries[e.currentTrack];
        if (e.hasLocalTrack(track.name)) {
            char line[300];
            std::snprintf(line, sizeof line, "%s %s", track.name, track.comment);
            if (e.messagePanel)
                e.messagePanel->add(line, 2);
            if (e.music) {
                e.music->stop();
                if (e.config.musicOn)
                    e.music->playTrack(track.name);
            }
        } else {
            e.startTrackDownload(track.name, track.host, true);
        }
        if (e.web && e.profile)
            e.web->startSetMp3(*e.profile, track.id);
    }
}

} // namespace

void Engine::handleHotkeys(float dt)
{
    const KeyEdges k{keys, previousKeys};

    if (k.pressed(config.keys[KeyOutfitNext]) && !operatorMode && outfitChangeOpen(*this)) {
        const int from = profile->outfit;
        const int outfit = firstAllowed(*this, nextOfSameTeam(from), from, nextOfSameTeam);
        profile->outfit = outfit;
        wearOutfit(*this, outfit, false);
    }
    if (k.pressed(config.keys[KeyChangeTeam]) && outfitChangeOpen(*this)) {
        const int from = profile->outfit;
        // [tenues] is checked here again: the record may have been changed since it was read.
        const int team0 = std::clamp(config.outfit[0], 0, ConfigSettings::kOutfitMax);
        const int team1 = std::clamp(config.outfit[1], 0, ConfigSettings::kOutfitMax) + kTeamOutfitCount;
        int outfit = isTeam1Skin(from) ? (isSkinAllowed(team1) ? team1 : kTeamOutfitCount)
                                       : (isSkinAllowed(team0) ? team0 : 0);
        outfit = firstAllowed(*this, outfit, from, [](int o) { return o + 1 >= kOutfitCount ? 0 : o + 1; });
        profile->outfit = outfit;
        wearOutfit(*this, outfit, true);
    }
    if (k.pressed(config.keys[KeyChatOnOff])) {
        chatEnabled = !chatEnabled;
        if (messagePanel)
            messagePanel->add(chatEnabled ? "ZephChat Active" : "ZephChat Desactive", 2);
    }
    if (k.pressed(config.keys[KeyPing]) && scoreBoard)
        scoreBoard->toggle();
    musicKeys(*this, k);

    const MenuScreen* screen = menuScreenOf(state);
    if ((screen && screen->takesText()) || chatOpen)
        handleTextEntry(dt);
}
