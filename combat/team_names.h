// Team and outfit names, and the outfit tests of the spawn choice, the radio and the outfit key.
#pragma once

#include <cstdint>
#include <vector>

// "GIGN" for team 0, "TERRO" for any other value.
const char* teamName(int team);
// The outfit's name, "inconnu" outside 0..kOutfitCount - 1.
const char* skinName(int outfit);
// True for the outfits of team 0 (below 7), as the spawn choice and the radio audience test them.
bool isTeam1Skin(int outfit);
bool isSkinAllowed(const std::vector<int32_t>& allowedSkins, int outfit);
