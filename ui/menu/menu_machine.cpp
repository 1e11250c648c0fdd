// The menu machine: the table from each MenuState to its screen, and one frame of the machine.
#include "ui/menu/menu_machine.h"

#include "core/engine.h"
#include "core/menu_widgets.h"
#include "online/player_profile.h"
#include "ui/bouton.h"
#include "ui/cchat.h"
#include "ui/menu/menu_requests.h"
#include "ui/menu/menu_visibility.h"
#include "ui/news_ticker.h"
#include "ui/renderer_2d.h"
#include "ui/text_label.h"
#include "ui/ui_context.h"

#include <SFML/OpenGL.hpp>

namespace {

// Chain order matters: a screen of the first chain that moves to a state of the second chain sees that
// state handled in the same frame; any other new state waits for the next frame.
const MenuScreen kScreens[] = {
    {MenuState::Hosting, MenuChain::First, menuscreen::hosting},
    {MenuState::SessionSearch, MenuChain::First, menuscreen::sessionSearch},
    {MenuState::Login, MenuChain::First, menuscreen::login},
    {MenuState::Loading, MenuChain::First, menuscreen::loading},
    {MenuState::DisconnectConfirm, MenuChain::First, menuscreen::disconnectConfirm},
    {MenuState::MainMenu, MenuChain::First, menuscreen::mainMenu},
    {MenuState::Start, MenuChain::First, menuscreen::start},
    {MenuState::LanMenu, MenuChain::First, menuscreen::lanMenu},
    {MenuState::LoginForm, MenuChain::First, menuscreen::loginForm},
    {MenuState::LoginCheck, MenuChain::First, menuscreen::loginCheck},
    {MenuState::MapCheck, MenuChain::First, menuscreen::mapCheck},
    {MenuState::HostLoadMap, MenuChain::First, menuscreen::hostLoadMap},
    {MenuState::HostDownloadMap, MenuChain::First, menuscreen::hostDownloadMap},
    {MenuState::MusicSelect, MenuChain::First, menuscreen::musicSelect},
    {MenuState::FetchServerList, MenuChain::First, menuscreen::fetchServerList},
    {MenuState::ServerList, MenuChain::First, menuscreen::serverList},
    {MenuState::Connecting, MenuChain::Second, menuscreen::connecting},
    {MenuState::CreateGameLoad, MenuChain::Second, menuscreen::createGameLoad},
    {MenuState::CreateGame, MenuChain::Second, menuscreen::createGame},
    {MenuState::LaunchGame, MenuChain::Second, menuscreen::launchGame},
    {MenuState::Joined, MenuChain::Second, menuscreen::joined},
    {MenuState::JoinMapCheck, MenuChain::Second, menuscreen::joinMapCheck},
    {MenuState::JoinDownloadMap, MenuChain::Second, menuscreen::joinDownloadMap},
    {MenuState::JoinConnecting, MenuChain::Second, menuscreen::joinConnecting},
    {MenuState::JoinLoadMap, MenuChain::Second, menuscreen::joinLoadMap},
};

void runChain(Engine& e, const MenuFrame& f, MenuChain chain)
{
    const MenuState s = e.state.load();
    for (const MenuScreen& screen : kScreens)
        if (screen.chain == chain && screen.state == s) {
            screen.update(e, f);
            return;
        }
}

ButtonConditions buttonConditions(const Engine& e)
{
    ButtonConditions c;
    c.accountValidated = e.profile && e.profile->validated;
    c.isOperator = e.isOperatorAccount;
    c.operatorMode = e.operatorMode;
    c.ctfMode = e.ctfMode;
    c.teamMode = e.teamMode;
    c.damageMode = e.damageMode;
    return c;
}

} // namespace

const MenuScreen* menuScreens(size_t& count)
{
    count = sizeof kScreens / sizeof kScreens[0];
    return kScreens;
}

bool menuClicked(const Engine& e, size_t button)
{
    const bouton* b = e.buttonAt(button);
    return b && b->clicked;
}

void setMenuLabel(Engine& e, size_t label, const char* text)
{
    if (label < e.labels.size() && e.labels[label])
        e.labels[label]->setText(text ? text : "");
}

void menuMessage(Engine& e, const char* text)
{
    if (e.messagePanel)
        e.messagePanel->add(text, 2);
}

void drawWaitingText(Engine& e, const MenuFrame& f, const char* text)
{
    const float qW = float(f.width) / 4.f, qH = float(f.height) / 4.f;
    uiRenderer().text(e.fonts[0].get(), int(qW + 4.f), int(3.f * qH - 18.f), text, Rgba{});
}

void runMenuFrame(Engine& e, const MenuFrame& f)
{
    if (e.newsTicker)
        e.newsTicker->draw(0, 0, f.width, f.height, f.dt, e.state.load());
    if (e.state.load() == MenuState::CreateGame)
        menuscreen::drawCreateGamePanels(e, f);
    const bool creating = e.state.load() == MenuState::CreateGame;
    for (auto& o : e.optionButtons)
        if (o)
            o->shown = creating;
    // Each button is hit-tested and drawn with the visibility the previous frame decided, then gets this
    // frame's: a screen's buttons appear one frame after its state is entered, so the click that left the
    // previous screen can never land on the next one.
    const ButtonConditions c = buttonConditions(e);
    const bool showCaption = e.config.debug;
    for (size_t i = 0; i < e.buttons.size(); ++i) {
        bouton* b = e.buttons[i].get();
        if (!b)
            continue;
        if (b->visible && i != menuwidget::kMapThumbnail)
            b->updateAndDraw(e.mouseX, e.mouseY, f.width, f.height, e.mouseLeft, showCaption, f.dt);
        b->visible = menuButtonVisible(i, e.state.load(), c);
    }
    // A screen left while its account-service request ran never takes that answer.
    dropLeftMenuRequest(e);
    runChain(e, f, MenuChain::First);
    runChain(e, f, MenuChain::Second);
    if (e.menuMode)
        e.drawDownloadProgress();
}

void Engine::updateMenu(float dt)
{
    MenuFrame f;
    f.dt = dt;
    f.enterHeld = keys[13];
    f.width = width;
    f.height = height;
    begin2D();
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    runMenuFrame(*this, f);
    end2D();
}
