// The screens of the internet game list, the LAN menu, the session search and the game creation. Each is
// reached through the menu table; they do nothing yet, so those states hold until their screens exist.
#include "ui/menu/menu_machine.h"

namespace menuscreen {

void fetchServerList(Engine&, const MenuFrame&) {}
void serverList(Engine&, const MenuFrame&) {}
void lanMenu(Engine&, const MenuFrame&) {}
void sessionSearch(Engine&, const MenuFrame&) {}
void createGameLoad(Engine&, const MenuFrame&) {}
void drawCreateGamePanels(Engine&, const MenuFrame&) {}
void createGame(Engine&, const MenuFrame&) {}
void launchGame(Engine&, const MenuFrame&) {}

} // namespace menuscreen
