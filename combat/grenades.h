// Projectile systems: grenades, smoke grenades, missiles and laser mines, their flight, fuses and blasts.
#pragma once

#include "core/vec3.h"

#include <cstdint>
#include <functional>
#include <vector>

class pParticleManager_t;

struct pGrenNode_t {
    // 0 never; 1 explode at the next update, whatever the clock reads (a fuse never lands on either).
    uint32_t deathTime = 0;
    float size = 0.f;
    Vec3f position;
    Vec3f previousPosition;
    Vec3f velocity; // the laser mine's beam
    float alpha = 1.f;
    bool moving = true;
    bool bounces = false;
    bool stuck = false;
    Vec3f corners[4]; // laser plate, relative to the position
    int owner = 0;
    pGrenNode_t* next = nullptr;
    pGrenNode_t* previous = nullptr;

    void reset() { *this = pGrenNode_t{}; }
};

// What one projectile update sees of the round: explosion records to append to, the players' positions
// and ids (the proximity fuse and the laser beams), and the physics bodies' centres.
struct GrenadeFrame {
    std::vector<Vec3f>* explosionPositions = nullptr;
    std::vector<int>* explosionOwners = nullptr;
    std::vector<Vec3f> targetPositions;
    std::vector<int> targetIds;
    int localPlayerId = 0;
    // Players crossed by a laser beam: the ray from origin along the unit dir meets player i's hit boxes.
    // Unset: the 30-unit sphere alone decides.
    std::function<bool(size_t player, const Vec3f& origin, const Vec3f& dir)> playerHitBoxes;
    std::vector<Vec3f> physicsCentres;
};

class pGrenSystem_t {
public:
    static constexpr uint32_t armDelayLife = 95000; // remaining life below which mines arm, fuses near bodies

    explicit pGrenSystem_t(int kind) : kind(kind) { sentinel.next = sentinel.previous = &sentinel; }
    virtual ~pGrenSystem_t() { delete[] pool; }
    pGrenSystem_t(const pGrenSystem_t&) = delete;
    pGrenSystem_t& operator=(const pGrenSystem_t&) = delete;

    virtual void launch(const Vec3f& position, const Vec3f& direction, int owner) = 0;
    virtual bool update(float dt, const Vec3f& gravity, GrenadeFrame& frame) { return updateProjectiles(dt, gravity, frame); }
    virtual void draw(const Vec3f& right, const Vec3f& up);
    virtual void bounce(pGrenNode_t& node, const Vec3f& normal);
    virtual void stop() {}

    static Vec3f reflect(const Vec3f& v, const Vec3f& n) { return v - n * (2.f * v.dot(n)); }
    void allocatePool(int n);
    pGrenNode_t* takeNode();
    void releaseNode(pGrenNode_t* node);
    void clearNodes();
    bool updateProjectiles(float dt, const Vec3f& gravity, GrenadeFrame& frame);
    int activeCount() const;
    template <class F> void forEachActive(F f)
    {
        for (pGrenNode_t* n = sentinel.next; n != &sentinel;) {
            pGrenNode_t* following = n->next;
            f(*n);
            n = following;
        }
    }

    int kind;
    unsigned int texture = 0;
    pParticleManager_t* explosions = nullptr;
    pGrenNode_t* pool = nullptr;
    pGrenNode_t sentinel;
    pGrenNode_t* freeList = nullptr;
    pGrenSystem_t* next = nullptr;
    pGrenSystem_t* previous = nullptr;
    int state = 0;
    float stateTimer = 0.f;
    Vec3f launchPosition;
    Vec3f launchVelocity;

protected:
    // Takes a node and fills the common fields; nullptr when the pool is empty.
    pGrenNode_t* launchNode(const Vec3f& position, const Vec3f& velocity, uint32_t life, float size, int owner);
};

class pGrenSystemSimple_t : public pGrenSystem_t {
public:
    pGrenSystemSimple_t() : pGrenSystem_t(0) {}
    void launch(const Vec3f& position, const Vec3f& direction, int owner) override;
};

class pGrenSystemMissile_t : public pGrenSystem_t {
public:
    pGrenSystemMissile_t() : pGrenSystem_t(1) {}
    void launch(const Vec3f& position, const Vec3f& direction, int owner) override;
    bool update(float dt, const Vec3f&, GrenadeFrame& frame) override { return updateProjectiles(dt, {}, frame); }
    void draw(const Vec3f& right, const Vec3f& up) override;
    void drawBody(const pGrenNode_t& node);
};

class pGrenSystemSmoke_t : public pGrenSystem_t {
public:
    pGrenSystemSmoke_t() : pGrenSystem_t(2) {}
    void launch(const Vec3f& position, const Vec3f& direction, int owner) override;
};

class pGrenSystemLazer_t : public pGrenSystem_t {
public:
    pGrenSystemLazer_t() : pGrenSystem_t(3) {}
    void launch(const Vec3f& position, const Vec3f& direction, int owner) override;
    void draw(const Vec3f& right, const Vec3f& up) override;
};

// The throw message numbers its projectiles 1 grenade, 2 missile, 3 smoke, anything else laser mine;
// the classes number them 0 grenade, 1 missile, 2 smoke, 3 laser mine.
int grenadeKindFromMessage(int messageKind);
int grenadeMessageKind(int classKind);
// A new system of the class kind 0..3 (anything else: the laser mine, as the message does).
pGrenSystem_t* makeGrenSystem(int classKind);

// Owns the live projectile systems.
class pGrenadeManager_t {
public:
    // Live systems beyond this are not kept (the oldest goes), so a peer cannot grow the list without bound.
    static constexpr int maxSystems = 128;

    // The world as the projectiles see it. trace: the segment start .. start + delta meets a surface
    // (normal set; a zero normal is possible). inWorld: the point lies in a leaf of the map other than 0.
    // Unset means no map: nothing is hit and every point is outside.
    std::function<bool(const Vec3f& start, const Vec3f& delta, Vec3f& normal)> trace;
    std::function<bool(const Vec3f& point)> inWorld;

    pGrenadeManager_t() = default;
    ~pGrenadeManager_t();
    pGrenadeManager_t(const pGrenadeManager_t&) = delete;
    pGrenadeManager_t& operator=(const pGrenadeManager_t&) = delete;

    void add(pGrenSystem_t* system, const Vec3f& position, const Vec3f& direction, bool stopOthers, int owner);
    void update(float dt, GrenadeFrame& frame);
    void draw();
    // Empties every system; the emptied systems leave at the next update.
    void clear();
    int systemCount() const;

    unsigned int textures[5] = {};
    Vec3f gravity{0.f, 0.f, -100.f};
    pParticleManager_t* explosions = nullptr;

private:
    void remove(pGrenSystem_t* s);
    pGrenSystem_t* head = nullptr;
    int count = 0;
};

// The projectile kind's texture path (class kinds 0..3), or nullptr.
const char* grenadeTexture(int classKind);
