// Key tables: X key codes (by their keysym levels) and SFML keys to Windows virtual-key codes, the unit of config.ini and of the key table.
#pragma once

#include <SFML/Window/Keyboard.hpp>

#include <cstdint>
#include <vector>

namespace platform {

// The SFML route, used only when the window's display cannot be listened to by key code.
// Codes that the keyboard layout changes for particular SFML keys. SFML 2.5 on X11 names a key after the
// first of its symbols that it knows, so on a French layout the top-row keys "4" (apostrophe) and "6"
// (minus) arrive as Quote and Hyphen, the "; ." key as Semicolon and, where the map lists its AltGr level,
// the ") ]" key as RBracket, while Windows gives each of them the code of its French key. Keys whose symbols
// SFML knows none of (")" on a two-level map, "^", "$", "ù", "*", "!") arrive as Unknown and have no code on
// this route.
struct KeyLayout {
    int vk[sf::Keyboard::KeyCount] = {}; // 0: the table's own code
};

// The keysyms of one X key code, level by level (unshifted, shifted, ...); 0 where a level has none.
using KeySymLevels = std::vector<uint32_t>;

// The overrides a keyboard map calls for: each key SFML names records the code the key-code route gives the
// same key (vkForKeySymLevels) where it differs from the SFML key's own; the first key to take a name keeps
// it. keys holds every key code's levels.
KeyLayout sfmlKeyLayout(const std::vector<KeySymLevels>& keys);

// The SFML key that SFML 2.5 reports for a key with these levels (the first of four levels it knows).
sf::Keyboard::Key sfmlKeyForLevels(const KeySymLevels& levels);

// Sets the layout sfmlKeyToVk follows (main thread; the window layer reads it when its window opens).
void setKeyLayout(const KeyLayout& layout);
// Reads the X server's keyboard map and sets the layout from it; false (layout unchanged) without X.
bool readKeyLayoutFromDisplay();

// The virtual-key code of an SFML key under the current layout, 0 when it has none.
int sfmlKeyToVk(sf::Keyboard::Key key);

// The virtual-key code Windows gives the physical key that carries these keysyms (its unshifted and
// shifted levels decide), for the French AZERTY layout and the US one: letters by their letter, the top row
// by the digit on either level, the keypad by its own codes, the punctuation keys by the Windows French
// and US tables (the key right of "0" on AZERTY is 0xDB, the one left of Shift 0xDF...). 0 when none.
int vkForKeySymLevels(const KeySymLevels& levels);

// How a key reaches the key table: its code, and whether it is Alt (or F10) that Windows keeps to itself.
// AltGr is no system key: it records the Alt code (the text entry reads it as Alt) and keys typed with it
// reach the game.
struct XKeyCode {
    int vk = 0;
    bool systemKey = false;
};
XKeyCode classifyKeySymLevels(const KeySymLevels& levels);

// The table from X key codes to the codes above, built from a keyboard map whose first entry is key code
// firstCode. xKeycodeToVk reads the table set last (0 for codes it does not hold).
void setXKeycodeTable(const std::vector<KeySymLevels>& keys, int firstCode);
XKeyCode xKeycodeToVk(unsigned keycode);

// Keys Windows delivers as system keys (Alt, F10): the game never records them.
bool isSystemKey(sf::Keyboard::Key key, bool altHeld);

} // namespace platform
