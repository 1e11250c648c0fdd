// The screens of the internet game list, the LAN menu, the session search and the game creation: they lead
// from the main menu or the start screen to a chosen game, which the map screens then load and enter.
#include "ui/menu/menu_machine.h"

#include "core/engine.h"
#include "core/menu_widgets.h"
#include "core/text_renderer.h"
#include "online/download_list.h"
#include "online/player_profile.h"
#include "online/server_list.h"
#include "online/web_client.h"
#include "platform/session/peer_session.h"
#include "ui/bouton.h"
#include "ui/input_box.h"
#include "ui/map_box.h"
#include "ui/menu/menu_requests.h"
#include "ui/news_ticker.h"
#include "ui/renderer_2d.h"
#include "ui/ui_context.h"

#include <cstdio>
#include <cstring>
#include <string>

using namespace menuwidget;

namespace {

constexpr const char* kSearchText =
    "Recherche de session*Veuillez patienter...**Un lien jaune devrait apparaitre*Si rien n'apparait, consultez le wiki";

// Fields filled from outside replies may lack their terminating zero: read them within their size.
template <size_t N> std::string fieldText(const char (&field)[N]) { return std::string(field, strnlen(field, N)); }

void restartTicker(Engine& e)
{
    if (e.newsTicker)
        e.newsTicker->restart();
}

// The peer counts as ready when it was already initialised: a second search or game after a return to the
// lists finds it so, and must not be refused for it.
int32_t initializePeer(Engine& e)
{
    const int32_t r = e.initializeSession();
    return r == session::result::AlreadyInitialized ? session::result::Ok : r;
}

void emptyPasswordBoxes(Engine& e)
{
    if (input_box* b = e.inputBoxAt(kHostPasswordBox))
        b->setText("");
    if (input_box* b = e.inputBoxAt(kJoinPasswordBox))
        b->setText("");
}

// A LAN player's name is the one typed on the LAN menu.
void takeLanName(Engine& e)
{
    if (e.profile)
        std::snprintf(e.profile->name, sizeof e.profile->name, "%s", e.inputBoxText(kLanPseudoBox).c_str());
}

const DownloadEntry* selectedMapEntry(const Engine& e)
{
    if (!e.mapList || e.selectedMap < 0 || e.selectedMap >= e.mapList->count || e.selectedMap >= DownloadList::kCapacity)
        return nullptr;
    return &e.mapList->entries[e.selectedMap];
}

// B40 shows the picture of a map when it is not already the one shown; a map without a picture shows the
// unknown-map picture only where the caller asks for it.
void showMapPicture(Engine& e, const std::string& map, bool unknownWhenMissing, bool resetHover)
{
    bouton* thumb = e.buttonAt(kMapThumbnail);
    if (!thumb)
        return;
    const std::string picture = map + ".bmp";
    if (thumb->imageName == picture)
        return;
    if (e.hasLocalMapImage(map.c_str())) {
        thumb->setThumbnail(picture);
        if (resetHover)
            thumb->hoverTimer = 0.f;
    } else if (unknownWhenMissing) {
        thumb->setThumbnail("");
    }
}

// The internet join of a server-list entry: its host is searched for sessions.
void chooseServer(Engine& e, const ServerListEntry& entry)
{
    e.searchHost = fieldText(entry.ip);
    e.setState(MenuState::SessionSearch);
    e.focusedInputBox = int32_t(kHostPasswordBox);
    e.enumSessions();
    emptyPasswordBoxes(e);
    std::snprintf(e.mapWadMd5, sizeof e.mapWadMd5, "%s", fieldText(entry.md5).c_str());
    e.serverKey = entry.serverId;
    const std::string heading = "Regles de la partie:*" + fieldText(entry.description);
    setMenuLabel(e, kHeadingLabel, heading.c_str());
    setMenuLabel(e, kFeedbackLabel, "List of Sessions");
}

} // namespace

namespace menuscreen {

void fetchServerList(Engine& e, const MenuFrame& f)
{
    if (!e.profile || !e.serverList)
        return;
    int result = 1;
    if (e.web && e.web->offline.load()) {
        // Offline the list is three fixed entries: nothing to wait for.
        result = e.web->get_server(*e.serverList, *e.profile);
    } else if (MenuRequest* r = menuRequest(e, MenuRequestKind::ServerList)) {
        // The service answers on a request thread; the screen says what it waits for meanwhile.
        if (!menuRequestDone(*r)) {
            drawWaitingText(e, f, "Connecting");
            return;
        }
        result = r->result;
        *e.serverList = *r->servers;
        endMenuRequest(e);
    }
    if (result == 0) {
        initializePeer(e);
        e.prepareSessionSearch();
        e.setState(MenuState::ServerList);
        e.serverScroll = 0;
    } else {
        e.setState(MenuState::MusicSelect);
    }
    restartTicker(e);
}

void serverList(Engine& e, const MenuFrame& f)
{
    if (menuClicked(e, kMaxPlayersButton)) {
        e.setState(MenuState::FetchServerList);
        menuMessage(e, "Refresh list");
    }
    if (menuClicked(e, kServerListBackButton)) {
        e.setState(MenuState::Login);
    } else if (f.enterHeld || menuClicked(e, kCreateButton)) {
        setMenuLabel(e, kFeedbackLabel, "LOADING MAP ...");
        e.setState(MenuState::CreateGameLoad);
    }
    if (!e.serverList)
        return;
    const ServerList& list = *e.serverList;
    const int count = list.count < 0 ? 0 : list.count > ServerList::kSlots ? ServerList::kSlots : list.count;
    const float qW = float(f.width) / 4.f, qH = float(f.height) / 4.f;
    const float rh = (3.f * qH - qH) / 18.f, top = 2.6f * qH;
    const float mx = float(e.mouseX), my = float(f.height - e.mouseY);
    if (menuClicked(e, kServerPageUpButton) && e.serverScroll + 5 < count)
        ++e.serverScroll;
    if (menuClicked(e, kServerPageDownButton) && e.serverScroll > 0)
        --e.serverScroll;
    for (int i = 1; i <= 11; ++i) {
        const int n = e.serverScroll + i - 1;
        bool hover = false;
        const bool under = qW < mx && mx < 3.4f * qW && top - float(i + 1) * rh < my && my < top - float(i) * rh;
        if (under && n >= 0 && n < count) {
            const std::string rules = "Regles: " + fieldText(list.entries[n].description);
            setMenuLabel(e, kServerRulesLabel, rules.c_str());
            hover = true;
            if (e.mouseLeft) {
                // The state has changed: the list is not handled again this frame.
                chooseServer(e, list.entries[n]);
                return;
            }
        }
        uiRenderer().setBlend(true);
        if (n < 0 || n >= count)
            continue;
        const ServerListEntry& entry = list.entries[n];
        if (hover)
            showMapPicture(e, fieldText(entry.mapName), true, false);
        const std::string line =
            std::string(hover ? " " : "") + " " + fieldText(entry.comment) + " - " + fieldText(entry.name);
        uiRenderer().text(e.fonts[2].get(), int(0.6f * qW), int(top - 0.025f * float(f.height) - float(i) * rh), line,
                          Rgba{0, 255, 0, 255});
    }
}

void lanMenu(Engine& e, const MenuFrame&)
{
    if (menuClicked(e, kLanJoinButton)) {
        e.focusedInputBox = int32_t(kLoginPseudoBox);
        takeLanName(e);
        if (initializePeer(e) < 0) {
            e.setState(MenuState::LanMenu);
            menuMessage(e, "dplay Initialize error");
        } else {
            e.setState(MenuState::SessionSearch);
            menuMessage(e, "rejoindre un serveur");
            e.prepareSessionSearch();
        }
        e.searchHost = e.inputBoxText(kServerAddressBox);
        e.focusedInputBox = int32_t(kHostPasswordBox);
        if (e.enumSessions() < 0) {
            menuMessage(e, "SessionsDlgEnumHosts error");
            e.setState(MenuState::LanMenu);
        }
    }
    if (menuClicked(e, kLanCreateButton)) {
        e.focusedInputBox = int32_t(kLoginPseudoBox);
        takeLanName(e);
        e.setState(MenuState::CreateGameLoad);
        initializePeer(e);
        e.prepareSessionSearch();
        menuMessage(e, "creation partie");
    }
    if (menuClicked(e, kStartQuitButton)) {
        e.setState(MenuState::Start);
        e.lanMode = false;
    }
}

void sessionSearch(Engine& e, const MenuFrame& f)
{
    const float qW = float(f.width) / 4.f;
    // The way back never depends on a search running: one that failed to start leaves no handle to cancel.
    if (float(e.mouseX) > qW && menuClicked(e, kSearchBackButton)) {
        e.setState(e.lanMode ? MenuState::LanMenu : MenuState::FetchServerList);
        if (const uint32_t handle = e.enumHandle.load(); handle != 0 && e.dpPeer)
            e.dpPeer->cancelAsyncOperation(handle);
    }
    e.expireSessions();
    e.joinSelectedSession();
    setMenuLabel(e, kSearchHeading, kSearchText);
}

void createGameLoad(Engine& e, const MenuFrame& f)
{
    if (e.profile && e.mapList && e.web) {
        if (e.lanMode || e.web->offline.load()) {
            // On a LAN, or offline, the list is made of the local map files: nothing to wait for.
            if (e.lanMode)
                e.web->setOffline(true);
            e.web->get_map(*e.mapList, *e.profile);
            if (e.lanMode)
                e.web->setOffline(e.config.debug);
        } else if (MenuRequest* r = menuRequest(e, MenuRequestKind::MapList)) {
            if (!menuRequestDone(*r)) {
                drawWaitingText(e, f, "LOADING MAP ...");
                return;
            }
            *e.mapList = *r->maps;
            endMenuRequest(e);
        }
        e.selectedMap = 0;
        const DownloadEntry* first = selectedMapEntry(e);
        if (first) {
            if (auto* box = dynamic_cast<MapBox*>(e.buttonAt(kMapList)))
                box->setMapList(e.mapList.get());
            if (e.newsTicker && !e.config.debug) {
                char welcome[600];
                std::snprintf(welcome, sizeof welcome,
                              "-------------------------------------------------------------------------------------"
                              "------- MERCI AU MAPPEUR %s POUR SA MAP %s "
                              "----------------------------------------------",
                              fieldText(first->comment).c_str(), fieldText(first->name).c_str());
                e.newsTicker->welcomeText = welcome;
                e.newsTicker->scroll = 0.f;
            }
            showMapPicture(e, fieldText(first->name), false, true);
        }
    }
    e.setState(MenuState::CreateGame);
    e.focusedInputBox = int32_t(kRulesBox);
}

void drawCreateGamePanels(Engine& e, const MenuFrame& f)
{
    (void)e;
    const float sx = float(f.width) / 1000.f, sy = float(f.height) / 1000.f;
    Renderer2D& r = uiRenderer();
    PlainShapes plain(r);
    for (const float top : {200.f, 341.f}) {
        const float bottom = top + 140.f;
        const Quad q = rectQuad(330.f * sx, float(f.height) - bottom * sy, 750.f * sx, float(f.height) - top * sy);
        r.quad(nullptr, q, rgbaOf(0.5f, 0.5f, 0.5f, 0.5f));
        r.lineLoop(q, rgbaOf(0.f, 1.f, 0.f, 1.f));
    }
}

void createGame(Engine& e, const MenuFrame& f)
{
    // The game's option boxes are made hidden; this screen shows them.
    for (size_t n : {kThirdPersonOption, kFallingDamageOption, kAntiLagOption})
        if (auto* o = dynamic_cast<option_bouton*>(e.buttonAt(n)))
            o->shown = true;
    char players[16];
    if (e.maxPlayers == 0)
        std::snprintf(players, sizeof players, "illimite");
    else
        std::snprintf(players, sizeof players, "%i", int(e.maxPlayers));
    setMenuLabel(e, kMaxPlayersLabel, players);
    if (f.enterHeld || menuClicked(e, kLaunchButton)) {
        const std::string rules = "Regles :*" + e.inputBoxText(kRulesBox);
        setMenuLabel(e, kHeadingLabel, rules.c_str());
        e.setState(MenuState::LaunchGame);
    }
    if (auto* box = dynamic_cast<MapBox*>(e.buttonAt(kMapList)))
        e.selectedMap = box->selectedIndex();
    if (const DownloadEntry* map = selectedMapEntry(e))
        showMapPicture(e, fieldText(map->name), true, true);
    if (menuClicked(e, kCreateGameBackButton)) {
        e.setState(e.lanMode ? MenuState::LanMenu : MenuState::FetchServerList);
        if (e.dpPeer)
            e.dpPeer->terminateSession();
    }
    if (menuClicked(e, kNextMapButton) && e.maxPlayers < 10)
        e.maxPlayers += 2;
    // Normal, capture the flag, team, normal again.
    if (menuClicked(e, kNormalModeButton)) {
        e.ctfMode = true;
        e.teamMode = false;
    } else if (menuClicked(e, kCtfModeButton)) {
        e.ctfMode = false;
        e.teamMode = true;
    } else if (menuClicked(e, kTeamModeButton)) {
        e.ctfMode = false;
        e.teamMode = false;
    }
    e.privateGame = !e.inputBoxText(kHostPasswordBox).empty();
    if (menuClicked(e, kNormalDamageButton))
        e.damageMode = 1;
    else if (menuClicked(e, kFriendlyFireButton))
        e.damageMode = 2;
    else if (menuClicked(e, kSelfFireButton))
        e.damageMode = 0;
    if (menuClicked(e, kPreviousMapButton) && e.maxPlayers > 0)
        e.maxPlayers -= 2;
}

void launchGame(Engine& e, const MenuFrame& f)
{
    const float qW = float(f.width) / 4.f, qH = float(f.height) / 4.f;
    uiRenderer().text(e.fonts[0].get(), int(qW + 4.f), int(3.f * qH - 18.f), "LOADING MAP ...", Rgba{});
    const DownloadEntry* map = selectedMapEntry(e);
    std::snprintf(e.mapName, sizeof e.mapName, "%s", map ? fieldText(map->name).c_str() : "");
    const std::string host = e.lanMode ? fieldText(e.config.accountServer) : map ? fieldText(map->host) : std::string();
    // A host too long for the field is no host: its download is refused rather than sent to a cut name.
    std::snprintf(e.downloadHost, sizeof e.downloadHost, "%s", host.size() < sizeof e.downloadHost ? host.c_str() : "");
    e.setState(MenuState::MapCheck);
}

} // namespace menuscreen
