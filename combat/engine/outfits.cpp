// The outfits' names and which outfits the running game allows, on the Engine.
#include "core/engine.h"

#include "combat/team_names.h"

std::string Engine::skinName(int outfit) const { return ::skinName(outfit); }

bool Engine::isSkinAllowed(int outfit) const { return ::isSkinAllowed(allowedSkins, outfit); }
