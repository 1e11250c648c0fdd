// The menu machine: the widget set it builds at start-up, one frame of it, and its screens' records. Each
// screen is a record in a file of its own (ui/menu/menu_screen.h).
#pragma once

#include "ui/menu/menu_screen.h"

#include <cstddef>
#include <span>

class Engine;

// Builds the menu's buttons, labels and input boxes (replacing any made before), in the order the menu has
// always created them.
void createMenuWidgets(Engine& e);

// Every screen's record.
std::span<const MenuScreen* const> menuScreens();

// One frame of the machine without the GL set-up around it: ticker, the screen's backdrop, option buttons,
// buttons with last frame's visibility then this frame's, the two chains, the download panel.
void runMenuFrame(Engine& e, const MenuFrame& f);
