// The 35 actions of the [keys] section as indexes into ConfigSettings::keys, and the checked reading of a
// binding's key state: a key code outside 0..255 (a record changed after it was read) is an unbound key.
#pragma once

#include <cstdint>

enum KeyAction : int {
    KeyForward = 0,
    KeyBackward,
    KeyRight,
    KeyLeft,
    KeyJump,
    KeyCrouch,
    KeyFire,
    KeyWeaponPrevious,
    KeyCrosshairPrevious,
    KeyCrosshairNext,
    KeyWeaponNext,
    KeyThirdPerson,
    KeyInvertMouse,
    KeySuicide,
    KeyAim,
    KeyScores,
    KeySprint,
    KeyOutfitNext,
    KeyChatOnOff,
    KeyPing,
    KeyMusicOnOff,
    KeyMusicNext,
    KeyReload,
    KeyCategory0, // pistolet; the seven categories follow in order
    KeyChatLocal = KeyCategory0 + 7,
    KeyChatGlobal,
    KeyChatTeam,
    KeyRadioMenu,
    KeyChangeTeam,
};

// Key states seen now and at the last test of each key; edge tests through them.
struct KeyEdges {
    const bool* keys;     // GLWindow::keys[256]
    bool* previous;       // the previous state of each key, updated by every test
    static bool valid(int32_t code) { return code >= 0 && code < 256; }
    bool down(int32_t code) const { return valid(code) && keys[code]; }
    // Down now and up at the last test; the test records the current state either way.
    bool pressed(int32_t code) const
    {
        if (!valid(code))
            return false;
        const bool now = keys[code];
        const bool fired = now && !previous[code];
        previous[code] = now;
        return fired;
    }
};
