// The screens of the map check, download and load, and of entering and leaving a hosted or joined game.
// Each is reached through the menu table; they do nothing yet, so those states hold until their screens exist.
#include "ui/menu/menu_machine.h"

namespace menuscreen {

void mapCheck(Engine&, const MenuFrame&) {}
void hostDownloadMap(Engine&, const MenuFrame&) {}
void hostLoadMap(Engine&, const MenuFrame&) {}
void hosting(Engine&, const MenuFrame&) {}
void joinConnecting(Engine&, const MenuFrame&) {}
void joinMapCheck(Engine&, const MenuFrame&) {}
void joinDownloadMap(Engine&, const MenuFrame&) {}
void joinLoadMap(Engine&, const MenuFrame&) {}
void joined(Engine&, const MenuFrame&) {}

} // namespace menuscreen
