// The game's weapons by index, counted and named once for every part: the weapon table's rows, the index a
// peer's state carries, the shot sounds' slots, the settings tool's choices and the data set's files.
#pragma once

inline constexpr int kWeaponCount = 28;
// The weapon categories the number keys choose among, each holding as many weapons.
inline constexpr int kWeaponCategoryCount = 7;
static_assert(kWeaponCount % kWeaponCategoryCount == 0, "every category holds as many weapons");

// In index order, four levels of each of the seven categories; a weapon's models, shot sound and thumbnail
// are files named after it.
inline constexpr const char* kWeaponNames[kWeaponCount] = {
    "USP",    "Deagle", "P228",  "Colt",   "XM1014", "Silver-XM", "Silver-M3",  "SPAS",     "MAC10",   "MP5",
    "UMP45",  "AK-47",  "Famas", "M16-A4", "P90",    "M249",      "G36-552",    "SG-552",   "SDM-R",   "M4",
    "M-40A4", "AWP",    "FR-F2", "Silver-AWP", "fumigene", "grenade", "c4",     "plasma"};
static_assert(kWeaponNames[kWeaponCount - 1] != nullptr, "a weapon without its name");
