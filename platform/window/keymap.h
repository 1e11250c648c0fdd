// SFML key -> Windows virtual-key code: those codes are the unit of config.ini and of the key table.
#pragma once

#include <SFML/Window/Keyboard.hpp>

namespace platform {

// The virtual-key code of an SFML key, 0 when it has none.
int sfmlKeyToVk(sf::Keyboard::Key key);

// Keys Windows delivers as system keys (Alt, F10): the game never records them.
bool isSystemKey(sf::Keyboard::Key key, bool altHeld);

} // namespace platform
