// The game's settings record and its data/config.ini reader and writer.
#pragma once

#include "core/outfit_list.h"
#include "core/weapon_list.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Number of key bindings in use; the rest of ConfigSettings::keys stays 0.
inline constexpr int kKeyBindingCount = 35;

// The label of each binding, as the settings tool shows it.
inline constexpr const char* kKeyActionNames[kKeyBindingCount] = {
    "avancer", "reculer", "droite", "gauche", "sauter", "accroupir", "tirer", "arme-", "viseur-",
    "viseur+", "arme+", "3eme pers", "inverser S", "suicide", "viser", "aff.points", "courir", "tenue+",
    "tchatonoff", "ping", "musiconoff", "music+", "recharger", "pistolet", "pompe", "m_legere",
    "m_lourde", "m_lunette", "sniper", "explosif", "tchat_local", "tchat_global", "tchat_equipe",
    "message_spec", "changer_equipe"};

// Windows virtual-key codes (AZERTY movement keys; 1 and 2 are the left and right mouse buttons).
inline constexpr int32_t kDefaultKeys[kKeyBindingCount] = {
    90, 83, 68, 81, 32, 17, 1, 34, 35, 36, 33, 45, 46, 75, 2, 79, 16, 114,
    115, 113, 112, 122, 82, 49, 50, 51, 52, 53, 54, 55, 13, 9, 84, 48, 117};

struct ConfigSettings {
    // Ranges of the values the game uses as indexes; the reader clamps to them.
    static constexpr int32_t kKeyCodeMax = 255;     // keys[] index into GLWindow::keys[256]
    static constexpr int32_t kCrosshairMin = 1;     // cell of the 4 x 4 crosshair sheet
    static constexpr int32_t kCrosshairMax = 16;
    static constexpr int32_t kCrosshairSizeMax = 2; // 0 small, 1 medium, 2 large
    static constexpr int32_t kWeaponChoiceMax = 3;  // level - 1 within a weapon category
    static constexpr int32_t kOutfitMax = kTeamOutfitCount - 1; // outfit within a team (team 2 adds 7)
    static constexpr int32_t kGammaMax = 8;
    // A settings file is a few hundred bytes; anything past this is not a settings file.
    static constexpr std::size_t kMaxFileSize = 1 << 20;
    static constexpr std::size_t kHostSize = 100;

    int32_t width = 640;
    int32_t height = 480;
    int32_t colourDepth = 16;
    int32_t fpsLimit = 60;       // <= 0: the frame limiter does not limit
    int32_t refreshRate = 0;     // full-screen refresh in Hz; 0 leaves it to the system
    int32_t gamma = 5;
    int32_t crosshair = 10;
    int32_t crosshairSize = 0;
    int32_t soundVolume = 100;
    int32_t musicVolume = 100;
    int32_t weaponChoice[kWeaponCategoryCount] = {3, 3, 3, 3, 3, 3, 3};
    int32_t outfit[2] = {0, 0};
    char chatServer[kHostSize] = "localhost";
    char accountServer[kHostSize] = "localhost";
    int32_t mouse = 120;
    bool vsync = false;
    bool fullscreen = false;
    bool debug = false;
    bool progressiveZoom = false;
    bool permanentZoom = true;
    int32_t keys[100] = {90, 83, 68, 81, 32, 17, 1, 34, 35, 36, 33, 45, 46, 75, 2, 79, 16, 114,
                         115, 113, 112, 122, 82, 49, 50, 51, 52, 53, 54, 55, 13, 9, 84, 48, 117};
    bool musicOn = true;

    // The defaults; reads no file.
    constexpr ConfigSettings() noexcept = default;
    // The defaults, then the file at path when it can be read.
    explicit ConfigSettings(const std::string& path);

    // Resets to the defaults, then reads the file. False when it is missing, unreadable, larger than
    // kMaxFileSize or holds no section tag (empty, or not a settings file); the record then holds the
    // defaults. A correction the reader made (see clampToValidRanges) is described in *correction when given,
    // else it is left empty. A file that exists but could not be read is named in *unreadable when given, a
    // French line saying why and that the defaults are used; empty otherwise (a missing file is not an error).
    bool load(const std::string& path, std::string* correction = nullptr, std::string* unreadable = nullptr);
    // Resets to the defaults, then applies the text of a settings file. False when the text holds no section
    // tag.
    bool parse(const uint8_t* data, std::size_t size, std::string* correction = nullptr);
    // Brings every index-like value into its range (also for callers that change the record), and a
    // window size that cannot be drawn (platform/core/screen_size.h) back to 640 x 480. Returns a French
    // description of the size it replaced ("[display] 100000 x 600 ..."), empty when the size was usable.
    std::string clampToValidRanges();

    // The twelve sections in the order the game and the settings tool write them.
    std::string toText() const;
    // Writes data/config.ini (relative to the working directory).
    bool save() const;
    // Writes through a temporary file in the same folder renamed over path, so a failure leaves the
    // previous file whole. False when anything fails; a read-only file is left as it is (errno EACCES),
    // an existing file keeps its mode and a link at path is replaced, never written through.
    bool saveTo(const std::string& path) const;

    bool operator==(const ConfigSettings&) const = default;
};

// The settings the window is created with; main loads data/config.ini into it at start-up.
extern ConfigSettings g_settings;
