// Aplayer and PlayerList: one player of the running game (where it is and looks, what it wears and holds,
// its animation state, its effects and the queue of a remote player's states) and the session's players in
// joining order.
#pragma once

#include "combat/model_mdl.h"
#include "core/vec3.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CPhysEnv;
class WorldMap;
class snSound;
class pParticleManager_t;

// One received state of a remote player, decoded from its state record.
struct PlayerSnapshot {
    uint32_t tick = 0;       // the sender's millisecond tick when it sent the state
    Vec3f position;
    Vec3f angles;            // [1] yaw, [2] upper-body turn, [0] not sent
    double pitch = 0;        // head pitch, degrees
    int lowerFrame = 0;
    int lowerSequence = 1;
    int upperFrame = 0;
    int upperSequence = 1;
    bool crouching = false;
    bool airborne = false;
    bool spare = false;      // bit 3 of the state byte, carried and never read
    bool walking = false;
    bool dead = true;
    int direction = -1;      // +1 forward, -1 backward
};

// True when every float of the snapshot is finite (and the pitch fits a float): a state carrying NaN or
// infinity is never used.
bool isFinite(const PlayerSnapshot& s);

class Aplayer {
public:
    // The world map is kept for the physics body; nothing else of the player reads it.
    explicit Aplayer(WorldMap* map = nullptr);
    virtual ~Aplayer();
    Aplayer(const Aplayer&) = delete;
    Aplayer& operator=(const Aplayer&) = delete;

    // The physics body (8-particle box linked to the world) and the player's own effects manager with its
    // textures (GL: the textures need a current context).
    void initBody(WorldMap* map);
    // Outfit n of `count` models: an index outside 0..count-1 (config.ini and peers send any number)
    // selects outfit 0. Outfits 7 and above are team 1.
    void selectSkin(const std::vector<std::unique_ptr<Model_MDL>>& outfits, int n, int count);
    // Weapon n of `count` (models holds the count third-person models, then the count first-person ones):
    // saves the held weapon's magazine and zoom in the shared models first. An index outside 0..count-1
    // selects weapon 0.
    void selectWeapon(const std::vector<std::unique_ptr<Model_MDL>>& models, int n, int count);
    void setSound(snSound* sound, int kind);
    void setShotSound(snSound* sound) { shotSound = sound; }
    void playShotSound();
    void playSound(snSound* sound);
    void startReload();
    // (cos a, sin a, 0) with a = -yaw - 90 degrees.
    Vec3f forwardVector() const;
    // A death sequence drawn from the player's random source; the label for a given draw 0..32767.
    const char* randomDeathSequence();
    static const char* deathSequenceForDraw(int draw);
    // Whether the segment origin .. origin + 15000 dir crosses the fixed cube of +-70 around the player.
    bool segmentHitsBox(const Vec3f& origin, const Vec3f& dir) const;
    // A smoke puff at the player's position in its own effects manager (tests count the calls).
    virtual void emitSmoke();
    void emitHitPuff();
    // GL: updates, then draws, the player's effects.
    void updateParticles(float dt);

    // The per-frame update: the animation steps, then placement and drawing.
    void update(float dt);
    // The update without the placement and drawing (GL-free; tests and the join handler's first update).
    void updateAnimation(float dt);
    // Placement of the outfit and the third-person weapon, then their pose and drawing (GL unless the
    // draw mode only poses).
    void placeAndDraw();
    // The same placement and pose, the drawing of the outfit and weapon left to drawPosedModels (so that a
    // frame can draw its players nearest first).
    void placeAndPose();
    // Draws what the last placeAndPose left to draw, once.
    void drawPosedModels();
    // The draw mode placeAndPose left to drawPosedModels: 2 (posed, to draw), 1 (drawn in the pose it had), or
    // 0 (nothing left).
    int modelsToDraw = 0;

    // ---- identity and place
    uint32_t id = 0;          // session player id
    char name[52] = {};
    int team = 0;
    Vec3f position;
    Vec3f angles;             // degrees: [1] yaw, [2] upper-body turn
    Vec3f velocity;
    std::unique_ptr<CPhysEnv> body;
    bool inVehicle = false;

    // ---- models (copies of the shared ones; the copies share the file data)
    Model_MDL skinModel;      // the outfit, posed for this player: its hit boxes stop laser beams
    Model_MDL weaponModel;    // the held weapon as others see it, with its weapon numbers
    Model_MDL viewModel;      // the held weapon as its holder sees it

    snSound* shotSound = nullptr;
    snSound* reloadSound = nullptr;
    snSound* spareSound = nullptr; // stored, never played
    snSound* deathSound = nullptr;
    bool active = true;
    std::unique_ptr<pParticleManager_t> particles;
    int remoteSkin = 0;       // outfit and weapon last announced by a remote player's state
    int remoteWeapon = 0;
    // The scoreboard's counts: the local player's kills as it counts them, another's from its kill-count records;
    // deaths are the life counter (the local player's own, another's as its states carry it).
    int kills = 0;
    int deaths = 0;
    bool dead = true;
    bool weaponChanged = false;
    int skin = 0;
    int weapon = 0;
    int drawMode = 0;
    int bodyLean = 0;
    bool present = false;
    std::vector<std::vector<Vec3d>> hitCube; // six faces, four corners then the unit normal

    // ---- animation requests and state (labels as strings: "ref_reload_onehanded" and longer labels do
    // not fit a 20-byte field)
    std::string upperPlaying = "reload";
    std::string lowerPlaying = "jump";
    std::string upperAction = "idle1";
    std::string viewSequence = "idle1";
    std::string lowerSequence = "head";
    std::string deathSequence;
    bool deathChosen = false;
    float jumpStartZ = 0;
    float moveDirection = 1.f;
    float frameTime = 1.f;
    bool isLocal = false;
    bool jumping = false;
    bool onGround = true;
    bool firing = false;
    bool shotFired = false;
    Vec3f aimOffset{0, 285, 0};
    int health = 100;
    bool actionPending = false;
    int idleSignature[4] = {1, 1, 1, 1}; // lower frame, lower sequence, upper frame, upper sequence
    int lifeCount = 0;
    bool sprinting = false;
    float sprintEnergy = 0;
    Vec3f knockBack;
    uint32_t lastStepTime = 0;
    bool leftFoot = true;
    bool walking = false;
    bool spectator = true;
    bool stateReceived = false;
    uint32_t stateReceivedMs = 0; // clockMs when the newest state arrived
    int stepInterval = 300;

    // ---- a remote player's interpolation
    PlayerSnapshot snapFrom, snapTo;
    std::deque<PlayerSnapshot> snapshots; // received states not yet used, oldest first
    double interpDuration = 1;  // seconds between snapFrom and snapTo
    double interpElapsed = 0;   // seconds spent since snapFrom
    float stepDistance = 0;
    bool deathAnnounced = true;
    // When this machine last took this player's death from its notice (clockMs), while deathTaken: nobody
    // comes back sooner than the respawn delay, except at a round's restart, which clears it.
    bool deathTaken = false;
    uint32_t deathTakenMs = 0;
    bool firstStateUsed = false; // the first received state is shown at once, not reached from tick 0
    Vec3f stepDisplacement;
    int frameDeltas[2] = {};
    int frameSpans[2] = {};
    int pitchDelta = 0;
    int angleDeltas[3] = {};

    // Draws 0..32767 for the death sequence; std::rand when empty.
    std::function<int()> randomSource;

private:
    void buildHitCube();
    float stepSpeed() const;
    void vehicleBranch();
    void deathBranch(float speed);
    void actionBranch(float speed);
    void remoteBranch(float dt);
    bool advanceSnapshot();
    void applySnapshotStep();
    void interpolate(double frac);
};

// The session's players in joining order; the frame's alone.
struct PlayerList {
    std::vector<std::unique_ptr<Aplayer>> items;
    size_t count() const { return items.size(); }
    Aplayer* at(size_t i) const { return i < items.size() ? items[i].get() : nullptr; }
    // n <= 0 empties the list; otherwise keeps the first min(n, count) players and gives the first new
    // slot `fill` (later new slots stay empty).
    void resize(long n, std::unique_ptr<Aplayer> fill = nullptr);
    // Takes entry i out of the list (nothing past the end) and hands it back: the caller ends the player.
    std::unique_ptr<Aplayer> removeAt(size_t i);
    void clear() { items.clear(); }
};
