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

// The code of a released key as the game sees the same key: like qtKeyToVk, except that a digit that does
// not come from the keypad (top row on a US layout, shifted top row on AZERTY) gives its top-row code,
// which is what the game records for that key.
int qtKeyEventToVk(int qtKey, Qt::KeyboardModifiers modifiers);

// The virtual-key code of a Qt mouse button.
int mouseButtonToVk(int button);
