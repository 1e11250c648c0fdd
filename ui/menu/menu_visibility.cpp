// The visibility tables of the menu's buttons, labels and input boxes, by state, and the menu pointer.
#include "ui/menu/menu_visibility.h"

#include "core/menu_widgets.h"
#include "ui/renderer_2d.h"

#include <algorithm>
#include <initializer_list>

using namespace menuwidget;

namespace {

bool among(size_t n, std::initializer_list<size_t> set) { return std::find(set.begin(), set.end(), n) != set.end(); }

} // namespace

bool menuButtonVisible(size_t n, MenuState s, const ButtonConditions& c)
{
    switch (s) {
    case MenuState::Start:
        return among(n, {kInternetButton, kLoginButton, kLanButton, kStartQuitButton});
    case MenuState::LoginForm:
        return among(n, {kValidateButton, kStartQuitButton});
    case MenuState::MainMenu:
        if (n == kPlayButton)
            return c.accountValidated;
        if (n == kOperatorOnButton)
            return c.isOperator && !c.operatorMode;
        if (n == kOperatorOffButton)
            return c.isOperator && c.operatorMode;
        return among(n, {kDisconnectButton, kQuitButton});
    case MenuState::DisconnectConfirm:
        return among(n, {kQuitButton, kValidateButton});
    case MenuState::ServerList:
        return among(n, {kCreateButton, kServerListBackButton, kServerPageDownButton, kServerPageUpButton,
                         kMaxPlayersButton, kMapThumbnail});
    case MenuState::LanMenu:
        return among(n, {kLanJoinButton, kLanCreateButton, kStartQuitButton});
    case MenuState::SessionSearch:
        return n == kSearchBackButton;
    case MenuState::CreateGame:
        if (n == kCtfModeButton)
            return c.ctfMode;
        if (n == kTeamModeButton)
            return c.teamMode;
        if (n == kNormalModeButton)
            return !c.ctfMode && !c.teamMode;
        if (n == kNormalDamageButton)
            return c.damageMode == 0;
        if (n == kFriendlyFireButton)
            return c.damageMode == 1;
        if (n == kSelfFireButton)
            return c.damageMode == 2;
        return among(n, {kNextMapButton, kPreviousMapButton, kLaunchButton, kCreateGameBackButton, kMapList,
                         kMapThumbnail, kThirdPersonOption, kFallingDamageOption, kAntiLagOption});
    case MenuState::Hosting:
        return among(n, {kHostEnterButton, kHostLeaveButton});
    case MenuState::Joined:
        return among(n, {kJoinEnterButton, kJoinLeaveButton});
    case MenuState::HostLoadMap:
        return n == kStartQuitButton; // shown while the map loads; nothing reacts to it there
    default:
        return false;
    }
}

bool menuLabelVisible(size_t n, MenuState s, bool menuMode)
{
    if (!menuMode)
        return false;
    switch (s) {
    case MenuState::MainMenu:
    case MenuState::MusicSelect: // the main menu's labels, while the music list is asked for
        return among(n, {kTitleLabel, kHeadingLabel, kStatsLabel});
    case MenuState::Login:      // the title and heading stay while the service is asked
    case MenuState::LoginCheck:
    case MenuState::Start:
    case MenuState::LoginForm:
    case MenuState::AccountForm:
    case MenuState::LanMenu:
    case MenuState::DisconnectConfirm:
        return among(n, {kTitleLabel, kHeadingLabel});
    case MenuState::Hosting:
    case MenuState::Joined:
        return among(n, {kTitleLabel, kHeadingLabel, kFeedbackLabel});
    case MenuState::ServerList:
        return among(n, {kTitleLabel, kServerListHeading, kServerRulesLabel});
    case MenuState::SessionSearch:
        return among(n, {kTitleLabel, kSearchHeading});
    case MenuState::CreateGame:
        return among(n, {kTitleLabel, kMaxPlayersCaption, kGameModeCaption, kGameModeLabel, kDamageModeCaption,
                         kMapRulesLabel, kMaxPlayersLabel});
    case MenuState::JoinConnecting:
        return among(n, {kHeadingLabel, kFeedbackLabel});
    case MenuState::HostLoadMap:
    case MenuState::JoinMapCheck:
        return n == kFeedbackLabel;
    default:
        return false;
    }
}

bool menuInputBoxShown(size_t n, MenuState s, bool menuMode, bool privateGame)
{
    if (!menuMode || n == kChatBox)
        return false;
    switch (s) {
    case MenuState::LoginForm:
        return among(n, {kLoginPseudoBox, kLoginPasswordBox});
    case MenuState::AccountForm:
        return among(n, {kAccountPseudoBox, kAccountPasswordBox, kAccountEmailBox});
    case MenuState::CreateGame:
        return among(n, {kHostPasswordBox, kRulesBox});
    case MenuState::LanMenu:
        return among(n, {kLanPseudoBox, kServerAddressBox});
    case MenuState::SessionSearch:
        return n == kJoinPasswordBox && privateGame;
    default:
        return false;
    }
}

void drawMenuCursor(Renderer2D& r, int mouseX, int mouseY, int windowHeight)
{
    const float x = float(mouseX), y = float(windowHeight - mouseY);
    const float xs[3] = {x + 2.f, x, x + 15.f};
    const float ys[3] = {y - 16.f, y, y - 15.f};
    r.triangle(xs, ys, Rgba{255, 0, 0, 255});
}
