// Which menu widgets each state shows, as the state's screen record lists them (ui/menu/menu_screen.h):
// pure functions of the state (and of the few flags a screen depends on), so the menu machine and the
// overlay pass share one answer and tests can walk every state.
#pragma once

#include "core/menu_state.h"

#include <cstddef>
#include <cstdint>

// The flags some screens' buttons depend on.
struct ButtonConditions {
    bool accountValidated = false; // PlayerProfile::validated: B3 "jouer"
    bool isOperator = false;       // operator accounts see B38 / B39
    bool operatorMode = false;
    bool ctfMode = false;
    bool teamMode = false;
    int32_t damageMode = 0;
};

// Button n (B40 included) is visible in state s.
bool menuButtonVisible(size_t n, MenuState s, const ButtonConditions& c);
// Label n is visible; every label is hidden out of menu mode.
bool menuLabelVisible(size_t n, MenuState s, bool menuMode);
// Input box n (not the chat line, which the overlay handles by itself) is shown; the join password box only
// while the session found is private.
bool menuInputBoxShown(size_t n, MenuState s, bool menuMode, bool privateGame);

class Renderer2D;
// The menu's pointer: a red triangle whose tip is at the mouse (window pixels, y from the top), its body
// below and to the right.
void drawMenuCursor(Renderer2D& r, int mouseX, int mouseY, int windowHeight);
