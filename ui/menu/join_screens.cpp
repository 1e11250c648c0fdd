// The joiner's road, entered from the session code when a connection to a host is under way: the
// connection (JoinConnecting), the map looked for (JoinMapCheck), downloaded when missing
// (JoinDownloadMap) and loaded (JoinLoadMap), and the waiting room that enters or leaves the game (Joined).
#include "ui/menu/menu_screen.h"

#include "core/draw_2d.h"
#include "core/engine.h"
#include "online/player_profile.h"
#include "online/web_client.h"
#include "platform/session/peer_session.h"
#include "ui/news_ticker.h"
#include "ui/renderer_2d.h"
#include "ui/ui_context.h"
#include "world/world.h"

#include <cstdio>
#include <string>

using namespace menuwidget;

namespace {

void joinConnecting(Engine& e, const MenuFrame& f)
{
    char line[200];
    std::snprintf(line, sizeof line, "ouverture de session*MAP %s  %i joueurs ", e.mapName, int(e.playerCount));
    setMenuLabel(e, kFeedbackLabel, line);
    const float qW = float(f.width) / 4.f, qH = float(f.height) / 4.f;
    uiRenderer().text(e.fonts[0].get(), int(qW + 4.f), int(qH + 50.f), "RETOUR", Rgba{});
    // The RETOUR area reacts to the held button, not to a click.
    const float mx = float(e.mouseX), my = float(e.mouseY);
    if (qW < mx && mx < 3.f * qW && 3.f * qH - 60.f < my && my < 3.f * qH - 30.f) {
        drawTranslucentPanel(qW, qH + 47.f, 3.f * qW, qH + 67.f);
        if (e.mouseLeft) {
            e.cancelSessionSearch();
            // Closed before the state changes: no connect completion can move it on afterwards.
            if (e.dpPeer)
                e.dpPeer->close();
            e.setState(MenuState::FetchServerList);
        }
    }
}

void joinMapCheck(Engine& e, const MenuFrame&)
{
    if (e.hasLocalMapWad(e.mapName)) {
        e.setState(MenuState::JoinLoadMap);
        setMenuLabel(e, kFeedbackLabel, "CHARGEMENT MAP ...");
    } else {
        e.setState(MenuState::JoinDownloadMap);
        setMenuLabel(e, kFeedbackLabel, "TELECHARGEMENT MAP ...");
    }
}

void joinDownloadMap(Engine& e, const MenuFrame& f)
{
    if (!downloaderIdle(e))
        return;
    startMapPackageDownload(e);
    drawWaitingText(e, f, "Connexion serveur");
    e.setState(MenuState::JoinLoadMap);
}

void joinLoadMap(Engine& e, const MenuFrame&)
{
    if (!downloaderIdle(e))
        return;
    setMenuLabel(e, kFeedbackLabel, "LOADING COMPLETE...");
    if (e.hasLocalMapWad(e.mapName) && loadMenuWorld(e)) {
        e.aiming = false;
        e.respawnPlayer(e.localPlayer);
    } else {
        // Joined reads the flag and leaves the game at once, instead of this screen trying again each frame.
        e.kicked = 1;
        menuMessage(e, "probleme lecture du fichier map ");
    }
    e.setState(MenuState::Joined);
}

void joined(Engine& e, const MenuFrame&)
{
    if (menuClicked(e, kJoinLeaveButton) || e.kicked != 0) {
        e.connectHandle = 0;
        e.setState(gameListsState(e));
        if (e.profile && !e.config.debug && !e.lanMode && e.web)
            e.web->startLeaveReport(*e.profile, e.gameId, e.killCount, localPlayerDeaths(e), false, 0);
        if (e.dpPeer)
            e.dpPeer->close();
        world::unloadMap();
        menuMessage(e, "map cleanup");
        emptyPasswordBoxes(e);
    } else if (menuClicked(e, kJoinEnterButton)) {
        e.onModeSwitch();
        e.menuMode = false;
        if (e.newsTicker)
            e.newsTicker->close();
    }
    char line[200];
    std::snprintf(line, sizeof line, "Map Serveur: %s*Joueurs :%d", e.mapName, int(e.playerCount));
    setMenuLabel(e, kFeedbackLabel, line);
}

} // namespace

namespace menuscreen {

extern constexpr MenuScreen kJoinConnecting = MenuScreen(MenuState::JoinConnecting, MenuChain::Second, joinConnecting)
    .withLabels({kHeadingLabel, kFeedbackLabel});

extern constexpr MenuScreen kJoinMapCheck = MenuScreen(MenuState::JoinMapCheck, MenuChain::Second, joinMapCheck)
    .withLabels({kFeedbackLabel});

extern constexpr MenuScreen kJoinDownloadMap =
    MenuScreen(MenuState::JoinDownloadMap, MenuChain::Second, joinDownloadMap);

extern constexpr MenuScreen kJoinLoadMap = MenuScreen(MenuState::JoinLoadMap, MenuChain::Second, joinLoadMap);

// The waiting room, and the game itself once the menu is left.
extern constexpr MenuScreen kJoined = MenuScreen(MenuState::Joined, MenuChain::Second, joined)
    .showing({kJoinEnterButton, kJoinLeaveButton})
    .withLabels({kTitleLabel, kHeadingLabel, kFeedbackLabel});

} // namespace menuscreen
