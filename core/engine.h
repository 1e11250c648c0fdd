// Engine: the one game object. Declared once here; its methods live in <folder>/engine/*.cpp of the
// subsystem they belong to.
//
// The rule of this header: members stand in the block of the subsystem that gives them their behaviour
// (engine core, media, world, combat, user interface, online). Engine holds by value only std types and
// engine-core values (settings, clocks, maths, menu state); every other subsystem's type is
// forward-declared here and held by std::unique_ptr (or shared_ptr where threads share it), so that
// adding players, models or widgets never pulls their headers into every Engine file. Include the
// subsystem's own header where its type is used. When this header passes about 500 lines, each block's
// fields move to a data-only struct declared in its subsystem's folder, and Engine derives from those.
#pragma once

#include "core/config_settings.h"
#include "core/frame_timer.h"
#include "core/gl_window.h"
#include "core/matrix4f.h"
#include "core/menu_state.h"
#include "core/storm.h"
#include "core/vec3.h"
#include "online/download_state.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// World.
class CPhysEnv;

// Media.
class Cmp3;
class GLTexture;
class TextRenderer;
class snSound;
class texMan_t;
namespace sf {
class SoundBuffer;
}
// Combat.
struct SuicideClock;
class Model_MDL;
struct WeaponDef;
class mMarkManager_t;
class Aplayer;
struct PlayerList;
class pParticleManager_t;
class pGrenadeManager_t;
// Online.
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
struct SessionList;
struct SessionListEntry;
struct PlayerProfile;
struct ServerList;
struct DownloadList;
class WebClient;
class ChatConnection;
class Downloader;
class MapInstallJob;
// User interface.
class Cchat;
class CrosshairSet;
class Hud;
class MD5Hasher;
class NewsTicker;
struct PromotionBanner;
class Renderer2D;
class ScoreBoard;
struct ScoreRow;
class TextLabel;
class bouton;
class input_box;
class option_bouton;

class Engine : public GLWindow {
public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // ---- engine core ---------------------------------------------------------------------------
    // Frees the long-lived objects of the running game; the destructor frees the rest.
    void release();

    bool onCreate() override;
    void onResize() override;
    void onUserMessage() override;
    int onModeSwitch() { return 0; }
    void onModelsLoaded() {}

    // One frame: clears, clocks, periodic work, menu or in-game pass, overlay, present, limit.
    void frame();
    // The frame's own steps.
    void frameProfileFlags();
    void frameHostChecks(uint32_t now);
    void frameRoundStart();
    void playThunder(int slot);
    // Seams (bodies in core/engine/seams.cpp until the in-game pass is built).
    void inGamePass(float dt);
    void overlayPass(float dt);

    // Draws data/img/splash.png over the whole window (start-up shows it until the first frame).
    void drawSplash();
    // Puts the mouse pointer at the middle of the window.
    void centerCursor();

    std::unique_ptr<FrameTimer> frameTimer;
    ConfigSettings config;
    FpsCounter fps;
    Vec3f followLookAt;
    bool stormDark = false;
    bool stormOn = false;
    float stormFlash = 0.f;
    float flashWindows[5] = {5, 6, 10, 11, 13};
    StormState storm() const { return {stormOn, stormDark, stormFlash}; }
    float bodyTurn = 0.f;
    uint32_t stateSendTime = 0;
    uint32_t presenceTime = 0;
    uint32_t hostCheckTime = 0;
    float moveSpeed = 0.f;
    bool onLadder = false;
    int32_t stateSendPeriod = 50;
    Camera viewCamera;
    int32_t deathViewState = 0;
    int32_t windowCenterX = 0;
    int32_t windowCenterY = 0;
    bool onGround = true;
    bool stepped = false;
    bool hitCeiling = false;
    int32_t jumpStartTime = 0;
    double verticalSpeed = 0;
    double jumpSpeed = 0;
    Vec3f moveVector;
    Vec3f aimTurn;
    Vec3f moveTurn;
    float blastStartDistance = 0.f;
    float blastEndDistance = 0.f;
    float blastMinDamage = 0.f;
    float blastMaxDamage = 0.f;
    std::vector<Vec3f> explosionPositions;
    std::vector<Vec3f> playerPositions;
    std::vector<int32_t> playerIds;
    std::vector<int32_t> explosionOwners;

    // ---- media (textures, sound, music, text) -------------------------------------------------
    // Sound table (kSoundSlotCount slots of core/sound_slots.h) and the buffer a slot plays when its own
    // file failed to load.
    bool loadSound(const char* path, int slot, float minDistance, float attenuation);
    void loadSounds();
    void playSoundAt(int slot, float x, float y, float z);
    std::unique_ptr<snSound[]> sounds;
    std::unique_ptr<sf::SoundBuffer> fallbackSound;
    std::unique_ptr<Cmp3> music;
    std::unique_ptr<TextRenderer> fonts[3];
    std::unique_ptr<texMan_t> markTexMan;
    std::unique_ptr<GLTexture> vehicleImage;
    unsigned int vehicleTexture = 0;
    std::unique_ptr<texMan_t> particleTexMan;

    // ---- world ---------------------------------------------------------------------------------
    // Loads data/map/<name>.bsp with its WAD into g_world and resets the round; throws basic_exception.
    void loadMap(const std::string& name);
    char mapName[100] = {};
    bool multitextureAvailable = false; // two texture units for the world (else two passes)
    // Free bodies: vehicles the controls drop and the service's map objects; the list owns them.
    std::vector<std::unique_ptr<CPhysEnv>> physicsObjects;
    // The in-game pass's share of the free bodies: each steps by 10 x dt and draws (needs the GL context),
    // then those near an explosion of the local player's are pushed away from it.
    void updatePhysicsObjects(float dt);
    // The hosting menu's share, once the map has loaded: unless on a LAN, the service's objects of the map
    // join the free bodies; every free body then wears the vehicle texture and collides with g_world.
    void requestMapObjects();

    // ---- combat (players, weapons, controls, rules, effects) -----------------------------------
    // Seams (bodies in core/engine/seams.cpp until players and rules are built).
    void handleHotkeys(float dt);
    void markLocalPlayerDead();
    void respawnPlayer(int index);
    void clearEffects();
    void updateViewPunch(float dt);
    // Team sizes for the host's team check: alive and total per team, counted under the player lock.
    void countTeams(int& a0, int& a1, int& t0, int& t1);
    bool localPlayerIsSpectator();
    void updateMoveSpeed();
    void clearFlagCarriers();
    void tournamentStep(uint32_t now);
    // The players' side of the session: their creation and removal, and the receivers of the records that
    // belong to the game rules and effects. Seams until those exist; virtual so tests record the calls.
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

    std::unique_ptr<PlayerList> players; // the session's players in joining order, under playerLock
    bool startDead = false;              // a team game joined: the local player waits for the next round

    bool thirdPerson = false;
    float mouseSensitivity = 0.12f;
    bool aiming = false;
    int32_t followTarget = 0;
    float respawnDelay = 0.f;
    float viewPunch = 0.f;
    float viewPunchTime = 0.f;
    int32_t killCount = 0;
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
    int32_t scoreTerro = 0;
    int32_t scoreGign = 0;
    Camera aimCamera;
    Camera moveCamera;
    bool showScores = true;
    bool chatOpen = false;
    bool pendingDeath = false;
    std::recursive_mutex playerLock; // re-entrant: handlers that hold it call code that takes it again
    char weaponMask[32] = "*****************************";
    int32_t categoryLevel[7] = {};
    int32_t currentCategory = 0;
    int32_t weaponLevel = 1;
    std::vector<int32_t> allowedSkins;
    std::unique_ptr<mMarkManager_t> decals;
    // Studio models loaded once at start-up: 22 outfits, 28 third-person then 28 first-person weapons,
    // flag, flag, base, base. A model whose file fails to load stays empty (never posed or drawn).
    std::vector<std::unique_ptr<Model_MDL>> skinModels;
    std::vector<std::unique_ptr<Model_MDL>> weaponModels;
    std::vector<std::unique_ptr<Model_MDL>> flagModels;
    void loadModelsAndWeapons();
    // Fills the first count records from the compiled-in weapon document; ends the program (code 1)
    // when the document has no root.
    void parseWeaponXml(WeaponDef* records, int count);
    // Creates particles, viewParticles and grenades with their gravity and textures (start-up, GL context current).
    void createParticleManagers();
    // Three blood marks on the walls behind a player hit at position by a shot along direction (in game only).
    void splatterBlood(const Vec3f& position, const Vec3f& direction);
    // The in-game pass's effects steps: the projectiles' update against the players and bodies (which fills the
    // explosion lists), the world effects drawn after the players, and the first-person effects.
    void updateGrenades(float dt);
    void drawWorldEffects(float dt);
    void drawViewEffects(float dt);
    std::unique_ptr<pParticleManager_t> particles;     // world effects, gravity (0, 0, 0)
    std::unique_ptr<pParticleManager_t> viewParticles; // first-person effects, gravity (0, 0, -392)
    std::unique_ptr<pGrenadeManager_t> grenades;       // projectiles; explode into `particles`
    // Frame values kept from one frame to the next.
    std::unique_ptr<SuicideClock> suicideClock;
    bool tournamentTeamComplete[2] = {false, false};

    // ---- user interface --------------------------------------------------------------------------
    // Seams (bodies in core/engine/seams.cpp until the menus and HUD are built).
    void updateMenu(float dt);
    void restartHudPlayerTimer();

    bool isOperatorAccount = false;
    int32_t focusedInputBox = 0;
    bool operatorMode = false;
    int32_t selectedTournament = 0;
    int32_t tournamentKey = 0;
    int32_t tournamentRound = 0;
    std::unique_ptr<MD5Hasher> mapHasher;
    int32_t serverScroll = 0;
    bool lanMode = false;
    std::atomic<int32_t> state{0}; // a MenuState value: Start after onCreate, Quit ends the program
    std::unique_ptr<Cchat> messagePanel;
    std::unique_ptr<Cchat> infoPanel;
    std::unique_ptr<Cchat> killFeed;
    int32_t loginResultCode = 0;
    int32_t loginResult = 0; // written by the login thread before web->loginThreadState turns 2
    int32_t selectedMap = 0;
    int32_t selectedTrack = 0;
    std::atomic<bool> menuMode{false};
    int32_t maxPlayers = 0;
    std::unique_ptr<Hud> hud;
    std::unique_ptr<ScoreBoard> scoreBoard;
    std::unique_ptr<PromotionBanner> promotionBanner;
    // The widget set and overlays, made by createOverlays (onCreate) and freed by release.
    std::unique_ptr<Renderer2D> renderer2D;
    std::vector<std::unique_ptr<bouton>> buttons;
    std::vector<std::unique_ptr<TextLabel>> labels;
    std::vector<std::unique_ptr<input_box>> inputBoxes;
    std::vector<std::unique_ptr<option_bouton>> optionButtons;
    std::unique_ptr<NewsTicker> newsTicker;
    std::unique_ptr<CrosshairSet> crosshairs;
    std::unique_ptr<TextRenderer> scoreFont;
    std::unique_ptr<TextRenderer> tickerFont;
    float backspaceRepeatTimer = 0.f;
    bool statusLineOn = false;
    uint32_t statusFrames = 0;
    uint32_t statusRate = 0;
    uint32_t statusSampleTime = 0;
    void createOverlays();
    void releaseOverlays();
    void handleTextEntry(float dt);
    void drawHud(float dt);
    void drawStatusLine();
    void drawCrosshair();
    // What the HUD shows of the local player; the players subsystem fills it.
    struct LocalHudValues {
        int ammo = 0, tirs = 0, health = 0, energy = 0;
        std::string weaponName;
        float yaw = 0.f, a3 = 0.f;
        bool dead = true, zoomed = false, thirdPerson = false;
        int weaponZoom = 0;
    };
    LocalHudValues localHudValues();
    // The players as the scoreboard lists them, in the player list's order (read under the player lock).
    std::vector<ScoreRow> scoreRows();
    // Faces the world drew in its last frame, for the status line in debug and LAN modes.
    int drawnFaceCount();

    // ---- online services -------------------------------------------------------------------------
    // Presence and the download step (online/engine/chat.cpp and download.cpp).
    void sendPresence();
    void downloadStep();

    // The peer session. Registers the session handler with dpPeer (the menu does it before each search
    // or game creation).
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
    void sendPlayerState();
    void sendFlagEvent(int code);
    int sendTextMessage(const std::string& text);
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

    // Closes the peer session (if any) and joins its threads; main calls it before release, so no
    // session event can reach a released Engine.
    void closeSession();
    // Made by createOnlineServices (constructor) and setUpAccountService (onCreate); releaseOnlineServices
    // (release) joins the request threads before the profile goes.
    void createOnlineServices();
    void setUpAccountService(const char* accountHost, bool debug);
    void releaseOnlineServices();

    // The peer-session object main created (not owned), and the identifiers sessions are hosted under.
    session::PeerSession* dpPeer = nullptr;
    std::unique_ptr<session::Guid> applicationGuid;
    char mapDigest[200] = {};
    bool chatEnabled = true;
    char downloadLocalPath[100] = {};
    char downloadRemotePath[100] = {};
    int32_t downloadLength = 0;
    int32_t downloadReceived = 0;
    std::atomic<int32_t> localPlayerId{0}; // set by the session handler
    std::atomic<int32_t> playerCount{0}; // changed by the session threads
    char downloadHost[50] = {};
    bool nightMode = false;
    bool listenMode = false;
    int32_t savedSkin = 0;
    std::atomic<bool> privateGame{false}; // written by the search answers, read by the menu
    std::recursive_mutex sessionLock;
    std::atomic<int32_t> hosting{0}; // isHost: set by hosting, joining and the host migration
    int32_t sessionTimeout = 0;
    std::atomic<int32_t> kicked{0}; // set by a kick record on the session thread
    std::unique_ptr<SessionList> sessionList; // under sessionLock
    std::atomic<uint32_t> enumHandle{0};      // the running search; 0 when none
    std::atomic<uint32_t> connectHandle{0};
    std::string searchHost;                   // the host the search asks, "host[:port]"
    // Widget n of the menu's widget set (places in core/menu_widgets.h); null while the menu has not made it.
    input_box* inputBoxAt(size_t n) const;
    bouton* buttonAt(size_t n) const;
    // The text of input box n, empty without it; whether option button n is ticked (its first box shown).
    std::string inputBoxText(size_t n) const;
    bool optionTicked(size_t n) const;
    std::shared_ptr<PlayerProfile> profile;
    std::shared_ptr<ServerList> serverList;
    std::shared_ptr<DownloadList> mapList;
    std::shared_ptr<DownloadList> musicList;
    int32_t currentTrack = 0;
    char macText[100] = {};
    int32_t serverKey = 0;
    int32_t gameId = 0;
    char mapWadMd5[100] = {};

    // Chat client. chatSocket is null before the first connect and keeps a failed or dropped connection
    // afterwards, so the menu (which connects only while it is null) never retries. Pushes read by the
    // receive thread wait in the connection until the frame applies them on the main thread.
    std::unique_ptr<ChatConnection> chatSocket;
    void applyChatPushes();
    void onChatServerMessage(const std::string& text);
    int sendPublicChat(const std::string& text);
    int sendPrivateChat(const std::string& text);
    // Seams: the local player's outfit (-1 without a local player), its change and position for the
    // disarm push; the presence record's local health and first player's team.
    int32_t localPlayerSkin();
    void selectLocalPlayerSkin(int32_t skin);
    Vec3f localPlayerPosition();
    int32_t localPlayerHealth();
    int32_t firstPlayerTeam();

    // Downloader: callers fill host, paths and kind and set Connect, only from Idle; downloadStep (each
    // frame) drives the transfer held in `downloader`.
    DownloadState downloadState = DownloadState::Idle;
    DownloadKind downloadKind = DownloadKind::MapInstaller;
    std::unique_ptr<Downloader> downloader;
    // Fill the fields for a map package or a track; false when busy or the name or host is refused.
    bool startMapDownload(const char* map, const char* host);
    bool startTrackDownload(const char* track, const char* host, bool hotKey);
    void drawDownloadProgress();
    int32_t downloadPercent() const;
    bool hasLocalTrack(const char* name);
    bool hasLocalMapImage(const char* name);
    bool hasLocalMapWad(const char* name);
    // Installs the downloaded map package at path (named <map>.exe or .<map>.exe) into data/map and
    // removes it; false when refused.
    bool runInstaller(const char* path);
    // The install of a completed map package, on its own thread; downloadStep collects its result.
    std::shared_ptr<MapInstallJob> mapInstall;

    // Declared last of all so it is destroyed first: its threads end before the fields they write.
    std::shared_ptr<WebClient> web;
};

// The single Engine, null outside its lifetime.
extern Engine* g_engine;
