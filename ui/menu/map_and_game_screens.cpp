// The screens of the map check, download and load, and of entering and leaving a hosted or joined game: the
// host's path MapCheck, HostDownloadMap, HostLoadMap, Hosting; the joiner's JoinConnecting, JoinMapCheck,
// JoinDownloadMap, JoinLoadMap, Joined.
#include "ui/menu/menu_machine.h"

#include "combat/aplayer.h"
#include "core/draw_2d.h"
#include "core/engine.h"
#include "core/exceptions.h"
#include "core/md5.h"
#include "core/menu_widgets.h"
#include "online/download_list.h"
#include "online/player_profile.h"
#include "online/session_threads.h"
#include "online/web_client.h"
#include "platform/session/peer_session.h"
#include "ui/input_box.h"
#include "ui/menu/menu_requests.h"
#include "ui/news_ticker.h"
#include "ui/renderer_2d.h"
#include "ui/ui_context.h"
#include "world/phys_env.h"
#include "world/world.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace menuwidget;

namespace {

template <size_t N> std::string fieldText(const char (&field)[N]) { return std::string(field, strnlen(field, N)); }

bool downloaderIdle(const Engine& e) { return e.downloadState == DownloadState::Idle; }

void emptyPasswordBoxes(Engine& e)
{
    if (input_box* b = e.inputBoxAt(kHostPasswordBox))
        b->setText("");
    if (input_box* b = e.inputBoxAt(kJoinPasswordBox))
        b->setText("");
}

void backToCreateGame(Engine& e)
{
    e.setState(MenuState::CreateGame);
    e.focusedInputBox = int32_t(kRulesBox);
}

MenuState listsState(const Engine& e) { return e.lanMode ? MenuState::LanMenu : MenuState::FetchServerList; }

std::string fileDigest(const std::string& path)
{
    char out[33] = {};
    if (!MD5Hasher::fileDigest(path.c_str(), out))
        return {};
    return std::string(out, strnlen(out, sizeof out));
}

// Loads the named map as the world with its lightmaps at the configured gamma; false when the files
// cannot be read as a map (a damaged or hostile file is refused, never fatal).
bool loadWorld(Engine& e)
{
    try {
        e.loadMap(e.mapName);
    } catch (const basic_exception& ex) {
        std::fprintf(stderr, "map %s not loaded: %s\n", e.mapName, ex.what());
        return false;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "map %s not loaded: out of memory\n", e.mapName);
        return false;
    }
    world::rebuildLightmaps(e.config.gamma);
    return true;
}

// The local player's deaths in this game, 0 without a local player.
int32_t localDeaths(Engine& e)
{
    int32_t deaths = 0;
    e.lockPlayers();
    if (e.players && e.localPlayer >= 0)
        if (const Aplayer* p = e.players->at(size_t(e.localPlayer)))
            deaths = p->deaths;
    e.unlockPlayers();
    return deaths;
}

void enterGame(Engine& e)
{
    e.menuMode = false;
    if (e.newsTicker)
        e.newsTicker->close();
    e.onModeSwitch();
}

// Both map checks start the same package download from the host the game named.
void startPackageDownload(Engine& e) { e.startMapDownload(e.mapName, e.downloadHost); }

// The host's load once the map is in and its objects are known: the bodies placed, the session hosted.
void finishHostLoad(Engine& e, std::vector<std::unique_ptr<CPhysEnv>> objects)
{
    e.addMapObjects(std::move(objects));
    e.aiming = false;
    char line[160];
    std::snprintf(line, sizeof line, "Create session ... MAP %s", e.mapName);
    setMenuLabel(e, kFeedbackLabel, line);
    if (e.hostSession() == 0)
        e.setState(MenuState::Hosting);
    else
        backToCreateGame(e);
}

} // namespace

namespace menuscreen {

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
    startPackageDownload(e);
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
    const DownloadEntry* entry = nullptr;
    if (e.mapList && e.selectedMap >= 0 && e.selectedMap < e.mapList->count && e.selectedMap < DownloadList::kCapacity)
        entry = &e.mapList->entries[e.selectedMap];
    if (!e.config.debug && !e.lanMode && entry && entry->wadMd5[0] != '\0' &&
        (wad != fieldText(entry->wadMd5) || bsp != fieldText(entry->bspMd5))) {
        char line[160];
        std::snprintf(line, sizeof line, "ERREUR MAP %s INVALIDE", e.mapName);
        menuMessage(e, line);
        backToCreateGame(e);
        return;
    }
    if (!e.hasLocalMapWad(e.mapName) || !loadWorld(e)) {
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
    std::snprintf(line, sizeof line, "MAP : %s*attente joueurs ...*joueurs : %i", e.mapName, int(e.playerCount.load()));
    setMenuLabel(e, kFeedbackLabel, line);
    if (menuClicked(e, kHostLeaveButton)) {
        e.setState(listsState(e));
        // The departure and the game's removal go to the service in this order, without the frame waiting.
        if (e.profile && !e.lanMode && e.web)
            e.web->startLeaveReport(*e.profile, e.gameId, e.killCount, localDeaths(e), true, e.serverKey);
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

void joinConnecting(Engine& e, const MenuFrame& f)
{
    // The connect reply writes the map name on the session's thread while this state lasts: the name shown
    // is the one the main thread last published.
    const std::string map = e.sessionSnapshot ? e.sessionSnapshot->read().mapName : std::string();
    char line[200];
    std::snprintf(line, sizeof line, "ouverture de session*MAP %s  %i joueurs ", map.c_str(), int(e.playerCount.load()));
    setMenuLabel(e, kFeedbackLabel, line);
    const float qW = float(f.width) / 4.f, qH = float(f.height) / 4.f;
    uiRenderer().text(e.fonts[0].get(), int(qW + 4.f), int(qH + 50.f), "RETOUR", Rgba{});
    const float mx = float(e.mouseX), my = float(e.mouseY);
    if (qW < mx && mx < 3.f * qW && 3.f * qH - 60.f < my && my < 3.f * qH - 30.f) {
        drawTranslucentPanel(qW, qH + 47.f, 3.f * qW, qH + 67.f);
        if (e.mouseLeft) {
            if (const uint32_t handle = e.enumHandle.load(); handle != 0 && e.dpPeer)
                e.dpPeer->cancelAsyncOperation(handle);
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
    startPackageDownload(e);
    const float qW = float(f.width) / 4.f, qH = float(f.height) / 4.f;
    uiRenderer().text(e.fonts[0].get(), int(qW + 4.f), int(3.f * qH - 18.f), "Connexion serveur", Rgba{});
    e.setState(MenuState::JoinLoadMap);
}

void joinLoadMap(Engine& e, const MenuFrame&)
{
    if (!downloaderIdle(e))
        return;
    setMenuLabel(e, kFeedbackLabel, "LOADING COMPLETE...");
    if (e.hasLocalMapWad(e.mapName) && loadWorld(e)) {
        e.aiming = false;
        e.respawnPlayer(e.localPlayer);
    } else {
        // Joined reads the flag and leaves the game at once, instead of this screen trying again each frame.
        e.kicked = 1;
        menuMessage(e, "probleme lecture du fichier map ");
    }
    e.setState(MenuState::Joined);
}

void joined(Engine& e, const MenuFrame& f)
{
    if (menuClicked(e, kJoinLeaveButton) || e.kicked.load() != 0) {
        e.connectHandle = 0;
        e.setState(listsState(e));
        if (e.profile && !e.config.debug && !e.lanMode && e.web)
            e.web->startLeaveReport(*e.profile, e.gameId, e.killCount, localDeaths(e), false, 0);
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
    std::snprintf(line, sizeof line, "Map Serveur: %s*Joueurs :%d", e.mapName, int(e.playerCount.load()));
    setMenuLabel(e, kFeedbackLabel, line);
}

} // namespace menuscreen
