// The player outfits, listed once for every part: the outfit models the game loads and the data set's
// generator writes, their names, the pictures the settings tool shows, the outfit a peer's state may carry,
// and the side each outfit is on.
#pragma once

#include <string_view>

// Seven for each team, then the special outfits; an outfit is an index below this.
inline constexpr int kOutfitCount = 22;
// The outfits of one team that the settings and the team key choose among: 0..6 are team 0's (GIGN,
// "equipe1"), 7..13 team 1's (TERRO, "equipe2"); the special outfits after them are team 1's too.
inline constexpr int kTeamOutfitCount = 7;

struct OutfitRow {
    const char* name;    // as the game shows it when the outfit is put on
    const char* path;    // of its studio model, under data/
    bool poseCorrection; // the upper-body posture correction of the player poses applies to it
};

inline constexpr OutfitRow kOutfits[kOutfitCount] = {
    {"Agent X", "model/tenues/equipe1/agtx.mdl", false},
    {"Assassin", "model/tenues/equipe1/assassin.mdl", false},
    {"Bundeswehr", "model/tenues/equipe1/bundeswehr.mdl", true},
    {"Forest", "model/tenues/equipe1/forest.mdl", false},
    {"Agent GIPN", "model/tenues/equipe1/gipn.mdl", true},
    {"mossad", "model/tenues/equipe1/mossad.mdl", true},
    {"Sergent Jones", "model/tenues/equipe1/sgtjones.mdl", false},
    {"Anarchiste", "model/tenues/equipe2/anarchiste.mdl", true},
    {"Garde Chien", "model/tenues/equipe2/garde_chien.mdl", false},
    {"Genesis", "model/tenues/equipe2/genesis.mdl", true},
    {"Guerillera", "model/tenues/equipe2/guerillera.mdl", true},
    {"Guerillero", "model/tenues/equipe2/guerillero.mdl", true},
    {"Kaillera", "model/tenues/equipe2/kaillera.mdl", false},
    {"WolfGang", "model/tenues/equipe2/wolfgang.mdl", false},
    {"Tricheur", "model/tenues/special/ratman.mdl", false},
    {"operateur", "model/tenues/special/operateur.mdl", true},
    {"SplinterCell", "model/tenues/special/splintercell.mdl", true},
    {"Scream", "model/tenues/special/scream.mdl", true},
    {"Pere Noel", "model/tenues/special/papa_noel.mdl", true},
    {"Neo", "model/tenues/special/neo.mdl", true},
    {"HALO", "model/tenues/special/halo.mdl", true},
    {"BIG BOSS", "model/tenues/special/gundam.mdl", true},
};

// The outfit's file name without its folder and ending ("agtx"): the settings tool lists the teams' outfits
// by it, and their pictures are data/img/tenues/equipe1 or equipe2/<it>.png.
constexpr std::string_view outfitStem(int outfit)
{
    std::string_view path = kOutfits[outfit].path;
    path.remove_prefix(path.rfind('/') + 1);
    return path.substr(0, path.rfind('.'));
}

// The side rule, the one test of which team an outfit puts its wearer on: true for team 0's outfits
// (GIGN, the settings' "team 1"), false for every other index. `Aplayer::team`, the spawn side, the radio's
// audience, the names' colours and both outfit keys all follow it.
constexpr bool isTeam1Skin(int outfit) { return outfit < kTeamOutfitCount; }
