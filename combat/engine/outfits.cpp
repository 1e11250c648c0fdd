// The outfits' names and which outfits the running game allows.
#include "core/engine.h"

#include "core/outfit_list.h"

#include <algorithm>

std::string Engine::skinName(int outfit) const
{
    static const char* const kNames[kOutfitCount] = {
        "Agent X",  "Assassin",  "Bundeswehr", "Forest",     "Agent GIPN",   "mossad",    "Sergent Jones", "Anarchiste",
        "Garde Chien", "Genesis", "Guerillera", "Guerillero", "Kaillera",    "WolfGang",  "Tricheur",      "operateur",
        "SplinterCell", "Scream", "Pere Noel",  "Neo",        "HALO",         "BIG BOSS"};
    if (outfit < 0 || outfit >= kOutfitCount)
        return "inconnu";
    return kNames[outfit];
}

bool Engine::isSkinAllowed(int outfit) const
{
    return std::find(allowedSkins.begin(), allowedSkins.end(), outfit) != allowedSkins.end();
}
