// Key codes of the settings tool: French names of virtual-key codes and the Qt key and button conversions.
#pragma once

#include <QString>
#include <Qt>

// The French name a key button shows for a virtual-key code.
QString keyName(int code);

// The virtual-key code of a Qt key, laid out for a French AZERTY keyboard: the unshifted top row gives the
// digit codes, the digit keys give the keypad codes. Keys without a code of their own pass through, so
// codes above 255 reach the key button, which stores them as 255.
int qtKeyToVk(int qtKey);

// The code of a released key as the game records the same key on an AZERTY keyboard: like qtKeyToVk,
// except that a digit not from the keypad gives its top-row code, the keypad's symbols give the keypad
// codes, and the other symbol keys give the code of their key in the game. With the X key code, a
// printable key takes its code from the game's own key table (the keyboard map read at start).
int qtKeyEventToVk(int qtKey, Qt::KeyboardModifiers modifiers, unsigned nativeScanCode = 0);

// True when the game records this code in its key table, so that a binding to it can fire: Alt, F10, the
// lock keys, Print Screen and the mouse buttons past the right one never reach it.
bool gameRecordsCode(int code);

// The virtual-key code of a Qt mouse button.
int mouseButtonToVk(int button);
