// The logged-in main menu and the steps around it: the music track chosen and started after the login, the
// main menu, the "Deconnexion ?" confirmation, and Connecting on the way to the internet game list.
#include "ui/menu/menu_screen.h"

#include "core/cmp3.h"
#include "core/engine.h"
#include "online/download_list.h"
#include "online/player_profile.h"
#include "online/web_client.h"
#include "platform/core/replace_file.h"
#include "ui/cchat.h"
#include "ui/menu/menu_requests.h"

#include <cerrno>
#include <cstdio>

using namespace menuwidget;

namespace {

void musicSelect(Engine& e, const MenuFrame& f)
{
    if (!e.profile || !e.music || !e.musicList || !e.web) {
        e.setState(MenuState::MainMenu);
        return;
    }
    DownloadList& list = *e.musicList;
    if (e.web->offline.load()) {
        // Offline the list is the local music files: nothing to wait for.
        e.web->get_mp3(list, *e.profile);
    } else if (MenuRequest* r = menuRequest(e, MenuRequestKind::MusicList)) {
        // The service answers on a request thread; the menu keeps drawing meanwhile.
        if (!menuRequestDone(*r)) {
            drawWaitingText(e, f, kAskingServiceText);
            return;
        }
        list = *r->maps;
        endMenuRequest(e);
    }
    const int count = list.count < 0 ? 0 : list.count > DownloadList::kCapacity ? DownloadList::kCapacity : list.count;
    e.currentTrack = 0;
    for (int i = 0; i < count; ++i)
        if (list.entries[i].id == e.profile->trackId)
            e.currentTrack = i;
    // An empty catalogue has no track to play or fetch.
    if (count > 0) {
        const DownloadEntry& track = list.entries[e.currentTrack];
        if (e.hasLocalTrack(track.name)) {
            char line[300];
            std::snprintf(line, sizeof line, "%s %s", track.name, track.comment);
            menuMessage(e, line);
            e.music->stop();
            if (e.config.musicOn)
                e.music->playTrack(track.name);
        } else if (e.startTrackDownload(track.name, track.host, false)) {
            char line[160];
            std::snprintf(line, sizeof line, "Downloading %s", e.profile->trackName);
            setMenuLabel(e, kFeedbackLabel, line);
        }
    }
    e.setState(MenuState::MainMenu);
}

void mainMenu(Engine& e, const MenuFrame& f)
{
    if (menuClicked(e, kOperatorOnButton))
        e.operatorMode = true;
    if (menuClicked(e, kOperatorOffButton))
        e.operatorMode = false;
    if (menuClicked(e, kDisconnectButton)) {
        e.setState(MenuState::DisconnectConfirm);
        setMenuLabel(e, kHeadingLabel, "Deconnexion ?");
    }
    if (menuClicked(e, kQuitButton))
        e.setState(MenuState::Quit);
    else if (e.profile && e.profile->validated && (f.enterHeld || menuClicked(e, kPlayButton)))
        e.setState(MenuState::Connecting);
}

void disconnectConfirm(Engine& e, const MenuFrame&)
{
    // The quit picture cancels here: the stored profile logs in again.
    if (menuClicked(e, kQuitButton))
        e.setState(MenuState::Loading);
    if (menuClicked(e, kValidateButton)) {
        if (e.profile) {
            // Disconnected for this run all the same (Login does not read the file back); the player learns that
            // the next start will log in with it.
            if (!e.profile->deleteFile() && e.messagePanel)
                e.messagePanel->add(deleteFailureLine(e.profile->iniPath, errno), 1);
            e.profile->id = 0;
        }
        menuMessage(e, "Deconnecte");
        setMenuLabel(e, kHeadingLabel, "Choisissez*un mode de connection");
        e.setState(MenuState::Start);
    }
}

void connecting(Engine& e, const MenuFrame& f)
{
    if (!e.profile)
        return;
    if (e.profile->id == 0) {
        e.setState(MenuState::NoProfile);
    } else {
        drawWaitingText(e, f, kAskingServiceText);
        e.setState(MenuState::FetchServerList);
    }
    restartMenuTicker(e);
}

bool forValidatedAccount(const ButtonConditions& c) { return c.accountValidated; }
bool forOperatorOutOfOperatorMode(const ButtonConditions& c) { return c.isOperator && !c.operatorMode; }
bool forOperatorInOperatorMode(const ButtonConditions& c) { return c.isOperator && c.operatorMode; }

} // namespace

namespace menuscreen {

// While the music list is asked for, the main menu's labels already show, under the waiting line.
extern constexpr MenuScreen kMusicSelect = MenuScreen(MenuState::MusicSelect, MenuChain::First, musicSelect)
    .withLabels({kTitleLabel, kHeadingLabel, kStatsLabel});

extern constexpr MenuScreen kMainMenu = MenuScreen(MenuState::MainMenu, MenuChain::First, mainMenu)
    .showing({kDisconnectButton, kQuitButton, {kPlayButton, forValidatedAccount},
              {kOperatorOnButton, forOperatorOutOfOperatorMode}, {kOperatorOffButton, forOperatorInOperatorMode}})
    .withLabels({kTitleLabel, kHeadingLabel, kStatsLabel});

extern constexpr MenuScreen kDisconnectConfirm =
    MenuScreen(MenuState::DisconnectConfirm, MenuChain::First, disconnectConfirm)
    .showing({kQuitButton, kValidateButton})
    .withLabels({kTitleLabel, kHeadingLabel});

// One frame: from the main menu's "jouer" it runs in the same frame (second chain), the list is fetched
// in the next.
extern constexpr MenuScreen kConnecting = MenuScreen(MenuState::Connecting, MenuChain::Second, connecting);

} // namespace menuscreen
