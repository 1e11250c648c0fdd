// Engine: the one game object. Its methods are declared once here and live in <folder>/engine/*.cpp of the
// subsystem they belong to.
//
// The rule of this header: Engine's data lives in one data-only struct per subsystem, declared in that
// subsystem's folder (EngineCoreData and MediaData in core/, WorldData in world/, CombatData in combat/,
// UiData in ui/, OnlineData in online/), and Engine derives from them, so a method reads its fields as
// plain members. A new field goes into its subsystem's struct, never into Engine itself: Engine declares
// methods only (and small types its methods return). Those structs hold by value only std types and
// engine-core values (settings, clocks, maths, menu state); every other subsystem's type is
// forward-declared there and held by std::unique_ptr (or shared_ptr where threads share it), so that
// adding players, models or widgets never pulls their headers into every Engine file. Include the
// subsystem's own header where its type is used. The order of the bases is the order of destruction in
// reverse: OnlineData, last, goes first, so the web client's threads end before the fields they write.
#pragma once

#include "combat/combat_data.h"
#include "core/engine_core_data.h"
#include "core/gl_window.h"
#include "core/media_data.h"
#include "core/menu_state.h"
#include "core/storm.h"
#include "core/vec3.h"
#include "online/online_data.h"
#include "ui/ui_data.h"
#include "world/world_data.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// Types the methods take or return.
struct WeaponDef;
namespace session {
struct SessionEvent;
}
namespace netmsg {
struct EffectRecord;
struct HitRecord;
struct DeathRecord;
struct FlagSyncRecord;
}
struct SessionListEntry;
struct ScoreRow;
struct NearbyPlayer;
class bouton;
class input_box;

class Engine : public GLWindow,
               public EngineCoreData,
               public MediaData,
               public WorldData,
               public CombatData,
               public UiData,
               public OnlineData {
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
    // Between the menus and the game: the pointer goes to the window's centre (in-game controls).
    int onModeSwitch();
    void onModelsLoaded() {}

    // One frame: clears, clocks, periodic work, menu or in-game pass, overlay, present, limit.
    void frame();
    // The frame's own steps. The first applies what other threads handed over since the last frame: the
    // session's events, the search's host lookup, the request threads' tasks, then the snapshot the host's
    // connect reply reads.
    void applyHandedOverWork();
    void frameProfileFlags();
    void frameHostChecks(uint32_t now);
    void frameRoundStart();
    void playThunder(int slot);
    // The game's pass (core/engine/in_game_pass.cpp) and the overlay's (core/engine/overlay.cpp).
    void inGamePass(float dt);
    void overlayPass(float dt);

    // Draws data/img/splash.png over the whole window (start-up shows it until the first frame).
    void drawSplash();
    // Puts the mouse pointer at the middle of the window.
    void centerCursor();
    // Saves the settings (config) to data/config.ini and says so on the message panel: doneLine when it was
    // written, else that it could not be and why (the file is then left as it was).
    void saveConfig(const char* doneLine);

    StormState storm() const { return {stormOn, stormDark, stormFlash}; }

    // ---- media (textures, sound, music, text) -------------------------------------------------
    // Sound table (core/sound_slots.h).
    bool loadSound(const char* path, int slot, float minDistance, float attenuation);
    void loadSounds();
    void playSoundAt(int slot, float x, float y, float z);

    // ---- world ---------------------------------------------------------------------------------
    // Loads data/map/<name>.bsp with its WAD as the world's map and resets the round; throws basic_exception.
    void loadMap(const std::string& name);
    // The in-game pass's share of the free bodies: each steps by 10 x dt and draws (needs the GL context),
    // then those near an explosion of the local player's are pushed away from it.
    void updatePhysicsObjects(float dt);
    // The hosting menu's share, once the map has loaded: the service's objects of the map (fetched on a
    // request thread) join the free bodies; every free body then wears the vehicle texture and collides
    // with the world's map.
    void addMapObjects(std::vector<std::unique_ptr<CPhysEnv>> fetched);

    // ---- combat (players, weapons, controls, rules, effects) -----------------------------------
    // The in-game controls, once a frame on the main thread: bound keys, mouse and wheel to the local
    // player's actions (combat/engine/game_controls.cpp), and the keys of every state (hotkeys.cpp).
    void handleGameControls(float dt);
    void handleHotkeys(float dt);
    // The test-only event trace's view of the players and the hosted port (combat/engine/trace_watch.cpp).
    void traceWatch();
    // Outfit names ("inconnu" outside 0..21) and the outfits this game allows (combat/engine/outfits.cpp).
    std::string skinName(int outfit) const;
    bool isSkinAllowed(int outfit) const;
    // The weapon keys (combat/engine/weapons_and_shots.cpp) and the death (combat/engine/hits_and_deaths.cpp)
    // the controls call; virtual so tests record them.
    virtual void selectWeaponCategory(int category);
    virtual void cycleWeapon(bool forward);
    virtual void onLocalPlayerKilled(int longDelay);
    virtual void markLocalPlayerDead();
    // The session id the camera follows while the local player is dead (combat/engine/hits_and_deaths.cpp).
    int32_t chooseFollowTarget();
    void respawnPlayer(int index);
    void clearEffects();
    void updateViewPunch(float dt);
    // Team sizes for the host's team check: alive and total per team, counted.
    void countTeams(int& a0, int& a1, int& t0, int& t1);
    bool localPlayerIsSpectator();
    void updateMoveSpeed();
    void clearFlagCarriers();
    void tournamentStep(uint32_t now);
    // The players' side of the session: their creation and removal, and the receivers of the records that
    // belong to the game rules and effects (combat/engine/: player_join_leave, remote_effects, hits_and_deaths,
    // flags, radio); virtual so tests can record the calls.
    virtual void onPlayerJoined(const char* name, uint32_t id);
    virtual int onPlayerLeft(const char* name, uint32_t id);
    // The rest of a join, for the player just listed at index: body and effects, sounds, outfit, spawn, respawn.
    void finishJoin(int index);
    virtual void onRemoteShot(uint32_t sender, const netmsg::EffectRecord& record);
    virtual void onHitReceived(uint32_t sender, const netmsg::HitRecord& record);
    virtual void onDeathNotice(uint32_t sender, const netmsg::DeathRecord& record);
    virtual void onGrenadeThrow(uint32_t sender, const netmsg::EffectRecord& record);
    virtual void onFlagEvent(uint32_t sender, int32_t code);
    virtual void onFlagState(uint32_t sender, const netmsg::FlagSyncRecord& record);
    virtual void onRadioCall(uint32_t sender, int32_t slot);
    // The id of the player carrying a team's flag, 0 for none (the flags' rules answer it).
    virtual uint32_t flagCarrier(int team);
    // Capture the flag (combat/engine/flags.cpp): the four objects' models, teams, homes and sounds from the
    // current map; the map load's placing (set-up, and in capture the flag both flags and bases home); a
    // carried flag sent home; the round restarted after a capture; a flag line naming player i.
    void setupFlags();
    void placeFlags();
    void returnFlagOf(uint32_t playerId);
    void startNewRound();
    void announcePlayerEvent(int index, const char* text);
    // The session player id of the current host (this machine's own id while hosting), 0 without a session;
    // virtual so tests without a session can make this machine a client of another player's game.
    virtual uint32_t currentHostId() const;

    // Appends the living players other than the local one within 200 units of it.
    void collectNearbyPlayers(std::vector<NearbyPlayer>& out);
    // The in-game pass's movement and view steps (combat/engine/): the local player moved on foot with
    // gravity, ladders, steps and falls; the view placed on foot, dead or in the vehicle.
    void moveOnFoot(float dt, uint32_t now);
    void placeOnFootView();
    void placeDeathView(float dt, bool inGame);
    void placeVehicleView(bool inGame);
    // The world and sky; then every player updated and drawn; names; footsteps.
    void drawWorldStep(float dt, bool inGame);
    void updateAndDrawPlayers(float dt, bool inGame);
    void drawPlayerNames();
    void playFootsteps(uint32_t now);
    // Steps that belong to the fighting and rules code, called in their places: explosion damage (with the
    // blast push), the fire step, the flags' drawing and their pick-up and capture.
    void applyExplosionDamage(int playerIndex);
    void fireLocalWeapon(const Vec3f& eye, const Vec3f& target);
    void drawFlags(float dt);
    void updateFlags();

    // The local player's shots (combat/engine/weapons_and_shots.cpp), main thread: the next pellet's end
    // point with the shot's kick (undo takes back the previous kick); the pellet's hit test against the
    // players, which sends the hit and returns the index of the player hit or -1.
    void computeShotEnd(Vec3f& end, Vec3f eye, bool undo);
    // The held weapon over the world with its walking sway, then the first-person effects (main thread, GL).
    void drawFirstPersonWeapon(float dt);
    int hitTestShot(const Vec3f& eye, const Vec3f& end, const Vec3f& worldImpact);
    // Loads the studio models (CombatData::skinModels, weaponModels, flagModels) and the weapon table.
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

    // ---- user interface --------------------------------------------------------------------------
    // The one function that changes the menu state (UiData::state).
    void setState(MenuState next);
    // One frame of the menu machine (ui/menu/): its screens by state, its buttons, its two chains.
    void updateMenu(float dt);
    void restartHudPlayerTimer();

    void createOverlays();
    // The panels of text lines, each at its place with the time a line stays: the messages, the information
    // stack (at half the window's width) and the kill feed; start-up makes them.
    void createTextPanels();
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
    // The players as the scoreboard lists them, in the player list's order.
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
    // Session search (online/engine/session_search.cpp). enumSessions starts the search of searchHost; a host
    // typed as a name is looked up off the frame first, and stepSessionSearch (at each frame's start) starts
    // the search once it is found, or ends it as one that could not start. cancelSessionSearch ends either.
    int32_t prepareSessionSearch();
    int32_t enumSessions();
    void stepSessionSearch();
    void cancelSessionSearch();
    int32_t onEnumHostsResponse(const session::SessionEvent& answer);
    // The dispatch thread: an enumeration has ended; when it was the running search, its list goes.
    void onSessionSearchEnded(uint32_t handle);
    void expireSessions();
    // Hosting, joining and the handler (online/engine/session_host_join.cpp, session_handler.cpp).
    int32_t hostSession();
    int32_t joinSelectedSession();
    int32_t joinSession(SessionListEntry* entry);
    void onSessionEvent(session::SessionEvent& event);
    void onBecomeHost();
    // The session's queued events applied, each by its receiver, in arrival order.
    void applySessionEvents();
    void applyConnectResult(int32_t code, const std::string& map, const std::string& host);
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

    // Widget n of the menu's widget set (places in core/menu_widgets.h); null while the menu has not made it.
    input_box* inputBoxAt(size_t n) const;
    bouton* buttonAt(size_t n) const;
    // The text of input box n, empty without it; whether option button n is ticked (its first box shown).
    std::string inputBoxText(size_t n) const;
    bool optionTicked(size_t n) const;

    // Chat client (OnlineData::chatSocket); pushes wait in the connection until the frame applies them.
    // startChatConnect begins the connect to config.chatServer unless there is a connection or an attempt
    // already; applyChatPushes, each frame, first steps the attempt and says its result on the panel.
    void startChatConnect();
    void stepChatConnect();
    void applyChatPushes();
    void onChatServerMessage(const std::string& text);
    int sendPublicChat(const std::string& text);
    int sendPrivateChat(const std::string& text);
    // The players' answers the chat needs (combat/engine/local_player.cpp): the local player's outfit (-1
    // without a local player), its change and position for the disarm push; the presence record's local
    // health and first player's team.
    int32_t localPlayerSkin();
    void selectLocalPlayerSkin(int32_t skin);
    Vec3f localPlayerPosition();
    int32_t localPlayerHealth();
    int32_t firstPlayerTeam();

    // Downloader (OnlineData::downloadState, downloader). Fill the fields for a map package or a track;
    // false when busy or the name or host is refused.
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
    // Publishes what the host's connect reply reads of the main thread's state (online/session_threads.h).
    void publishSessionSnapshot();
    // A logged-in player outside LAN mode registers its games with the account service.
    bool registersGames() const;
    // The local player's game registration, on a request thread; its results reach the frame as tasks.
    void registerJoinedGame();
    // On a request thread: set_server with the game-creation form as it is now (describeGame), then joinserver
    // (join); serverKey and gameId come back as frame tasks.
    void startGameRegistration(bool describeGame, bool isPrivate, bool join);
};

// The single Engine, null outside its lifetime.
extern Engine* g_engine;
