// Team and outfit names, and the test of the outfits the running game allows (the side rule is
// core/outfit_list.h's isTeam1Skin).
#pragma once

#include <cstdint>
#include <vector>

// "GIGN" for team 0, "TERRO" for any other value.
const char* teamName(int team);
// The outfit's name, "inconnu" outside 0..kOutfitCount - 1.
const char* skinName(int outfit);
bool isSkinAllowed(const std::vector<int32_t>& allowedSkins, int outfit);
