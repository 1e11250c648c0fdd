// The generated data set's 80 studio models: each loads, and each carries the bones, sequences,
// attachments and skin families the game looks up.
#include "combat/model_mdl.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Joins the directory named by VT_DATA_DIR with a path relative to it, so "/d" and
// "model/flag.mdl" give "/d/model/flag.mdl".
std::string dataPath(const std::string& rel) { return std::string(std::getenv("VT_DATA_DIR")) + "/" + rel; }

// Every texture upload hands back the handle 1 without uploading anything, so the models load with
// no graphics behind them; correction is passed straight to load.
Model_MDL loadData(const std::string& rel, bool correction = false)
{
    setTextureUploader([](const RgbaImage&) { return 1u; });
    Model_MDL m;
    m.load(dataPath(rel), correction);
    return m;
}

// Walks every sequence of the loaded model and stops at the first whose label matches exactly; a
// model with no sequences gives false.
bool hasLabel(const Model_MDL& m, const std::string& label)
{
    for (const auto& s : m.data()->sequences)
        if (s.label == label)
            return true;
    return false;
}

// Each entry names the file "model/tenues/<entry>.mdl" that the first test loads.
const char* kOutfits[] = {"equipe1/agtx", "equipe1/assassin", "equipe1/bundeswehr", "equipe1/forest",
                          "equipe1/gipn", "equipe1/mossad", "equipe1/sgtjones", "equipe2/anarchiste",
                          "equipe2/garde_chien", "equipe2/genesis", "equipe2/guerillera", "equipe2/guerillero",
                          "equipe2/kaillera", "equipe2/wolfgang", "special/ratman", "special/operateur",
                          "special/splintercell", "special/scream", "special/papa_noel", "special/neo",
                          "special/halo", "special/gundam"};
// Each entry names two files: "weapons/ext/p_<entry>.mdl" and "weapons/int/v_<entry>.mdl".
const char* kWeapons[] = {"USP", "Deagle", "P228", "Colt", "XM1014", "Silver-XM", "Silver-M3", "SPAS", "MAC10",
                          "MP5", "UMP45", "AK-47", "Famas", "M16-A4", "P90", "M249", "G36-552", "SG-552", "SDM-R",
                          "M4", "M-40A4", "AWP", "FR-F2", "Silver-AWP", "fumigene", "grenade", "c4", "plasma"};

} // namespace

TEST(DataModels, OutfitsHaveTheBonesSequencesAndHitBoxesTheGameUses)
{
    for (const char* o : kOutfits) {
        SCOPED_TRACE(o);
        Model_MDL m = loadData(std::string("model/tenues/") + o + ".mdl");
        // A bone counts as present when boneIndex gives 0 or more.
        for (const char* b : {"Bip01 Pelvis", "Bip01 Spine", "Bip01 Spine1", "Bip01 Neck", "Bip01 Head", "Bip01 R Hand",
                              "Bip01 L Hand", "Bip01 L Thigh", "Bip01 R Thigh"})
            EXPECT_GE(m.boneIndex(b), 0) << b;
        for (const char* s : {"idle1", "run", "jump", "crouch_idle", "crouchrun", "death1", "death2", "death3", "head",
                              "gutshot", "left", "back", "right", "forward", "ref_shoot_grenade", "ref_shoot_c4"})
            EXPECT_TRUE(hasLabel(m, s)) << s;
        // Three stems times six suffixes make 18 labels, from "ref_aim_onehanded" to
        // "ref_reload_rifle".
        for (const char* a : {"aim", "shoot", "reload"})
            for (const char* sfx : {"_onehanded", "_m249", "_carbine", "_mp5", "_ak47", "_rifle"})
                EXPECT_TRUE(hasLabel(m, std::string("ref_") + a + sfx)) << a << sfx;
        EXPECT_EQ(m.data()->skinFamilies, 2);
        // At least one hit box must hang on the bone named "Bip01 Head", found by using the hit
        // box's bone as an index into the bone list.
        bool headBox = false;
        for (const auto& h : m.data()->hitBoxes)
            headBox = headBox || m.data()->bones[size_t(h.bone)].name == "Bip01 Head";
        EXPECT_TRUE(headBox);
    }
}

TEST(DataModels, WeaponModelsHaveTheirSequencesAndAttachments)
{
    for (const char* w : kWeapons) {
        SCOPED_TRACE(w);
        Model_MDL ext = loadData(std::string("weapons/ext/p_") + w + ".mdl");
        EXPECT_GE(ext.boneIndex("Bip01 R Hand"), 0);
        EXPECT_GE(ext.boneIndex("flash"), 0);
        Model_MDL view = loadData(std::string("weapons/int/v_") + w + ".mdl");
        for (const char* s : {"idle", "draw", "shoot", "reload", "start_reload", "insert", "after_reload", "throw",
                              "drop", "pullpin", "idle1"}) {
            EXPECT_TRUE(hasLabel(view, s)) << s;
        }
        // Every sequence of the view model must have at least two frames, not only the labels
        // listed above.
        for (const auto& s : view.data()->sequences)
            EXPECT_GE(s.frames, 2) << s.label;
        EXPECT_GE(view.data()->attachments.size(), 2u);
        EXPECT_GE(ext.data()->attachments.size(), 2u);
    }
}

TEST(DataModels, FlagAndBaseHaveThreeSkinFamilies)
{
    for (const char* f : {"model/flag.mdl", "model/base.mdl"}) {
        Model_MDL m = loadData(f);
        EXPECT_EQ(m.data()->skinFamilies, 3) << f;
        EXPECT_GE(m.data()->bodyParts.size(), 1u) << f;
        // Selecting skin family 2 must hand back 2.
        EXPECT_EQ(m.selectSkinFamily(2), 2);
    }
}
