// The menu machine's own interface: the widget set it builds at start-up, the frame's input as the screens
// read it, and the table from each MenuState to the screen that handles it.
#pragma once

#include "core/menu_state.h"

#include <cstddef>

class Engine;

// Builds the 53 buttons, 18 labels and 11 input boxes of the menus (replacing any made before), in the
// order the menu has always created them.
void createMenuWidgets(Engine& e);

// What a screen reads of this frame.
struct MenuFrame {
    float dt = 0.f;
    bool enterHeld = false; // Enter is read as a held level, not a press edge
    int width = 0, height = 0;
};

using MenuScreenFn = void (*)(Engine&, const MenuFrame&);

// The two chains the screens run in: each frame the first chain runs at most one screen, then the second
// chain does the same on the state it then finds.
enum class MenuChain { First, Second };

struct MenuScreen {
    MenuState state;
    MenuChain chain;
    MenuScreenFn update;
};

// The table in chain order; a state missing from it (NoProfile) has no screen.
const MenuScreen* menuScreens(size_t& count);

// One frame of the machine without the GL set-up around it: ticker, option buttons, buttons with last
// frame's visibility then this frame's, the two chains, the download panel.
void runMenuFrame(Engine& e, const MenuFrame& f);

// Screens (one file per group).
namespace menuscreen {
// Start, login and main menu.
void start(Engine& e, const MenuFrame& f);
void loading(Engine& e, const MenuFrame& f);
void login(Engine& e, const MenuFrame& f);
void musicSelect(Engine& e, const MenuFrame& f);
void mainMenu(Engine& e, const MenuFrame& f);
void disconnectConfirm(Engine& e, const MenuFrame& f);
void connecting(Engine& e, const MenuFrame& f);
void loginForm(Engine& e, const MenuFrame& f);
void loginCheck(Engine& e, const MenuFrame& f);
// Server list, LAN menu, session search and game creation.
void fetchServerList(Engine& e, const MenuFrame& f);
void serverList(Engine& e, const MenuFrame& f);
void lanMenu(Engine& e, const MenuFrame& f);
void sessionSearch(Engine& e, const MenuFrame& f);
void createGameLoad(Engine& e, const MenuFrame& f);
void createGame(Engine& e, const MenuFrame& f);
void launchGame(Engine& e, const MenuFrame& f);
// Map check, download and load, entering and leaving a game.
void mapCheck(Engine& e, const MenuFrame& f);
void hostDownloadMap(Engine& e, const MenuFrame& f);
void hostLoadMap(Engine& e, const MenuFrame& f);
void hosting(Engine& e, const MenuFrame& f);
void joinConnecting(Engine& e, const MenuFrame& f);
void joinMapCheck(Engine& e, const MenuFrame& f);
void joinDownloadMap(Engine& e, const MenuFrame& f);
void joinLoadMap(Engine& e, const MenuFrame& f);
void joined(Engine& e, const MenuFrame& f);
} // namespace menuscreen

// Widget access for the screens, by name (core/menu_widgets.h); a missing widget reads as not clicked.
bool menuClicked(const Engine& e, size_t button);
void setMenuLabel(Engine& e, size_t label, const char* text);
// A line for the player in the message panel, in the menus' white.
void menuMessage(Engine& e, const char* text);
// The line a screen draws while it waits (for the account service, a download or its next step), at the
// place every such line of the menus takes.
void drawWaitingText(Engine& e, const MenuFrame& f, const char* text);

namespace menuscreen {
// The two framed panels of the game-creation screen, drawn before its buttons.
void drawCreateGamePanels(Engine& e, const MenuFrame& f);
} // namespace menuscreen
