// The local player's account: identity kept in data/player.ini, everything else from the account service.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

// The values a player.ini text names; fields it does not name stay unset.
struct PlayerIniValues {
    bool hasId = false;
    int32_t id = 0;
    bool hasPassword = false;
    std::string password; // already cut to what PlayerProfile::password holds
};

// Reads player.ini text: 255-character lines, "//" comment lines, tokens split at " ,=\r\n",
// "[playerid]" / "[playerpwd]" make the next token the id / password; the later value wins.
PlayerIniValues parsePlayerIni(const char* data, std::size_t size);
// The file's text for an id and password.
std::string formatPlayerIni(int32_t id, const char* password);

// Grade fields and the three announcement flags, as the frame reads them in one piece.
struct GradeState {
    int32_t grade = 0;
    int32_t level = 0;
    int32_t weaponLevel = 0;
    char gradeName[50] = {};
    bool gradeUpdated = false;
    bool gradeChanged = false;
    bool promoted = false;
};

struct PlayerProfile {
    int32_t id = 0;
    int32_t score = 0;
    char name[30] = {};
    char trackName[102] = "pexo_1";
    int32_t trackId = 0;
    int32_t outfit = 0;
    char password[20] = {};
    char message1[50] = {};
    char message2[50] = {};
    char message3[50] = {};
    char message4[50] = {};
    char banner[600] = {};
    char panelText[1000] = "**";
    char statsText[1002] = {};
    bool isOperator = false;
    bool validated = false;
    // The grade fields and flags are written by report threads: go through gradeLock (setGrade,
    // takeGradeState, gradeSnapshot) when another thread may be running.
    int32_t weaponLevel = 4;
    int32_t level = 0;
    int32_t grade = 10;
    char gradeName[50] = "MODE LAN";
    bool gradeChanged = false;
    bool promoted = false;
    bool gradeUpdated = false;

    // Where save, load and deleteFile work (relative to the working directory by default).
    std::string iniPath = "data/player.ini";
    // Set when save or deleteFile failed, cleared when either succeeds: iniPath then holds an account the player
    // has since left (logged in as another, or disconnected), so Login keeps the account in memory instead of
    // reading the file, which counts again at the next start.
    bool fileLeftBehind = false;
    mutable std::mutex gradeLock;

    PlayerProfile();
    // Called by the Engine's release before the profile goes; the profile holds nothing to free early.
    void release() {}
    PlayerProfile(const PlayerProfile&) = delete;
    PlayerProfile& operator=(const PlayerProfile&) = delete;

    // A grade reply arrived: sets gradeUpdated, gradeChanged when the grade differs, promoted when it rose.
    void setGrade(int32_t newGrade, const char* newName, int32_t newLevel, int32_t newWeaponLevel);
    // The frame's read: the grade fields and the flags, which are cleared.
    GradeState takeGradeState();
    // A read of the grade fields that leaves the flags alone.
    GradeState gradeSnapshot() const;

    // Writes iniPath atomically (temporary file renamed over it), created with mode 0600 since it holds
    // the password. False when the file could not be written, errno saying why (for saveFailureLine); the
    // previous file then stays whole.
    bool save();
    // Reads iniPath into id and password; a missing file changes nothing. True unless the file exists
    // but cannot be read.
    bool load();
    // Removes iniPath; a missing file is not an error. False when it is still there, errno saying why (for
    // deleteFailureLine).
    bool deleteFile();
};

// What a request thread sends of the account (id, password and score), in a profile of its own made by the
// thread that starts the request: no request thread reads the frame's profile, whose id and password the login
// screens change.
std::shared_ptr<PlayerProfile> accountCopy(const PlayerProfile& profile);

// The text the news ticker shows until a login brings its own: 56 '*', "dEBUGMODE", 56 '*'.
extern const char kPlaceholderBanner[];
