// Team and outfit names.
#include "combat/team_names.h"

#include "core/outfit_list.h"

#include <algorithm>

namespace {
const char* const kSkinNames[kOutfitCount] = {
    "Agent X",     "Assassin", "Bundeswehr", "Forest",    "Agent GIPN", "mossad",       "Sergent Jones", "Anarchiste",
    "Garde Chien", "Genesis",  "Guerillera", "Guerillero", "Kaillera",  "WolfGang",     "Tricheur",      "operateur",
    "SplinterCell", "Scream",  "Pere Noel",  "Neo",        "HALO",      "BIG BOSS",
};
}

const char* teamName(int team) { return team == 0 ? "GIGN" : "TERRO"; }

const char* skinName(int outfit) { return outfit >= 0 && outfit < kOutfitCount ? kSkinNames[outfit] : "inconnu"; }

bool isTeam1Skin(int outfit) { return outfit < 7; }

bool isSkinAllowed(const std::vector<int32_t>& allowedSkins, int outfit)
{
    return std::find(allowedSkins.begin(), allowedSkins.end(), outfit) != allowedSkins.end();
}
