// The host's road once a map is chosen: the map looked for (MapCheck), downloaded when missing
// (HostDownloadMap), checked against its published digests, loaded and hosted (HostLoadMap), and the
// waiting room that enters or leaves the game (Hosting).
#include "ui/menu/menu_screen.h"

#include "core/draw_2d.h"
#include "core/engine.h"
#include "core/md5.h"
#include "online/download_list.h"
#include "online/player_profile.h"
#include "online/web_client.h"
#include "platform/session/peer_session.h"
#include "ui/menu/menu_requests.h"
#include "ui/news_ticker.h"
#include "world/phys_env.h"
#include "world/world.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace menuwidget;

namespace {

void backToCreateGame(Engine& e)
{
    e.setState(MenuState::CreateGame);
    e.focusedInputBox = int32_t(kRulesBox);
}

std::string fileDigest(const std::string& path)
{
    char out[33] = {};
    if (!MD5Hasher::fileDigest(path.c_str(), out))
        return {};
    return std::string(out, strnlen(out, sizeof out));
}

void enterGame(Engine& e)
{
    e.menuMode = false;
    if (e.newsTicker)
        e.newsTicker->close();
    e.onModeSwitch();
}

// The host's load once the map is in and its objects are known: the bodies placed, the session hosted.
void finishHostLoad(Engine& e, std::vector<std::unique_ptr<CPhysEnv>> objects)
{
    e.addMapObjects(std::move(objects));
    e.aiming = false;
    char line[160];
    std::snprintf(line, sizeof line, "Create session ... MAP %s", e.mapName);
    setMenuLabel(e, kFeedbackLabel, line);
    const int32_t hosted = e.hostSession();
    if (hosted == 0) {
        e.setState(MenuState::Hosting);
        return;
    }
    // The player learns why LANCER led back to the form.
    char why[160];
    if (hosted == session::result::PortUnavailable)
        std::snprintf(why, sizeof why, "creation de la partie impossible : ports reseau occupes par d'autres programmes");
    else
        std::snprintf(why, sizeof why, "creation de la partie impossible (erreur %08X)", unsigned(hosted));
    menuMessage(e, why);
    backToCreateGame(e);
}

void mapCheck(Engine& e, const MenuFrame&)
{
    if (e.hasLocalMapWad(e.mapName)) {
        e.setState(MenuState::HostLoadMap);
        setMenuLabel(e, kFeedbackLabel, "Loading MAP ...");
    } else {
        e.setState(MenuState::HostDownloadMap);
        setMenuLabel(e, kFeedbackLabel, "Downloading MAP ...");
    }
}

void hostDownloadMap(Engine& e, const MenuFrame&)
{
    if (!downloaderIdle(e))
        return;
    startMapPackageDownload(e);
    e.setState(MenuState::HostLoadMap);
    setMenuLabel(e, kFeedbackLabel, "Connexion serveur");
}

void hostLoadMap(Engine& e, const MenuFrame&)
{
    if (!downloaderIdle(e))
        return;
    // The map loaded in an earlier frame and its objects are being fetched: this screen waits for them.
    if (MenuRequest* r = e.menuRequest.get(); r && r->kind == MenuRequestKind::MapObjects && r->mapName == e.mapName) {
        if (!menuRequestDone(*r))
            return;
        std::vector<std::unique_ptr<CPhysEnv>> objects = std::move(r->objects);
        endMenuRequest(e);
        finishHostLoad(e, std::move(objects));
        return;
    }
    const std::string name = e.mapName;
    const std::string wad = fileDigest("data/map/" + name + ".wad");
    const std::string bsp = fileDigest("data/map/" + name + ".bsp");
    std::snprintf(e.mapWadMd5, sizeof e.mapWadMd5, "%s", wad.c_str());
    const DownloadEntry* entry = selectedMapEntry(e);
    if (!e.config.debug && !e.lanMode && entry && entry->wadMd5[0] != '\0' &&
        (wad != fieldText(entry->wadMd5) || bsp != fieldText(entry->bspMd5))) {
        char line[160];
        std::snprintf(line, sizeof line, "ERREUR MAP %s INVALIDE", e.mapName);
        menuMessage(e, line);
        backToCreateGame(e);
        return;
    }
    if (!e.hasLocalMapWad(e.mapName)) {
        backToCreateGame(e);
        return;
    }
    if (!loadMenuWorld(e)) {
        menuMessage(e, "probleme lecture du fichier map ");
        backToCreateGame(e);
        return;
    }
    // Outside a LAN the service places the map's objects; the frame goes on while it answers.
    if (!e.lanMode && menuRequest(e, MenuRequestKind::MapObjects, name))
        return;
    finishHostLoad(e, {});
}

void hosting(Engine& e, const MenuFrame& f)
{
    char line[200];
    std::snprintf(line, sizeof line, "MAP : %s*attente joueurs ...*joueurs : %i", e.mapName, int(e.playerCount));
    setMenuLabel(e, kFeedbackLabel, line);
    if (menuClicked(e, kHostLeaveButton)) {
        e.setState(gameListsState(e));
        // The departure and the game's removal go to the service in this order, without the frame waiting.
        if (e.profile && !e.lanMode && e.web)
            e.web->startLeaveReport(*e.profile, e.gameId, e.killCount, localPlayerDeaths(e), true, e.serverKey);
        // The bodies collide with the map about to go: they go first, with or without a profile.
        e.physicsObjects.clear();
        if (e.dpPeer)
            e.dpPeer->close();
        emptyPasswordBoxes(e);
        world::unloadMap();
        return;
    }
    if (f.enterHeld || menuClicked(e, kHostEnterButton)) {
        const float qW = float(f.width) / 4.f, qH = float(f.height) / 4.f;
        drawTranslucentPanel(qW, qH + 147.f, 3.f * qW, qH + 167.f);
        enterGame(e);
    }
}

} // namespace

namespace menuscreen {

extern constexpr MenuScreen kMapCheck = MenuScreen(MenuState::MapCheck, MenuChain::First, mapCheck);

extern constexpr MenuScreen kHostDownloadMap =
    MenuScreen(MenuState::HostDownloadMap, MenuChain::First, hostDownloadMap);

// The quit button shows while the map loads; nothing reacts to it here.
extern constexpr MenuScreen kHostLoadMap = MenuScreen(MenuState::HostLoadMap, MenuChain::First, hostLoadMap)
    .showing({kStartQuitButton})
    .withLabels({kFeedbackLabel});

// The waiting room, and the game itself once the menu is left.
extern constexpr MenuScreen kHosting = MenuScreen(MenuState::Hosting, MenuChain::First, hosting)
    .showing({kHostEnterButton, kHostLeaveButton})
    .withLabels({kTitleLabel, kHeadingLabel, kFeedbackLabel});

} // namespace menuscreen
