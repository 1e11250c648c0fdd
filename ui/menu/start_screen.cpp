// The start screen: log in with the stored profile (INTERNET or Enter), the login form, the LAN menu, or quit.
#include "ui/menu/menu_screen.h"

#include "core/engine.h"

using namespace menuwidget;

namespace {

void start(Engine& e, const MenuFrame& f)
{
    if (menuClicked(e, kStartQuitButton))
        e.setState(MenuState::Quit);
    else if (f.enterHeld || menuClicked(e, kInternetButton))
        e.setState(MenuState::Loading);
    // The login form and the LAN menu are tested even when the state has just changed, in this order.
    if (menuClicked(e, kLoginButton)) {
        e.setState(MenuState::LoginForm);
        e.focusedInputBox = int32_t(kLoginPseudoBox);
        setMenuLabel(e, kHeadingLabel, "Vous etes deja inscris*identifiez vous");
    }
    if (menuClicked(e, kLanButton)) {
        e.focusedInputBox = int32_t(kLanPseudoBox);
        setMenuLabel(e, kHeadingLabel, "Jeu reseau TCP IP");
        e.setState(MenuState::LanMenu);
        e.lanMode = true;
    }
}

} // namespace

namespace menuscreen {

extern constexpr MenuScreen kStart = MenuScreen(MenuState::Start, MenuChain::First, start)
    .showing({kInternetButton, kLoginButton, kLanButton, kStartQuitButton})
    .withLabels({kTitleLabel, kHeadingLabel});

} // namespace menuscreen
