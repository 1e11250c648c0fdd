// The session search that follows the game list and the LAN menu: the sessions found on the host are shown
// as a yellow link and joined by the session code; the back button leaves the search.
#include "ui/menu/menu_screen.h"

#include "core/engine.h"

using namespace menuwidget;

namespace {

constexpr const char* kSearchText =
    "Recherche de session*Veuillez patienter...**Un lien jaune devrait apparaitre*Si rien n'apparait, consultez le wiki";

void sessionSearch(Engine& e, const MenuFrame& f)
{
    const float qW = float(f.width) / 4.f;
    // The way back never depends on a search running: one that failed to start leaves no handle to cancel.
    if (float(e.mouseX) > qW && menuClicked(e, kSearchBackButton)) {
        e.setState(gameListsState(e));
        e.cancelSessionSearch();
    }
    e.expireSessions();
    // Shows and labels the session link (kSessionLink) itself, after the machine has hidden it.
    e.joinSelectedSession();
    setMenuLabel(e, kSearchHeading, kSearchText);
}

} // namespace

namespace menuscreen {

extern constexpr MenuScreen kSessionSearch = MenuScreen(MenuState::SessionSearch, MenuChain::First, sessionSearch)
    .showing({kSearchBackButton})
    .withLabels({kTitleLabel, kSearchHeading})
    .withBoxes({ShownBox{kJoinPasswordBox, /*privateGameOnly=*/true}});

} // namespace menuscreen
