// The internet game list: fetched from the account service, then shown eleven rows at a time; a row under
// the pointer shows its rules and map, a click on it searches its host for the game.
#include "ui/menu/menu_screen.h"

#include "core/engine.h"
#include "online/player_profile.h"
#include "online/server_list.h"
#include "online/web_client.h"
#include "ui/menu/menu_requests.h"
#include "ui/renderer_2d.h"
#include "ui/ui_context.h"

#include <cstdio>
#include <string>

using namespace menuwidget;

namespace {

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
            drawWaitingText(e, f, kAskingServiceText);
            return;
        }
        result = r->result;
        *e.serverList = *r->servers;
        endMenuRequest(e);
    }
    if (result == 0) {
        initializeMenuPeer(e);
        e.prepareSessionSearch();
        e.setState(MenuState::ServerList);
        e.serverScroll = 0;
    } else {
        // A failed list goes back to the main menu through the music step.
        e.setState(MenuState::MusicSelect);
    }
    restartMenuTicker(e);
}

void serverList(Engine& e, const MenuFrame& f)
{
    if (menuClicked(e, kRefreshListButton)) {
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
    if (menuClicked(e, kLaterServersButton) && e.serverScroll + 5 < count)
        ++e.serverScroll;
    if (menuClicked(e, kEarlierServersButton) && e.serverScroll > 0)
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

} // namespace

namespace menuscreen {

extern constexpr MenuScreen kFetchServerList =
    MenuScreen(MenuState::FetchServerList, MenuChain::First, fetchServerList);

extern constexpr MenuScreen kServerList = MenuScreen(MenuState::ServerList, MenuChain::First, serverList)
    .showing({kCreateButton, kServerListBackButton, kEarlierServersButton, kLaterServersButton, kRefreshListButton,
              kMapThumbnail})
    .withLabels({kTitleLabel, kServerListHeading, kServerRulesLabel});

} // namespace menuscreen
