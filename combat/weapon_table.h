// The weapon table: the compiled-in weapon document, its parser and the copy of a weapon's numbers into
// its two studio models.
#pragma once

#include "core/weapon_list.h"
#include "platform/core/token_bucket.h"

#include <cstddef>

class Model_MDL;

struct WeaponDef {
    char nom[50] = {};
    int kind = 1;
    char animation[32] = {};
    int zoom = 0;
    int tirs = 0;
    int balles_par_tir = 0;
    float deviance_h = 0, deviance_v = 0;
    float decalage_h = 0, decalage_v = 0;
    float degats_max = 0, degats_min = 0;
    float dist_deb_att = 0, dist_fin_att = 0;
    int soundSlot = 0;
    float vitesse = 0;
    float cadence = 0;
    float temps_recharge = 0;
    bool droitier = false, unsil = false, automatique = false;
};

// The document compiled into the game: one line, kWeaponCount weapons in index order, each named by kWeaponNames.
extern const char* const kWeaponDocument;

// Records before parsing: zeros, kind 1 and sound slot 68 + index.
void initialWeaponDefs(WeaponDef* records, int count);
// Fills the first `count` records from the document; false when the text is not well formed or has no root.
bool parseWeaponDocument(const char* text, WeaponDef* records, int count);
// Copies the numbers of weapon `w` into its third-person (ext) and first-person (view) models.
void applyWeaponToModels(const WeaponDef& w, Model_MDL& ext, Model_MDL& view);

// How fast one player's weapons can send their records, as a receiver's budget for them: one shot record per
// pellet, one throw record per throw; each kind's rate, with one second of it and one trigger pull more at once.
struct FirePace {
    platform::TokenRate shots, throws;
};
// From the weapons' fire rates (`cadence`) and pellets per shot; the throwables are the weapons without pellets.
FirePace firePace(const WeaponDef* records, int count);
// The pace of the compiled-in document, read once.
const FirePace& gameFirePace();
