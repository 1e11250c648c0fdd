// The generated data set holds every picture and font the game and the settings tool open, readable by
// the game's own loaders in the shapes their callers rely on.
#include "core/raw_image.h"
#include "core/tga_texture.h"
#include "tools/mkdata/images/images_gen.h"

#include <SFML/Graphics/Font.hpp>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// VT_DATA_DIR, when set, points the tests at a data folder elsewhere; otherwise "data" is resolved
// against the working folder.
fs::path dataDir()
{
    const char* env = std::getenv("VT_DATA_DIR");
    return env ? fs::path(env) : fs::path("data");
}

// Paths are relative to the data folder and keep the game's own file names and extensions, so each
// file is read by the loader its extension selects.
std::vector<std::string> imagePaths()
{
    std::vector<std::string> paths = {
        "img/splash.png", "img/background.png", "img/pings.bmp", "img/jeep1.bmp", "map/unknown.bmp",
        "img/viseurs/lescroix.bmp", "img/viseurs/sniper_rifle.png", "img/viseurs/sniper.png", "img/viseurs/noir.bmp",
        "img/hub/ammog.bmp", "img/hub/ammo.bmp", "img/hub/smoke2.bmp", "img/hub/vie.bmp", "img/hub/players.png",
        "img/hub/lazer1.bmp", "img/hub/missile.bmp", "img/hub/hud.png"};
    // Adds the rank pictures 1.png to 10.png.
    for (int n = 1; n <= 10; ++n)
        paths.push_back("img/grades/" + std::to_string(n) + ".png");
    for (const char* b : {"vie.bmp", "internet.png", "login.png", "jouer.png", "quitter.png", "creer.png", "retour.png",
                          "droite.bmp", "gauche.bmp", "lancer.png", "precedent.bmp", "suivant.bmp", "ctf.png", "team.png",
                          "normal.png", "avec_mdp.bmp", "sans_mdp.bmp", "tournois.bmp", "tirs_normeaux.png", "friendly.png",
                          "fire_self.png", "valider.png", "lan.png", "nb_plus.bmp", "deconnexion.png", "sniper_btn.bmp",
                          "case_vide.png", "case_erreur.png", "case_pleine.png", "suivant_droite.bmp", "fond.bmp"})
        paths.push_back(std::string("img/btn/") + b);
    // Thumbnail names come from the generator, so this list follows its weapon list.
    for (const std::string& w : mkdata::weaponThumbnailNames())
        paths.push_back("weapons/thumbs/" + w + ".png");
    // Seven outfits per team, fourteen in all.
    for (const char* t : {"agtx", "assassin", "bundeswehr", "forest", "gipn", "mossad", "sgtjones"})
        paths.push_back(std::string("img/tenues/equipe1/") + t + ".png");
    for (const char* t : {"anarchiste", "garde_chien", "genesis", "guerillera", "guerillero", "kaillera", "wolfgang"})
        paths.push_back(std::string("img/tenues/equipe2/") + t + ".png");
    return paths;
}

// Thirteen particle textures, then six suffixed faces for each generated sky.
std::vector<std::string> tgaPaths()
{
    std::vector<std::string> paths;
    for (const char* p : {"torch2", "blood2", "hegrenade", "blood", "tire", "blood_impact", "smoke", "fire", "smoke2",
                          "smokehe", "grenade", "missile", "lazer1"})
        paths.push_back(std::string("img/particles/") + p + ".tga");
    for (const std::string& sky : mkdata::generatedSkyNames())
        for (const char* side : {"ft", "bk", "lf", "rt", "up", "dn"})
            paths.push_back("img/skies/" + sky + side + ".tga");
    return paths;
}

// EXPECT_TRUE records a failed load but still returns the image, so the caller goes on to check
// the other files.
RawImage loaded(const std::string& rel)
{
    RawImage img;
    EXPECT_TRUE(img.load((dataDir() / rel).string().c_str())) << rel;
    return img;
}

TEST(GeneratedImages, EveryPictureLoadsInTheShapeItsCallerNeeds)
{
    for (const std::string& rel : imagePaths()) {
        // Adds the path to every failure reported in this iteration.
        SCOPED_TRACE(rel);
        const RawImage img = loaded(rel);
        EXPECT_GT(img.width, 0);
        // Buttons and HUD icons become RGBA textures: 32-bit pixels (8-bit files are expanded).
        if (rel.find("/btn/") != std::string::npos || rel.find("/hub/") != std::string::npos) {
            EXPECT_EQ(img.bpp, 32);
        }
    }
    for (const std::string& rel : tgaPaths()) {
        SCOPED_TRACE(rel);
        glTga_t tga;
        // ASSERT_EQ ends the whole test at the first TGA that does not load, before its size is
        // read.
        ASSERT_EQ(tga.loadFile((dataDir() / rel).string().c_str()), TGA_OK);
        // Both sides must be powers of two: 256 x 128 passes, 256 x 100 does not.
        EXPECT_TRUE(glTga_t::isPowerOfTwo(tga.width) && glTga_t::isPowerOfTwo(tga.height));
    }

    // The 0.75 texture coordinate of the splash and scopes shows exactly a 1024 x 768 picture.
    for (const char* rel : {"img/splash.png", "img/viseurs/sniper_rifle.png", "img/viseurs/sniper.png"}) {
        const RawImage img = loaded(rel);
        EXPECT_EQ(img.width, 1024) << rel;
        EXPECT_EQ(img.height, 768) << rel;
    }
    const RawImage hud = loaded("img/hub/hud.png");
    EXPECT_EQ(hud.width, 450);
    EXPECT_EQ(hud.height, 64);
    const RawImage jeep = loaded("img/jeep1.bmp");
    EXPECT_EQ(jeep.bpp, 32) << "uploaded as RGBA";

    // The crosshair sheet: 4 x 4 cells of 32 pixels on the transparent pure-blue key, with a mark in each.
    const RawImage sheet = loaded("img/viseurs/lescroix.bmp");
    ASSERT_EQ(sheet.width, 128);
    ASSERT_EQ(sheet.height, 128);
    // Cell n covers row n / 4 and column n % 4, so cell 6 spans x 64 to 95 and y 32 to 63. The
    // alpha byte of pixel (x, y) sits at (y * 128 + x) * 4 + 3.
    for (int cell = 0; cell < 16; ++cell) {
        int opaque = 0;
        for (int y = (cell / 4) * 32; y < (cell / 4 + 1) * 32; ++y)
            for (int x = (cell % 4) * 32; x < (cell % 4 + 1) * 32; ++x)
                opaque += sheet.pixels[(y * 128 + x) * 4 + 3] == 255;
        // More than 10 and fewer than 512 opaque pixels per cell: each cell holds a mark, yet most
        // of it stays transparent.
        EXPECT_GT(opaque, 10) << "cell " << cell;
        EXPECT_LT(opaque, 32 * 32 / 2) << "cell " << cell;
    }
    // The first pixel's alpha is 0, so the key colour became transparent on loading.
    EXPECT_EQ(sheet.pixels[3], 0);
    for (const char* rel : {"img/hub/vie.bmp", "img/hub/players.png"}) {
        const RawImage img = loaded(rel);
        EXPECT_EQ(img.width, img.height) << rel << " is drawn with its sides swapped";
    }
}

TEST(GeneratedImages, FontsOpenUnderTheGamesFileNames)
{
    for (const char* name : {"arialbd.ttf", "rexlia free.ttf", "DejaVuSansMono-Bold.ttf", "zepto.ttf"}) {
        sf::Font font;
        // One file name contains a blank; it is opened exactly as written.
        EXPECT_TRUE(font.loadFromFile((dataDir() / "polices" / name).string())) << name;
    }
    // The licence texts must ship beside the fonts.
    EXPECT_TRUE(fs::exists(dataDir() / "polices" / "LICENCE-Liberation.txt"));
    EXPECT_TRUE(fs::exists(dataDir() / "polices" / "LICENCE-DejaVu.txt"));
}

} // namespace
