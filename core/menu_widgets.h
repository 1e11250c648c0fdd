// Places in the menu's widget set (Engine::inputBoxes, Engine::buttons) of the widgets that code outside the
// menu reads or fills: the game-creation and join forms, their option ticks and the session link.
#pragma once

#include <cstddef>

namespace menuwidget {

// Input boxes.
constexpr size_t kHostPasswordBox = 5;   // game creation: password, empty for a public game
constexpr size_t kRulesBox = 6;          // game creation: the rules text registered with the game
constexpr size_t kJoinPasswordBox = 10;  // session search: the password typed to join a private game

// Buttons.
constexpr size_t kThirdPersonOption = 49;    // option_bouton "Vue 3eme personne"
constexpr size_t kFallingDamageOption = 50;  // option_bouton "Degats en tombant"
constexpr size_t kAntiLagOption = 51;        // option_bouton "Anti-LAG"
constexpr size_t kSessionLink = 52;          // caption-only button showing the session the search found

} // namespace menuwidget
