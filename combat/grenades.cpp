// Projectile systems: launch, flight step, fuses, explosions into the particle manager, world collision.
#include "combat/grenades.h"

#include "combat/node_pool.h"

#include "combat/model_mdl.h"
#include "combat/particles.h"

#include <cmath>

namespace {
// A vector is finite only when all three of its components are.
bool finite(const Vec3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
// Peers' positions and directions may be non-finite: those become zero rather than NaN in the flight.
Vec3f finiteOrZero(const Vec3f& v) { return finite(v) ? v : Vec3f(); }
// A fuse burns out strictly after its death time, across the 32-bit wrap; death time 1 is "now" at any
// clock reading, so it is never compared as a time.
bool fuseDue(uint32_t deathTime, uint32_t now) { return deathTime == 1 || (deathTime != 0 && timeBefore(deathTime, now)); }
// A fuse's end; when the sum lands on one of the two marks at the wrap it moves one millisecond off it.
uint32_t fuseEnd(uint32_t now, uint32_t life)
{
    // The sum wraps modulo 2^32 and can never stand for 0 ("never") or 1 ("now"). For example, now
    // = UINT32_MAX with life 1 gives 0, which becomes UINT32_MAX, and life 2 gives 1, which
    // becomes 2.
    const uint32_t t = now + life;
    return t == 0 ? UINT32_MAX : t == 1 ? 2 : t;
}
} // namespace

// Each switch maps between the message numbering and the class numbering. Its default keeps every
// unknown number on the laser mine.
int grenadeKindFromMessage(int messageKind)
{
    switch (messageKind) {
    case 1: return 0;
    case 2: return 1;
    case 3: return 2;
    default: return 3;
    }
}

int grenadeMessageKind(int classKind)
{
    switch (classKind) {
    case 0: return 1;
    case 1: return 2;
    case 2: return 3;
    default: return 4;
    }
}

pGrenSystem_t* makeGrenSystem(int classKind)
{
    // The caller owns the returned system, which it normally hands to pGrenadeManager_t::add.
    switch (classKind) {
    case 0: return new pGrenSystemSimple_t;
    case 1: return new pGrenSystemMissile_t;
    case 2: return new pGrenSystemSmoke_t;
    default: return new pGrenSystemLazer_t;
    }
}

const char* grenadeTexture(int classKind)
{
    static const char* const paths[4] = {"data/img/particles/grenade.tga", "data/img/particles/missile.tga",
                                         "data/img/particles/hegrenade.tga", "data/img/particles/lazer1.tga"};
    // Any kind outside 0..3 gives nullptr. makeGrenSystem, by contrast, turns such a kind into a
    // laser mine.
    return classKind >= 0 && classKind < 4 ? paths[classKind] : nullptr;
}

// ---- pGrenSystem_t ------------------------------------------------------------------------------

void pGrenSystem_t::allocatePool(int n)
{
    // Any pool that already exists is freed before the new one of n nodes is built and threaded
    // onto the free list.
    delete[] pool;
    pool = new pGrenNode_t[n];
    buildNodePool(pool, n, freeList, sentinel);
}

pGrenNode_t* pGrenSystem_t::takeNode() { return takePoolNode(freeList, sentinel); }

void pGrenSystem_t::releaseNode(pGrenNode_t* n) { releasePoolNode(freeList, n); }

void pGrenSystem_t::clearNodes()
{
    // The loop ends only once each release has taken the first node out of the active ring.
    while (sentinel.next != &sentinel)
        releaseNode(sentinel.next);
}

int pGrenSystem_t::activeCount() const
{
    int c = 0;
    for (const pGrenNode_t* n = sentinel.next; n != &sentinel; n = n->next)
        ++c;
    return c;
}

void pGrenSystem_t::bounce(pGrenNode_t& node, const Vec3f& normal)
{
    // The reflected velocity keeps 40% of its speed. The node goes back to its last position so
    // that it starts the next step outside the surface.
    node.velocity = reflect(node.velocity, normal) * 0.4f;
    node.position = node.previousPosition;
}

pGrenNode_t* pGrenSystem_t::launchNode(const Vec3f& position, const Vec3f& velocity, uint32_t life, float size, int owner)
{
    // The 50-node pool is built on first use. Once every node is live, launchNode returns nullptr
    // and the launch is dropped.
    if (!pool)
        allocatePool(50);
    pGrenNode_t* n = takeNode();
    if (!n)
        return nullptr;
    // Non-finite input becomes zero here. The result is stored on the system, which the laser
    // mine's launch then reads back.
    launchPosition = finiteOrZero(position);
    launchVelocity = finiteOrZero(velocity);
    n->deathTime = fuseEnd(effectsNowMs(), life);
    n->size = size;
    n->velocity = launchVelocity;
    n->position = n->previousPosition = launchPosition;
    n->owner = owner;
    n->alpha = 1.f;
    return n;
}

void pGrenSystemSimple_t::launch(const Vec3f& position, const Vec3f& direction, int owner)
{
    // The grenade flies at 300 times the direction, bounces, and bursts on a 3000 ms fuse.
    if (pGrenNode_t* n = launchNode(position, direction * 300.f, 3000, 5.f, owner)) {
        n->moving = true;
        n->bounces = true;
    }
}

void pGrenSystemMissile_t::launch(const Vec3f& position, const Vec3f& direction, int owner)
{
    // The missile's 999999999 ms fuse in practice never burns out, so it ends only on contact or
    // proximity.
    if (pGrenNode_t* n = launchNode(position, direction * 150.f, 999999999u, 10.f, owner)) {
        n->moving = true;
        n->bounces = false;
    }
}

void pGrenSystemSmoke_t::launch(const Vec3f& position, const Vec3f& direction, int owner)
{
    // The smoke grenade bounces like the grenade but lives 55000 ms.
    if (pGrenNode_t* n = launchNode(position, direction * 300.f, 55000, 5.f, owner)) {
        n->moving = true;
        n->bounces = true;
    }
}

void pGrenSystemLazer_t::launch(const Vec3f& position, const Vec3f& direction, int owner)
{
    // The direction is not scaled, so its length becomes the beam length. With a life of 100000 ms
    // and arming below 95000 ms remaining, the mine arms 5000 ms after launch.
    pGrenNode_t* node = launchNode(position, direction, 100000, 10.f, owner);
    if (!node)
        return;
    node->moving = false;
    node->bounces = false;
    node->stuck = true;
    // A zero beam leaves a zero normal and a point-sized plate that never arms, but no NaN.
    const Vec3f n = safeNormalized(node->velocity).negated();
    // Since n points against the beam, the plate sits one unit along the beam from the launch
    // point.
    node->position = launchPosition - n;
    node->previousPosition = launchPosition;
    // The helper axis is the one along n's smallest component, so it is never parallel to n.
    const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    const Vec3f axis = ax <= ay && ax <= az ? Vec3f(1.f, 0.f, 0.f) : ay <= az ? Vec3f(0.f, 1.f, 0.f) : Vec3f(0.f, 0.f, 1.f);
    const Vec3f u = safeNormalized(n.cross(axis));
    const Vec3f v = n.cross(u);
    // Corners at ±8 along u and v make a 16 by 16 square facing against the beam.
    node->corners[0] = (-u - v) * 8.f;
    node->corners[1] = (u - v) * 8.f;
    node->corners[2] = (u + v) * 8.f;
    node->corners[3] = (-u + v) * 8.f;
}

bool pGrenSystem_t::updateProjectiles(float dt, const Vec3f& gravity, GrenadeFrame& frame)
{
    // Returning false for an empty system is what makes the manager delete it. A system whose last
    // node bursts this frame still returns true and leaves at the next update.
    if (sentinel.next == &sentinel)
        return false;
    const uint32_t now = effectsNowMs();
    for (pGrenNode_t* n = sentinel.next; n != &sentinel;) {
        pGrenNode_t* following = n->next;
        n->previousPosition = n->position;
        // Positions advance by twice the velocity times dt. Grenades fall under five times the
        // gravity.
        if (!n->stuck)
            n->position += n->velocity * (2.f * dt);
        if (n->moving && !n->stuck) {
            if (n->bounces) {
                n->velocity += gravity * (5.f * dt);
            } else {
                // The missile gains 4·dt of its own velocity each step until its speed reaches
                // 400. The gravity it receives is zero, passed by its update.
                if (n->velocity.length() < 400.f)
                    n->velocity += n->velocity * (4.f * dt);
                n->velocity += gravity * dt;
            }
        }
        // This subtraction is unsigned. For deathTime 1, or a time already passed, it wraps to a
        // large value, so the arming tests below stay false.
        const uint32_t remaining = n->deathTime - now;
        if (fuseDue(n->deathTime, now)) {
            // The blast is placed at the last position before this step.
            n->position = n->previousPosition;
            if (explosions) {
                explosions->add(new pSystemTorch_t, n->position, true, {});
                explosions->add(new pSystemHeSmoke_t, n->position, true, {});
            }
            // The smoke grenade (kind 2) makes the blast effects but records no explosion.
            if (kind != 2 && frame.explosionPositions && frame.explosionOwners) {
                frame.explosionPositions->push_back(n->position);
                frame.explosionOwners->push_back(n->owner);
            }
            releaseNode(n);
        } else if (!n->stuck) {
            if (explosions) {
                explosions->add(new pSystemSmoke_t, n->position - safeNormalized(n->velocity) * 30.f, true, {});
                // After its first 5000 ms, the smoke grenade adds a puff whenever the remaining
                // milliseconds modulo 60 fall below 5.
                if (kind == 2 && remaining < 50000 && remaining % 60 < 5)
                    explosions->add(new pSystemHeSmoke_t, n->position, true, {});
            }
            // Once armed, a flying node bursts within 50 units of a point 30 below any physics
            // body's centre.
            if (remaining < armDelayLife)
                for (const Vec3f& c : frame.physicsCentres)
                    if ((n->position - (c + Vec3f(0.f, 0.f, -30.f))).length() < 50.f)
                        n->deathTime = 1;
        } else if (remaining < armDelayLife) {
            const Vec3f d = safeNormalized(n->velocity);
            const float beam = n->velocity.length();
            for (size_t i = 0; i < frame.targetPositions.size(); ++i) {
                const Vec3f& p = frame.targetPositions[i];
                // A player counts as crossed only if it lies within the beam's length and the ray
                // meets its 30-unit sphere. When hit boxes are given, they must agree as well.
                if (beam > (p - n->position).length() && raySphereDistance(n->position, d, p, 30.f) > 0.f &&
                    (!frame.playerHitBoxes || frame.playerHitBoxes(i, n->position, d)))
                    n->deathTime = 1;
            }
        }
        n = following;
    }
    // A true result means the system had nodes when this update began.
    return true;
}

// ---- pGrenadeManager_t --------------------------------------------------------------------------

pGrenadeManager_t::~pGrenadeManager_t()
{
    // remove unlinks and deletes head, so the loop ends once every system is gone.
    while (head)
        remove(head);
}

void pGrenadeManager_t::add(pGrenSystem_t* system, const Vec3f& position, const Vec3f& direction, bool stopOthers, int owner)
{
    if (!system)
        return;
    // With stopOthers set, stop is called on every system launched before this one.
    if (stopOthers)
        for (pGrenSystem_t* s = head; s; s = s->next)
            s->stop();
    system->explosions = explosions;
    system->launch(position, direction, owner);
    // Kinds outside 0..4 get texture 0.
    system->texture = system->kind >= 0 && system->kind < 5 ? textures[system->kind] : 0;
    linkSystemFront(head, system);
    // Past 128 systems, the oldest one is deleted, which may be a live one.
    if (++count > maxSystems)
        remove(oldestSystem(head));
}

void pGrenadeManager_t::remove(pGrenSystem_t* s)
{
    unlinkSystem(head, s);
    --count;
    delete s;
}

void pGrenadeManager_t::update(float dt, GrenadeFrame& frame)
{
    for (pGrenSystem_t* s = head; s;) {
        pGrenSystem_t* following = s->next;
        if (!s->update(dt, gravity, frame)) {
            remove(s);
            s = following;
            continue;
        }
        s->forEachActive([&](pGrenNode_t& n) {
            // A node bursts within 20 units of any player but its owner. Only players present in
            // both lists are tested.
            for (size_t j = 0; j < frame.targetPositions.size() && j < frame.targetIds.size(); ++j)
                if (frame.targetIds[j] != n.owner && (n.position - frame.targetPositions[j]).length() < 20.f)
                    n.deathTime = 1;
            // Nodes already due and stuck mines skip the world tests.
            if (n.deathTime == 1 || n.stuck)
                return;
            const auto rest = [&] {
                n.position = n.previousPosition;
                n.moving = false;
                n.velocity = {};
            };
            Vec3f normal;
            // On a hit, a missile bursts, while a grenade either bounces off the surface or comes
            // to rest when the normal is zero.
            if (trace && trace(n.position, n.position - n.previousPosition, normal)) {
                if (!n.bounces)
                    n.deathTime = 1;
                else if (normal == Vec3f())
                    rest();
                else
                    s->bounce(n, normal);
            } else if (!inWorld || !inWorld(n.position)) {
                // Leaving the world makes grenades rest and missiles burst. With inWorld unset,
                // every node takes this branch.
                if (n.bounces)
                    rest();
                else
                    n.deathTime = 1;
            }
        });
        s = following;
    }
}

void pGrenadeManager_t::clear()
{
    for (pGrenSystem_t* s = head; s; s = s->next)
        s->clearNodes();
}

int pGrenadeManager_t::systemCount() const
{
    return count;
}
