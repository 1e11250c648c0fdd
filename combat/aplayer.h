// Aplayer and PlayerList: one player of the running game and the session's players in joining order.
// Only the fields the session handlers and game-message receivers use so far; the players' own code adds
// the rest (models, sounds, physics body) beside them.
#pragma once

#include "combat/model_mdl.h"
#include "core/vec3.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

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

class Aplayer {
public:
    virtual ~Aplayer() = default;

    uint32_t id = 0;          // session player id
    char name[52] = {};
    int team = 0;
    Vec3f position;
    Vec3f angles;             // degrees: [1] yaw, [2] upper-body turn
    bool inVehicle = false;
    int remoteSkin = 0;       // outfit and weapon last announced by a remote player's state
    int remoteWeapon = 0;
    int kills = 0;
    bool dead = true;
    int skin = 0;
    int weapon = 0;
    bool present = false;
    float moveDirection = 1.f;
    bool isLocal = false;
    bool onGround = true;
    int health = 100;
    int lifeCount = 0;
    bool walking = false;
    bool spectator = true;
    bool crouched = false;
    bool stateReceived = false;
    double headPitch = 0;     // the outfit model's head pitch, degrees
    float lowerFrame = 0.f, upperFrame = 0.f;
    int lowerSequenceIndex = 1, upperSequenceIndex = 1;
    std::deque<PlayerSnapshot> snapshots;  // received states not yet used, oldest first
    Model_MDL skinModel;      // this player's copy of its outfit, posed for it: its hit boxes stop laser beams

    // A smoke puff at the player's position; the effects code makes it once particles exist.
    virtual void emitSmoke() {}
};

// The session's players in joining order; guarded by Engine::playerLock.
struct PlayerList {
    std::vector<std::unique_ptr<Aplayer>> items;
    size_t count() const { return items.size(); }
    Aplayer* at(size_t i) const { return i < items.size() ? items[i].get() : nullptr; }
};
