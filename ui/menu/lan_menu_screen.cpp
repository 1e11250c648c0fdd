// The LAN menu: the player's name and a server's address, then a search of that address or a new game.
#include "ui/menu/menu_screen.h"

#include "core/engine.h"
#include "online/player_profile.h"

#include <cstdio>

using namespace menuwidget;

namespace {

// A LAN player's name is the one typed on the LAN menu.
void takeLanName(Engine& e)
{
    if (e.profile)
        std::snprintf(e.profile->name, sizeof e.profile->name, "%s", e.inputBoxText(kLanPseudoBox).c_str());
}

void lanMenu(Engine& e, const MenuFrame&)
{
    if (menuClicked(e, kLanJoinButton)) {
        e.focusedInputBox = int32_t(kLoginPseudoBox);
        takeLanName(e);
        if (initializeMenuPeer(e) < 0) {
            e.setState(MenuState::LanMenu);
            menuMessage(e, "dplay Initialize error");
        } else {
            e.setState(MenuState::SessionSearch);
            menuMessage(e, "rejoindre un serveur");
            e.prepareSessionSearch();
        }
        // The search is still tried after an initialisation error.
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
        initializeMenuPeer(e);
        e.prepareSessionSearch();
        menuMessage(e, "creation partie");
    }
    if (menuClicked(e, kStartQuitButton)) {
        e.setState(MenuState::Start);
        e.lanMode = false;
    }
}

} // namespace

namespace menuscreen {

extern constexpr MenuScreen kLanMenu = MenuScreen(MenuState::LanMenu, MenuChain::First, lanMenu)
    .showing({kLanJoinButton, kLanCreateButton, kStartQuitButton})
    .withLabels({kTitleLabel, kHeadingLabel})
    .withBoxes({kLanPseudoBox, kServerAddressBox});

} // namespace menuscreen
