// Team and outfit names.
#include "combat/team_names.h"

#include "core/outfit_list.h"

#include <algorithm>

const char* teamName(int team) { return team == 0 ? "GIGN" : "TERRO"; }

const char* skinName(int outfit) { return outfit >= 0 && outfit < kOutfitCount ? kOutfits[outfit].name : "inconnu"; }

// Linear search of the list: true only when outfit appears in it, so an empty list allows no
// outfit at all.
bool isSkinAllowed(const std::vector<int32_t>& allowedSkins, int outfit)
{
    return std::find(allowedSkins.begin(), allowedSkins.end(), outfit) != allowedSkins.end();
}
