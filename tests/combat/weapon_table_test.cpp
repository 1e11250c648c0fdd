// The weapon table: the compiled-in document against the table it must define, the parser's rules on
// small documents, and the copy of a weapon's numbers into its two models.
#include "combat/model_mdl.h"
#include "combat/weapon_table.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One weapon's expected values, in the order the first test checks them. The numbers are doubles
// and are narrowed to float before each EXPECT_FLOAT_EQ comparison.
struct Row {
    const char* nom;
    const char* animation;
    int zoom, tirs, balles;
    double devH, devV, decH, decV, dmax, dmin, deb, fin, vitesse, cadence, recharge;
    bool droitier, automatique;
};

// Row i must describe the weapon in slot i of the compiled-in document, because the test compares
// w[i] with kTable[i]. Reordering either one breaks every row after the change.
const Row kTable[kWeaponCount] = {
    {"USP", "_onehanded", 0, 12, 1, 1.5, 1.5, 0, 1, 20, 5, 3, 50, 4.7, 2.5, 3, false, false},
    {"Deagle", "_onehanded", 0, 7, 1, 2, 2, 0, 1, 50, 5, 3, 50, 4.7, 2, 3, false, false},
    {"P228", "_onehanded", 0, 13, 1, 1, 1, 0, 1, 20, 5, 3, 50, 4.5, 5.5, 3, true, false},
    {"Colt", "_onehanded", 0, 6, 1, 2, 1, 0, 7, 95, 5, 3, 50, 4.5, 1, 3, false, false},
    {"XM1014", "_m249", 0, 3, 3, 3, 3, 0, 1, 33, 5, 3, 50, 4.5, 1.5, 1, false, false},
    {"Silver-XM", "_carbine", 0, 5, 4, 3, 3, 0, 1, 25, 5, 3, 50, 4.4, 0.75, 3, false, false},
    {"Silver-M3", "_m249", 0, 7, 5, 4, 4, 0, 1, 20, 5, 3, 50, 4.4, 1, 3, false, false},
    {"SPAS", "_m249", 0, 10, 6, 5, 5, 0, 1, 18, 5, 3, 50, 4, 2, 3, false, false},
    {"MAC10", "_carbine", 0, 17, 1, 0.75, 0.75, 0, 0.25, 20, 5, 3, 50, 4.5, 8, 3, false, true},
    {"MP5", "_mp5", 0, 23, 1, 1, 1, 0, 0.5, 30, 5, 3, 50, 4.5, 7, 3, true, true},
    {"UMP45", "_carbine", 0, 28, 1, 1.5, 1.5, 0, 0.75, 25, 5, 3, 50, 4.3, 9, 3, false, true},
    {"AK-47", "_ak47", 0, 30, 1, 1.75, 1.75, 0.75, 0.75, 20, 5, 3, 50, 4.3, 10, 3, true, true},
    {"Famas", "_rifle", 0, 25, 1, 1.5, 1.5, 0, 1, 35, 5, 3, 50, 4.4, 5.5, 3, true, true},
    {"M16-A4", "_rifle", 0, 30, 1, 1, 1, 0, 1, 30, 5, 3, 50, 4.4, 8, 3, false, true},
    {"P90", "_carbine", 0, 40, 1, 2, 3, 0, 2, 40, 5, 3, 50, 3.9, 10, 3, false, true},
    {"M249", "_m249", 0, 75, 1, 6, 4, -1, 0, 50, 10, 3, 100, 3.5, 12, 3, false, true},
    {"G36-552", "_rifle", 4, 25, 1, 1.5, 1.5, 0, 0.5, 25, 5, 3, 50, 4.5, 5.1, 3, false, true},
    {"SG-552", "_rifle", 5, 30, 1, 2, 2, 0, 0.5, 30, 5, 3, 50, 4.5, 6, 3, true, true},
    {"SDM-R", "_rifle", 6, 30, 1, 1.5, 1.5, 0, 0.5, 25, 5, 3, 50, 4.4, 7, 3, false, true},
    {"M4", "_rifle", 7, 35, 1, 1, 1, 0, 1.25, 22, 5, 3, 50, 4.3, 7, 3.5, false, true},
    {"M-40A4", "_rifle", 14, 7, 1, 1, 1, 0, 0.25, 80, 40, 10, 100, 4.5, 0.75, 3, true, false},
    {"AWP", "_rifle", 16, 10, 1, 1, 1, 0, 0.25, 90, 43, 10, 100, 4.5, 0.75, 3, false, false},
    {"FR-F2", "_rifle", 18, 5, 1, 2, 2, 0, 1, 40, 10, 5, 100, 4.5, 1.5, 3, false, true},
    {"Silver-AWP", "_rifle", 20, 10, 1, 0.5, 0.5, 0, 0.1, 100, 40, 1, 150, 4, 0.75, 3, false, false},
    {"fumigene", "_hegrenade", 0, 5, 0, 1, 1, 0, 0, 0, 0, 1, 50, 4.5, 1, 3, true, false},
    {"grenade", "_hegrenade", 0, 5, 0, 1, 1, 0, 0, 100, 0, 0.5, 7, 4.5, 1, 3, false, false},
    {"c4", "_c4", 0, 5, 0, 1, 1, 0, 0, 100, 0, 1.5, 3, 4, 1, 3, false, false},
    {"plasma", "_m249", 0, 3, 0, 1, 1, 0, 8, 100, 0, 0.5, 10, 3.5, 1, 3, true, false},
};

// Wraps a single weapon element in a doctype and root, then parses it into a two-slot array
// prepared by initialWeaponDefs. It returns the first slot. A failed parse is only a non-fatal
// expectation, so the caller still receives w[0].
WeaponDef parseOne(const std::string& arme)
{
    WeaponDef w[2];
    initialWeaponDefs(w, 2);
    const std::string doc = "<!DOCTYPE Armes><armes_vt>" + arme + "</armes_vt>";
    EXPECT_TRUE(parseWeaponDocument(doc.c_str(), w, 2));
    return w[0];
}

} // namespace

TEST(WeaponTable, TheCompiledInDocumentDefinesTheTwentyEightWeapons)
{
    // Fields the document leaves out keep what initialWeaponDefs put there, so the array is
    // initialised before parsing.
    WeaponDef w[kWeaponCount];
    initialWeaponDefs(w, kWeaponCount);
    ASSERT_TRUE(parseWeaponDocument(kWeaponDocument, w, kWeaponCount));
    // Besides the table's columns, each weapon must have unsil false, kind 1 and soundSlot 68 + i.
    // For example, the USP at index 0 gets 68 and the plasma at index 27 gets 95.
    for (int i = 0; i < kWeaponCount; ++i) {
        const Row& r = kTable[i];
        SCOPED_TRACE(r.nom);
        EXPECT_STREQ(w[i].nom, r.nom);
        EXPECT_STREQ(w[i].animation, r.animation);
        EXPECT_EQ(w[i].zoom, r.zoom);
        EXPECT_EQ(w[i].tirs, r.tirs);
        EXPECT_EQ(w[i].balles_par_tir, r.balles);
        EXPECT_FLOAT_EQ(w[i].deviance_h, float(r.devH));
        EXPECT_FLOAT_EQ(w[i].deviance_v, float(r.devV));
        EXPECT_FLOAT_EQ(w[i].decalage_h, float(r.decH));
        EXPECT_FLOAT_EQ(w[i].decalage_v, float(r.decV));
        EXPECT_FLOAT_EQ(w[i].degats_max, float(r.dmax));
        EXPECT_FLOAT_EQ(w[i].degats_min, float(r.dmin));
        EXPECT_FLOAT_EQ(w[i].dist_deb_att, float(r.deb));
        EXPECT_FLOAT_EQ(w[i].dist_fin_att, float(r.fin));
        EXPECT_FLOAT_EQ(w[i].vitesse, float(r.vitesse));
        EXPECT_FLOAT_EQ(w[i].cadence, float(r.cadence));
        EXPECT_FLOAT_EQ(w[i].temps_recharge, float(r.recharge));
        EXPECT_EQ(w[i].droitier, r.droitier);
        EXPECT_EQ(w[i].automatique, r.automatique);
        EXPECT_FALSE(w[i].unsil);
        EXPECT_EQ(w[i].kind, 1);
        EXPECT_EQ(w[i].soundSlot, 68 + i);
    }
}

TEST(WeaponTable, ATextThatIsNotWellFormedIsRefusedWhole)
{
    // The compiled-in document is well formed on its own; the same text with its closing tag twice is
    // not, and must not load the weapons Qt had built before the fault.
    WeaponDef w[kWeaponCount];
    // After this initialisation the first name is compared with the empty string. That check shows
    // that neither refused parse wrote any weapon.
    initialWeaponDefs(w, kWeaponCount);
    // A second closing root tag after an otherwise valid document makes the whole text ill formed,
    // so parsing must report false.
    const std::string doubled = std::string(kWeaponDocument) + "</armes_vt>";
    EXPECT_FALSE(parseWeaponDocument(doubled.c_str(), w, kWeaponCount));
    EXPECT_STREQ(w[0].nom, "");
    EXPECT_FALSE(parseWeaponDocument("<armes_vt><arme><nom>A</nom></arme>", w, kWeaponCount)); // unclosed root
    EXPECT_STREQ(w[0].nom, "");
    // Two refusals in a row leave the array still loadable: the valid document then fills slot 0
    // with the USP.
    EXPECT_TRUE(parseWeaponDocument(kWeaponDocument, w, kWeaponCount));
    EXPECT_STREQ(w[0].nom, "USP");
}

TEST(WeaponTable, ParserRulesOnSmallDocuments)
{
    // Missing attributes: 55, speed 5. Integers do not take decimals; the zoom is truncated.
    WeaponDef w = parseOne("<arme><nom>X</nom><proprietes zoom=\"4.9\" tirs=\"12.5\"/></arme>");
    // Integer attributes are read differently: zoom "4.9" is truncated to 4, while tirs "12.5"
    // yields 0. Attributes left out take 55, except vitesse, which takes 5.
    EXPECT_EQ(w.zoom, 4);
    EXPECT_EQ(w.tirs, 0);
    EXPECT_EQ(w.balles_par_tir, 55);
    EXPECT_FLOAT_EQ(w.vitesse, 5.f);
    EXPECT_FLOAT_EQ(w.cadence, 55.f);
    EXPECT_FLOAT_EQ(w.degats_min, 55.f);
    EXPECT_STREQ(w.nom, "X");

    // A comment or text between weapons does not shift them; any other element does.
    WeaponDef two[3];
    // There are three slots because every element under the root takes one. The <other/> element
    // consumes slot 1 and leaves it unnamed, so B lands in slot 2. The comment and the text take
    // no slot.
    initialWeaponDefs(two, 3);
    ASSERT_TRUE(parseWeaponDocument("<armes_vt><arme><nom>A</nom><droitier/><automatique/></arme><!-- c -->text"
                                    "<other/><arme><nom>B</nom></arme></armes_vt>",
                                    two, 3));
    EXPECT_STREQ(two[0].nom, "A");
    EXPECT_STREQ(two[1].nom, "");
    EXPECT_STREQ(two[2].nom, "B");
    EXPECT_TRUE(two[0].droitier && two[0].automatique);
    // The droitier and automatique flags are set per weapon, so A's flags must not carry into the
    // slots after it.
    EXPECT_FALSE(two[1].droitier || two[1].automatique); // flags never leak into the next weapon
    EXPECT_FALSE(two[2].droitier || two[2].automatique);

    // A document without a root is reported; names longer than the record are cut.
    WeaponDef none[1];
    // Empty text has no root element and is refused.
    EXPECT_FALSE(parseWeaponDocument("", none, 1));
    // An 80-character name comes back cut to 49 characters.
    WeaponDef longName = parseOne("<arme><nom>" + std::string(80, 'n') + "</nom></arme>");
    EXPECT_EQ(std::string(longName.nom).size(), 49u);
}

TEST(WeaponTable, NumbersReachTheTwoModelsOfAWeapon)
{
    WeaponDef w[kWeaponCount];
    initialWeaponDefs(w, kWeaponCount);
    ASSERT_TRUE(parseWeaponDocument(kWeaponDocument, w, kWeaponCount));
    // These indexes are P228, AWP, grenade and c4. Together they cover a right-handed and a
    // left-handed weapon, a zoomed rifle, and the fractional attack distances 0.5 and 1.5.
    for (int i : {2, 21, 25, 26}) {
        SCOPED_TRACE(w[i].nom);
        Model_MDL ext, view;
        applyWeaponToModels(w[i], ext, view);
        for (Model_MDL* m : {&ext, &view}) {
            EXPECT_EQ(m->kind, 1);
            EXPECT_STREQ(m->weaponName, w[i].nom);
            EXPECT_EQ(m->soundSlot, 68 + i);
            // The models hold these numbers as integers, so the float values are truncated toward
            // zero.
            EXPECT_EQ(m->dist_deb_att, int(w[i].dist_deb_att));
            EXPECT_EQ(m->degats_max, int(w[i].degats_max));
        }
        // The external model is always right-handed; only the view model takes the weapon's
        // droitier flag. Speed and zoom go only to the external model, and the view model's speed
        // stays 0.
        EXPECT_TRUE(ext.droitier);
        EXPECT_EQ(view.droitier, w[i].droitier);
        EXPECT_TRUE(view.isViewModel);
        EXPECT_FALSE(ext.isViewModel);
        EXPECT_EQ(ext.zoomLevel, w[i].zoom);
        EXPECT_FLOAT_EQ(ext.vitesse, w[i].vitesse);
        EXPECT_FLOAT_EQ(view.vitesse, 0.f);
    }
    Model_MDL ext, view;
    applyWeaponToModels(w[25], ext, view);
    // Truncation turns the grenade's 0.5 into 0 and the c4's 1.5 into 1. The same pair of models
    // is reused across both calls, so each call must overwrite the previous weapon's value.
    EXPECT_EQ(ext.dist_deb_att, 0); // grenade 0.5
    applyWeaponToModels(w[26], ext, view);
    EXPECT_EQ(ext.dist_deb_att, 1); // c4 1.5
}
