// Engine: the one game object. Declared once here; its methods live in <folder>/engine/*.cpp of the
// subsystem they belong to. Members follow the design's declaration order where their types exist;
// each subsystem adds its own members in its block below.
#pragma once

#include "core/cmp3.h"
#include "core/config_settings.h"
#include "combat/game_rules.h"
#include "core/storm.h"
#include "ui/promotion_banner.h"
#include "core/frame_timer.h"
#include "core/gl_window.h"
#include "core/matrix4f.h"
#include "core/menu_state.h"
#include "core/md5.h"
#include "core/sn_sound.h"
#include "core/vec3.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <memory>
#include <mutex>
#include <vector>

namespace session {
class PeerSession;
struct Guid;
struct SessionEvent;
}
namespace netmsg {
struct EffectRecord;
struct HitRecord;
struct DeathRecord;
struct FlagSyncRecord;
}
class Aplayer;
struct PlayerList;
struct SessionList;
struct SessionListEntry;
class Cchat;
class GLTexture;
class TextRenderer;
class texMan_t;

class Engine : public GLWindow {
public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Frees the long-lived objects of the running game; the destructor frees the rest.
    void release();

    bool onCreate() override;
    void onResize() override;
    void onUserMessage() override;
    int onModeSwitch() { return 0; }
    void onModelsLoaded() {}

    // One frame: clears, clocks, periodic work, menu or in-game pass, overlay, present, limit.
    void frame();

    // ---- engine core -------------------------------------------------------------------------
    // Seams: subsystems not built yet plug in at these calls; until then each does nothing.
    void sendPlayerState();
    void sendPresence();
    void downloadStep();
    void handleHotkeys(float dt);
    void updateMenu(float dt);
    void inGamePass(float dt);
    void overlayPass(float dt);
    void markLocalPlayerDead();
    void respawnLocalPlayer();
    void clearEffects();
    void updateViewPunch(float dt);
    void hudTick(float dt);
    void showGrade(int grade);
    void setWorldViewport(int w, int h);
    // Team sizes for the host's team check: alive and total per team, counted under the player lock.
    void countTeams(int& a0, int& a1, int& t0, int& t1);
    // Flag and text messages of the frame's host checks.
    void sendFlagEvent(int code);
    int sendTextMessage(const std::string& text);
    void playThunder(int slot);
    bool localPlayerIsSpectator();
    void updateMoveSpeed();
    void clearFlagCarriers();
    void tournamentStep(uint32_t now);

    // Closes the peer session (if any) and joins its threads; main calls it before release, so no
    // session event can reach a released Engine.
    void closeSession();
    // The peer-session object main created (not owned), and the identifiers sessions are hosted under.
    session::PeerSession* dpPeer = nullptr;
    std::unique_ptr<session::Guid> applicationGuid;

    // Draws data/img/splash.png over the whole window (start-up shows it until the first frame).
    void drawSplash();

    // The frame's own steps.
    void frameProfileFlags();
    void frameHostChecks(uint32_t now);
    void frameRoundStart();
    void centerCursor();
    void restartHudPlayerTimer();

    std::unique_ptr<FrameTimer> frameTimer;
    bool isOperatorAccount = false;
    int32_t focusedInputBox = 0;
    bool operatorMode = false;
    bool thirdPerson = false;
    int32_t selectedTournament = 0;
    int32_t tournamentKey = 0;
    int32_t tournamentRound = 0;
    float mouseSensitivity = 0.12f;
    bool aiming = false;
    char mapDigest[200] = {};
    MD5Hasher mapHasher;
    bool chatEnabled = true;
    unsigned int vehicleTexture = 0;
    int chatSocket = -1; // -1 when there is no connection (0 is a valid descriptor here)
    char downloadLocalPath[100] = {};
    char downloadRemotePath[100] = {};
    int32_t downloadLength = 0;
    int32_t downloadReceived = 0;
    std::FILE* downloadFile = nullptr;
    std::unique_ptr<texMan_t> markTexMan;
    std::unique_ptr<GLTexture> vehicleImage;
    std::unique_ptr<texMan_t> particleTexMan;
    std::vector<Vec3f> explosionPositions;
    std::vector<Vec3f> playerPositions;
    std::vector<int32_t> playerIds;
    std::vector<int32_t> explosionOwners;
    ConfigSettings config;
    FpsCounter fps;
    std::atomic<int32_t> localPlayerId{0}; // set by the session handler
    std::atomic<int32_t> playerCount{0}; // changed by the session threads
    int32_t followTarget = 0;
    float respawnDelay = 0.f;
    Vec3f followLookAt;
    float viewPunch = 0.f;
    float viewPunchTime = 0.f;
    int32_t serverScroll = 0;
    bool lanMode = false;
    bool stormDark = false;
    bool stormOn = false;
    float stormFlash = 0.f;
    float flashWindows[5] = {5, 6, 10, 11, 13};
    int downloadSocket = -1;
    int32_t killCount = 0;
    bool crouched = false;
    std::atomic<int32_t> state{0}; // MenuState; 1100 after onCreate, -1 ends the program
    int32_t downloadState = 0;
    float bodyTurn = 0.f;
    int32_t downloadIsMusic = 0;
    char mapName[100] = {};
    char downloadHost[50] = {};
    int32_t localPlayer = 0;
    bool lastForward = false;
    bool lastRight = false;
    bool suicidePending = false;
    bool previousKeys[256] = {};
    uint32_t stateSendTime = 0;
    uint32_t presenceTime = 0;
    uint32_t hostCheckTime = 0;
    float moveSpeed = 0.f;
    std::unique_ptr<Cchat> messagePanel;
    std::unique_ptr<Cchat> infoPanel;
    std::unique_ptr<Cchat> killFeed;
    bool nightMode = false;
    bool listenMode = false;
    int32_t savedSkin = 0;
    int32_t loginResultCode = 0;
    bool onLadder = false;
    int32_t mouseSign = 1;
    int32_t stateSendPeriod = 50;
    std::atomic<bool> privateGame{false}; // written by the search answers, read by the menu
    int32_t damageMode = 0;
    bool ctfMode = false;
    bool sniperMode = false;
    bool teamMode = false;
    int32_t tournamentState = 0;
    uint32_t tournamentEnd = 0;
    int32_t roundState = 0;
    int32_t roundTimer = 0;
    uint32_t roundStart = 0;
    int32_t scoreTerro = 0;
    int32_t scoreGign = 0;
    Camera viewCamera;
    int32_t deathViewState = 0;
    Camera aimCamera;
    Camera moveCamera;
    bool showScores = true;
    int32_t selectedMap = 0;
    int32_t selectedTrack = 0;
    std::unique_ptr<TextRenderer> fonts[3];
    std::atomic<bool> menuMode{false};
    bool chatOpen = false;
    bool onGround = true;
    bool stepped = false;
    bool hitCeiling = false;
    bool pendingDeath = false;
    int32_t jumpStartTime = 0;
    double verticalSpeed = 0;
    double jumpSpeed = 0;
    Vec3f moveVector;
    Vec3f aimTurn;
    Vec3f moveTurn;
    std::recursive_mutex sessionLock;
    std::recursive_mutex playerLock; // re-entrant: handlers that hold it call code that takes it again
    int32_t maxPlayers = 0;
    std::atomic<int32_t> hosting{0}; // isHost: set by hosting, joining and the host migration
    int32_t sessionTimeout = 0;
    std::atomic<int32_t> kicked{0}; // set by a kick record on the session thread
    char weaponMask[32] = "*****************************";
    int32_t categoryLevel[7] = {};
    int32_t currentCategory = 0;
    int32_t weaponLevel = 1;
    std::vector<int32_t> allowedSkins;
    float blastStartDistance = 0.f;
    float blastEndDistance = 0.f;
    float blastMinDamage = 0.f;
    float blastMaxDamage = 0.f;
    int32_t windowCenterX = 0;
    int32_t windowCenterY = 0;
    bool multitextureAvailable = false; // two texture units for the world (else two passes)

    // Frame values kept from one frame to the next.
    PromotionBanner promotionBanner;
    SuicideClock suicideClock;
    bool tournamentTeamComplete[2] = {false, false};
    StormState storm() const { return {stormOn, stormDark, stormFlash}; }

    // ---- media (textures, sound, music, text) -------------------------------------------------
    // Sound table (slots 0 to 99) and the buffer a slot plays when its own file failed to load.
    bool loadSound(const char* path, int slot, float minDistance, float attenuation);
    void loadSounds();
    void playSoundAt(int slot, float x, float y, float z);
    snSound sounds[100];
    sf::SoundBuffer fallbackSound;
    std::unique_ptr<Cmp3> music;

    // ---- world ---------------------------------------------------------------------------------
    // Loads data/map/<name>.bsp with its WAD into g_world and resets the round; throws basic_exception.
    void loadMap(const std::string& name);

    // ---- online services -------------------------------------------------------------------------
    // Made by createOnlineServices (constructor) and setUpAccountService (onCreate); releaseOnlineServices
    // (release) joins the request threads before the profile goes. Held through shared_ptr so this header
    // needs only their names (include online/web_client.h, player_profile.h, server_list.h,
    // download_list.h to use them).
    std::shared_ptr<struct PlayerProfile> profile;
    std::shared_ptr<struct ServerList> serverList;
    std::shared_ptr<struct DownloadList> mapList;
    std::shared_ptr<struct DownloadList> musicList;
    int32_t currentTrack = 0;
    int32_t loginResult = 0; // written by the login thread before web->loginThreadState turns 2
    char macText[100] = {};
    int32_t serverKey = 0;
    int32_t gameId = 0;
    char mapWadMd5[100] = {};
    // Declared last so it is destroyed first: its threads end before the fields they write.
    std::shared_ptr<class WebClient> web;
    void createOnlineServices();
    void setUpAccountService(const char* accountHost, bool debug);
    void releaseOnlineServices();

    // ---- online services: the peer session -------------------------------------------------------
    // Registers the session handler with dpPeer (the menu does it before each search or game creation).
    int32_t initializeSession();
    // Session search (online/engine/session_search.cpp).
    int32_t prepareSessionSearch();
    int32_t enumSessions();
    int32_t onEnumHostsResponse(const session::SessionEvent& answer);
    void expireSessions();
    void freeSessionList();
    // Hosting, joining and the handler (online/engine/session_host_join.cpp, session_handler.cpp).
    int32_t hostSession();
    int32_t joinSelectedSession();
    int32_t joinSession(SessionListEntry* entry);
    void onSessionEvent(session::SessionEvent& event);
    void onBecomeHost();
    void lockPlayers() { playerLock.lock(); }
    void unlockPlayers() { playerLock.unlock(); }
    // Game messages (online/engine/game_message_send.cpp, game_message_receive.cpp).
    int sendHit(uint32_t victim, float kx, float ky, float kz, uint16_t damage, uint16_t victimLife);
    int sendThrow(float sx, float sy, float sz, float dx, float dy, float dz, int32_t kind);
    int broadcastShot(const Vec3f& impact, const Vec3f& origin, const Vec3f& normal, int32_t markKind);
    int sendDeathNotice(uint32_t killer, float cause);
    int sendFlagSync();
    int sendKillCount(int32_t kills);
    int sendRadioCall(int32_t slot);
    void kickCommand(const std::string& text);
    // The received record's first byte picks the receiver; short, unknown or unusable records are dropped.
    void dispatchGameMessage(uint32_t sender, const char* senderName, const uint8_t* data, size_t size);
    void onTextMessage(uint32_t sender, const char* senderName, const std::string& text);
    void onPlayerState(uint32_t sender, const uint8_t* record, size_t size);
    void onKick(int32_t target);
    void onKillCount(uint32_t sender, int32_t kills);
    // Receivers of the players and rules, and their player bookkeeping: seams until those exist.
    virtual void onPlayerJoined(const char* name, uint32_t id);
    virtual int onPlayerLeft(const char* name, uint32_t id);
    virtual void onRemoteShot(uint32_t sender, const netmsg::EffectRecord& record);
    virtual void onHitReceived(uint32_t sender, const netmsg::HitRecord& record);
    virtual void onDeathNotice(uint32_t sender, const netmsg::DeathRecord& record);
    virtual void onGrenadeThrow(uint32_t sender, const netmsg::EffectRecord& record);
    virtual void onFlagEvent(uint32_t sender, int32_t code);
    virtual void onFlagState(uint32_t sender, const netmsg::FlagSyncRecord& record);
    virtual void onRadioCall(uint32_t sender, int32_t slot);
    // The id of the player carrying a team's flag, 0 for none (the flags' rules answer it).
    virtual uint32_t flagCarrier(int team);

    std::unique_ptr<PlayerList> players;       // under playerLock
    std::unique_ptr<SessionList> sessionList;  // under sessionLock
    std::atomic<uint32_t> enumHandle{0};   // the running search; 0 when none
    std::atomic<uint32_t> connectHandle{0};
    std::string searchHost;                // the host name the search asks, "host[:port]"
    // What the menu's boxes and buttons hold until the widgets exist: the host's and joiner's password
    // boxes, the rules box, the session link button.
    std::string hostPasswordText;
    std::string joinPasswordText;
    std::string rulesBoxText;
    std::string sessionLinkCaption;
    bool sessionLinkVisible = false;
    bool sessionLinkClicked = false;
    bool startDead = false;
    bool thirdPersonOption = false, fallingDamageOption = false, antiLagOption = false;

    // ---- user interface --------------------------------------------------------------------------
};

// The single Engine, null outside its lifetime.
extern Engine* g_engine;
