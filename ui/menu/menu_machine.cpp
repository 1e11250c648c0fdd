// The menu machine: its screens' records, and one frame of the machine run from them.
#include "ui/menu/menu_machine.h"

#include "core/engine.h"
#include "core/menu_widgets.h"
#include "online/player_profile.h"
#include "online/web_client.h"
#include "ui/bouton.h"
#include "ui/input_box.h"
#include "ui/menu/menu_requests.h"
#include "ui/menu/menu_visibility.h"
#include "ui/news_ticker.h"

#include <SFML/OpenGL.hpp>

#include <atomic>

// The screens, each defined in its own file under ui/menu/ (the file named after the screen or its group).
namespace menuscreen {
extern const MenuScreen kStart, kLoading, kLogin, kLoginForm, kLoginCheck, kAccountForm;
extern const MenuScreen kMusicSelect, kMainMenu, kDisconnectConfirm, kConnecting;
extern const MenuScreen kFetchServerList, kServerList, kLanMenu, kSessionSearch;
extern const MenuScreen kCreateGameLoad, kCreateGame, kLaunchGame;
extern const MenuScreen kMapCheck, kHostDownloadMap, kHostLoadMap, kHosting;
extern const MenuScreen kJoinConnecting, kJoinMapCheck, kJoinDownloadMap, kJoinLoadMap, kJoined;
} // namespace menuscreen

namespace {

using namespace menuscreen;

// Every screen's record; its chain says when the machine runs it (MenuChain).
const MenuScreen* const kScreens[] = {
    &kStart,          &kLoading,       &kLogin,         &kLoginForm,       &kLoginCheck,      &kAccountForm,
    &kMusicSelect,    &kMainMenu,      &kDisconnectConfirm, &kConnecting,  &kFetchServerList, &kServerList,
    &kLanMenu,        &kSessionSearch, &kCreateGameLoad, &kCreateGame,     &kLaunchGame,      &kMapCheck,
    &kHostDownloadMap, &kHostLoadMap,  &kHosting,       &kJoinConnecting,  &kJoinMapCheck,    &kJoinDownloadMap,
    &kJoinLoadMap,    &kJoined,
};

// Runs the screen of the current state when its record puts it in `chain`.
void runChain(Engine& e, const MenuFrame& f, MenuChain chain)
{
    const MenuScreen* screen = menuScreenOf(e.state);
    if (screen && screen->chain == chain && screen->update)
        screen->update(e, f);
}

// The login thread fills the profile while it runs: the profile is read only before it starts or once the
// frame has seen it finish (the acquire pairs with the thread's last store).
bool profileReadable(const Engine& e)
{
    return e.profile && (!e.web || e.web->loginThreadState.load(std::memory_order_acquire) != 1);
}

ButtonConditions buttonConditions(const Engine& e)
{
    ButtonConditions c;
    c.accountValidated = profileReadable(e) && e.profile->validated;
    c.isOperator = e.isOperatorAccount;
    c.operatorMode = e.operatorMode;
    c.ctfMode = e.ctfMode;
    c.teamMode = e.teamMode;
    c.damageMode = e.damageMode;
    return c;
}

// Calls visit(widget, shown) for each widget that takes clicks, in the order the frame draws them: the
// menu's buttons (the map picture takes none), then in the overlay the input boxes' focus buttons (shown by
// the state, as the overlay shows them) and the weapon boxes. The chat line belongs to the game.
template <class Visit> void forEachClickableInDrawOrder(Engine& e, Visit visit)
{
    for (auto& b : e.buttons)
        if (b)
            visit(*b, b->visible);
    for (size_t i = 0; i < e.inputBoxes.size(); ++i)
        if (input_box* box = e.inputBoxes[i].get(); box && i != menuwidget::kChatBox)
            visit(box->clickButton, menuInputBoxShown(i, e.state, e.menuMode, e.privateGame));
    for (auto& o : e.optionButtons)
        if (o)
            visit(*o, true);
}

// Widgets may overlap (the Anti-LAG box lies on the mode button's end): a press and its release go to the
// one the player sees on top, the last drawn under the pointer, and to no other.
void givePointerToTopWidget(Engine& e, const MenuFrame& f)
{
    const bouton* top = nullptr;
    forEachClickableInDrawOrder(e, [&](const bouton& b, bool shown) {
        if (shown && b.takesPointer(e.mouseX, e.mouseY, f.width, f.height))
            top = &b;
    });
    forEachClickableInDrawOrder(e, [&](bouton& b, bool) { b.pointerCovered = top && &b != top; });
}

} // namespace

const MenuScreen* menuScreenOf(MenuState s)
{
    for (const MenuScreen* screen : kScreens)
        if (screen->state == s)
            return screen;
    return nullptr;
}

std::span<const MenuScreen* const> menuScreens() { return kScreens; }

void runMenuFrame(Engine& e, const MenuFrame& f)
{
    const MenuScreen* screen = menuScreenOf(e.state);
    if (e.newsTicker)
        e.newsTicker->draw(0, 0, f.width, f.height, f.dt, e.state);
    if (screen && screen->backdrop)
        screen->backdrop(e, f);
    const bool weaponOptions = screen && screen->weaponOptions;
    for (auto& o : e.optionButtons)
        if (o)
            o->shown = weaponOptions;
    // Each button is hit-tested and drawn with the visibility the previous frame decided, then gets this
    // frame's: a screen's buttons appear one frame after its state is entered, so the click that left the
    // previous screen can never land on the next one.
    givePointerToTopWidget(e, f);
    const ButtonConditions c = buttonConditions(e);
    const bool showCaption = e.config.debug;
    for (size_t i = 0; i < e.buttons.size(); ++i) {
        bouton* b = e.buttons[i].get();
        if (!b)
            continue;
        // The overlay pass draws the map picture over the labels. A button not shown this frame was not
        // clicked in it, whatever its last update said (one hidden in its click's frame is updated no more),
        // and comes back idle: left in its after-click step, its first frame on screen would swallow a press.
        if (!b->visible) {
            b->clicked = false;
            b->clickState = 0;
        } else if (i != menuwidget::kMapThumbnail)
            b->updateAndDraw(e.mouseX, e.mouseY, f.width, f.height, e.mouseLeft, showCaption, f.dt);
        b->visible = menuButtonVisible(i, e.state, c);
    }
    // A screen left while its account-service request ran never takes that answer.
    dropLeftMenuRequest(e);
    // A screen of the first chain that moves to a state of the second sees that state handled in the same
    // frame; any other new state waits for the next frame.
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
