// CombatData: the players' and fights' share of Engine's fields (player list, the local player's movement,
// rules, weapons, models, effects); data only.
#pragma once

#include "core/matrix4f.h"
#include "core/vec3.h"
#include "core/weapon_list.h"

#include "combat/tournament.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

struct SuicideClock;
class EnergyMeter;
class AFlag;
class Model_MDL;
class mMarkManager_t;
struct PlayerList;
class pParticleManager_t;
class pGrenadeManager_t;
class GlutTextAtlas;

struct CombatData {
    // The local player's movement.
    float bodyTurn = 0.f;
    float moveSpeed = 0.f;
    bool onLadder = false;
    bool onGround = true;
    bool stepped = false;
    bool hitCeiling = false;
    int32_t jumpStartTime = 0;
    double verticalSpeed = 0;
    double jumpSpeed = 0;
    Vec3f moveVector;
    Vec3f aimTurn;
    Vec3f moveTurn;
    // Kept by the in-game pass from one frame to the next: the hop direction over a step, the collision
    // flags saved before the last move, where the eye and its aim point were, whether the eye left the map,
    // and the follow camera's eye.
    Vec3f stepDirection;
    bool savedOnGround = true;
    bool savedStepped = false;
    bool eyeOutsideMap = false;
    Vec3f viewEye;
    Vec3f viewTarget;
    Vec3f followEye;
    Vec3f muzzlePoint; // where the local weapon's shots start
    // Uniform in [a, b] for the shots' spread; randomFloat when empty (tests seed their own).
    std::function<float(float, float)> shotRandom;
    // Blast settings and the frame's explosions and player positions they are tested against.
    float blastStartDistance = 0.f;
    float blastEndDistance = 0.f;
    float blastMinDamage = 0.f;
    float blastMaxDamage = 0.f;
    std::vector<Vec3f> explosionPositions;
    std::vector<Vec3f> playerPositions;
    std::vector<int32_t> playerIds;
    std::vector<int32_t> explosionOwners;

    std::unique_ptr<PlayerList> players; // the session's players in joining order
    bool startDead = false;              // a team game joined: the local player waits for the next round

    bool thirdPerson = false;
    float mouseSensitivity = 0.12f;
    bool aiming = false;
    int32_t followTarget = 0;
    float respawnDelay = 0.f;
    float viewPunch = 0.f;
    float viewPunchTime = 0.f;
    int32_t killCount = 0;
    // The voices of the local player's kills and deaths, each advanced 1, 2, 3, 0, ... before it is played.
    int32_t killVoice = 0;
    int32_t deathVoice = 0;
    bool crouched = false;
    int32_t localPlayer = 0;
    bool lastForward = false;
    bool lastRight = false;
    bool suicidePending = false;
    bool previousKeys[256] = {};
    int32_t mouseSign = 1;
    int32_t damageMode = 0;
    bool ctfMode = false;
    bool sniperMode = false;
    bool teamMode = false;
    int32_t tournamentState = 0;
    uint32_t tournamentEnd = 0;
    int32_t roundState = 0;
    int32_t roundTimer = 0;
    uint32_t roundStart = 0;
    // The round under way began with a capture, which reached every machine: their warm-ups run together, so
    // its warm-up holds every player's flags here, not only the local player. A joiner's first round began
    // with its own arrival, while the others played on.
    bool roundAfterCapture = false;
    // The host's flag state named other carriers while this round's flags could not change hands: the frame
    // asks the host again once they can, so that its answer, sent after the capture reached it, sets them.
    bool flagStateRefused = false;
    int32_t scoreTerro = 0;
    int32_t scoreGign = 0;
    Camera aimCamera;
    Camera moveCamera;
    bool showScores = true;
    bool chatOpen = false;
    bool pendingDeath = false;
    char weaponMask[32] = "*****************************";
    int32_t categoryLevel[kWeaponCategoryCount] = {};
    int32_t currentCategory = 0;
    int32_t weaponLevel = 1;
    std::vector<int32_t> allowedSkins;
    std::unique_ptr<mMarkManager_t> decals;
    // Studio models loaded once at start-up: kOutfitCount outfits, kWeaponCount third-person then as many
    // first-person weapons, flag, flag, base, base. A model whose file fails to load stays empty (never posed or drawn).
    std::vector<std::unique_ptr<Model_MDL>> skinModels;
    std::vector<std::unique_ptr<Model_MDL>> weaponModels;
    std::vector<std::unique_ptr<Model_MDL>> flagModels;
    std::unique_ptr<pParticleManager_t> particles;     // world effects, gravity (0, 0, 0)
    std::unique_ptr<pParticleManager_t> viewParticles; // first-person effects, gravity (0, 0, -392)
    std::unique_ptr<pGrenadeManager_t> grenades;       // projectiles; explode into `particles`
    // The players' names' font, drawn into its atlas in the GL context of the first frame that shows a name.
    std::unique_ptr<GlutTextAtlas> nameFont;
    // Frame values kept from one frame to the next.
    std::unique_ptr<SuicideClock> suicideClock;
    bool tournamentTeamComplete[2] = {false, false};

    // The in-game controls' own state (combat/engine/game_controls.cpp).
    std::unique_ptr<EnergyMeter> energy; // the local player's sprint and jump energy, made at start-up
    bool radioMenuOpen = false;
    int32_t chatMode = 0;          // the open chat line: 0 game, 1 chat server, 2 own team
    bool scopeActive = false;
    double weaponBobPhase = 0; // degrees, the first-person weapon's walking sway; grows for the game's life
    float savedSensitivity = 0.f;  // the mouse factor before the scope came up; 0 while it is down
    float zoomProgress = 1.f;
    // The tournament of the current game as the service described it (the selected entry's time-out, the teams'
    // player names); empty outside tournaments.
    std::vector<TournamentEntry> tournamentList;
    std::vector<TournamentTeam> tournamentTeams;
    // Capture the flag: team 0's flag, team 1's flag, team 0's base, team 1's base (FlagObject), made with the
    // Engine. Their carriers, positions and sounds are the main thread's, where the flag events' receivers
    // change them.
    std::array<std::unique_ptr<AFlag>, 4> flags;
    // The host's last answer to each asker of the flag state (clockMs), for answering one ask a second per
    // asker. Main thread; entries older than the spacing are dropped as new askers come.
    std::unordered_map<uint32_t, uint32_t> flagStateAnswered;
};
