// Choosing the local player's weapon by category or by cycling, under the weapon level and the game's
// weapon mask, and what a weapon's category makes of it: pure functions over the numbers, so the keys' rules
// are testable without an Engine.
#pragma once

#include "core/weapon_list.h"

#include <string_view>

struct WeaponChoiceRules {
    // One mark per weapon index, '*' allowed; it arrives from the host's rules text, so a mask shorter than
    // the weapon count refuses every weapon rather than being read past its end.
    std::string_view mask;
    int weaponLevel = 1;                            // the highest level (1..4) the player may take
    int categoryLevel[kWeaponCategoryCount] = {};   // per category: configured choice + 1, capped at weaponLevel
};

// categoryLevel[c] = min(choice[c] + 1, weaponLevel) for the seven categories.
void computeCategoryLevels(WeaponChoiceRules& rules, const int (&choice)[kWeaponCategoryCount]);
// A category number from the keys wrapped into 0..6 (below 0 gives 6, above 6 gives 0).
int wrapCategory(int category);
// The allowed level (1..4) of category c (0..6): its configured level when allowed, otherwise the highest
// allowed level from the weapon level down; 0 when none is.
int allowedLevel(const WeaponChoiceRules& rules, int category);
// The weapon index the category key selects, or -1 when the category has no allowed level.
int chooseCategoryWeapon(const WeaponChoiceRules& rules, int category);
// Steps `category` by one in the given direction until a category yields a weapon and returns its index.
// Each category is tried at most once: with every weapon forbidden the search stops, leaves `category`
// where it was and returns -1.
int chooseCycledWeapon(const WeaponChoiceRules& rules, int& category, bool forward);
// LAN and debug cycling: the next or previous index, wrapping over 0..27, with no rule applied.
int chooseFreeCycledWeapon(int held, bool forward);

// Whether the named weapon is one of the last category's (explosif: smoke, grenade, c4, plasma), which are
// thrown or laid instead of fired in pellets and never reload. A name no weapon has is not.
bool isThrownWeapon(std::string_view name);
