// Particle systems: pools, the shared step, the seven kinds' emission and the manager's list.
#include "combat/particles.h"

#include "combat/node_pool.h"

#include "core/frame_timer.h"
#include "core/math_util.h"
#include "platform/core/clock.h"

#include <cmath>

namespace {
constexpr float kTwoPi = 6.28318530718f;

// Truncates a random float to whole milliseconds.
int lifeMs(float a, float b) { return int(randomFloat(a, b)); }
Vec3f jitter(float r) { return {randomFloat(-r, r), randomFloat(-r, r), randomFloat(-r, r)}; }
} // namespace

// Unsigned milliseconds since g_timeBase; the subtraction wraps rather than going negative.
uint32_t effectsNowMs() { return platform::clockMs() - g_timeBase; }

// Gives the zero vector for a zero, NaN or infinite length, so callers can test the result's
// length instead of dividing.
Vec3f safeNormalized(const Vec3f& v)
{
    const float len = v.length();
    if (!(len > 0.f) || !std::isfinite(len))
        return {};
    return v.times(1.0f / len);
}

const char* worldParticleTexture(int kind)
{
    static const char* const paths[8] = {
        "data/img/particles/blood.tga", nullptr, "data/img/particles/tire.tga",
        "data/img/particles/blood_impact.tga", "data/img/particles/smoke.tga", "data/img/particles/fire.tga",
        "data/img/particles/smoke2.tga", "data/img/particles/smokehe.tga"};
    // Index 1 has no texture, and kinds outside 0..7 get nullptr.
    return kind >= 0 && kind < 8 ? paths[kind] : nullptr;
}

// ---- pSystem_t ----------------------------------------------------------------------------------

pSystem_t::pSystem_t(int k) : kind(k)
{
    const float a = randomFloat(0.f, kTwoPi);
    const float b = randomFloat(0.f, kTwoPi);
    // A unit vector from two random angles: cos²b(cos²a + sin²a) + sin²b is 1.
    direction = {std::cos(a) * std::cos(b), std::sin(a) * std::cos(b), std::sin(b)};
    // The sentinel points at itself, so the active list is empty before any pool exists.
    sentinel.next = sentinel.previous = &sentinel;
}

pSystem_t::~pSystem_t() { delete[] pool; }

void pSystem_t::allocatePool(int n)
{
    // A second call drops the old pool and every particle in it; buildNodePool also resets the
    // sentinel so nothing points into freed memory.
    delete[] pool;
    pool = new pParticle_t[n];
    poolSize = n;
    buildNodePool(pool, n, freeList, sentinel);
}

pParticle_t* pSystem_t::takeParticle() { return takePoolNode(freeList, sentinel); }

void pSystem_t::releaseParticle(pParticle_t* p) { releasePoolNode(freeList, p); }

// Walks the whole active list, one step per live particle.
int pSystem_t::activeCount() const
{
    int n = 0;
    forEachActive([&](const pParticle_t&) { ++n; });
    return n;
}

bool pSystem_t::updateParticles(float dt, const Vec3f& gravity)
{
    // A system with no active particles reports false, and the manager deletes it.
    if (sentinel.next == &sentinel)
        return false;
    const uint32_t now = effectsNowMs();
    for (pParticle_t* p = sentinel.next; p != &sentinel;) {
        // Saved before the particle may be released, since release rewrites its links.
        pParticle_t* following = p->next;
        // Velocity is applied at twice its rate: 10 units per second over dt 0.1 moves 2 units.
        p->position += p->velocity * (2.f * dt);
        // Kind 6 grows one size unit per second.
        if (kind == 6)
            p->size += dt;
        // A deathTime of 0 means no timed death. The unsigned difference fades only in the last
        // second; e.g. death 5000 with now 4300 gives 700 and fades, with now 3000 gives 2000 and
        // does not.
        if (p->deathTime != 0 && p->deathTime - now < 1000u)
            p->alpha -= dt;
        // Kind 6 feels a tenth of gravity per weight unit; weight 0 ignores gravity and negative
        // weight is pushed against it.
        const float w = kind == 6 ? float(p->weight) / 10.f : float(p->weight);
        p->velocity += gravity * (w * dt);
        if (p->deathTime != 0 && timeBefore(p->deathTime, now))
            releaseParticle(p);
        p = following;
    }
    return true;
}

// ---- the kinds ----------------------------------------------------------------------------------

void pSystemSimple_t::start(const Vec3f& position, const Vec3f&)
{
    allocatePool(50);
    emitter = position;
    emit();
}

void pSystemSimple_t::emit()
{
    const uint32_t now = effectsNowMs();
    // Four groups of four, up to 16 particles; each group shares a base velocity scaled 1.0, 1.1,
    // 1.2, 1.3 along the group.
    for (int g = 0; g < 4; ++g) {
        const Vec3f base = Vec3f(randomFloat(-30.f, 30.f), randomFloat(-30.f, 30.f), randomFloat(-5.f, 5.f)) * 5.f;
        const Vec3f at = emitter + Vec3f(0.f, 0.f, randomFloat(-20.f, 20.f));
        for (int k = 0; k < 4; ++k) {
            pParticle_t* p = takeParticle();
            if (!p)
                return;
            p->deathTime = lifeEnd(now, uint32_t(lifeMs(500.f, 1500.f)));
            p->size = randomFloat(1.f, 4.f);
            p->position = at;
            p->velocity = base * (1.f + float(k) / 10.f);
            p->weight = 1;
            p->alpha = 1.f;
        }
    }
}

void pSystemBurst_t::start(const Vec3f& position, const Vec3f& dir)
{
    allocatePool(200);
    // The tracer lies along the shot when one is given, not along its random construction direction.
    if (const Vec3f d = safeNormalized(dir); d.length() > 0.f)
        direction = d;
    if (pParticle_t* p = takeParticle()) {
        p->deathTime = lifeEnd(effectsNowMs(), uint32_t(lifeMs(50.f, 100.f)));
        p->size = 5.f;
        p->position = position;
        // Weight 0 keeps gravity from moving it.
        p->weight = 0;
        p->alpha = 1.f;
    }
}

void pSystemBloodImpact_t::start(const Vec3f& position, const Vec3f&)
{
    allocatePool(200);
    if (pParticle_t* p = takeParticle()) {
        p->deathTime = lifeEnd(effectsNowMs(), 200);
        p->size = 10.f;
        p->position = position;
        p->weight = 0;
        p->alpha = 1.f;
    }
}

void pSystemBoom_t::start(const Vec3f& position, const Vec3f& dir)
{
    allocatePool(200);
    emitter = position;
    emit(dir);
}

void pSystemBoom_t::emit(const Vec3f& d)
{
    const uint32_t now = effectsNowMs();
    // With no direction, 10 scattered particles; with one, 10 puff and spark pairs, 20 particles.
    const bool directed = d.length() > 0.f;
    for (int i = 0; i < 10; ++i) {
        if (!directed) {
            pParticle_t* p = takeParticle();
            if (!p)
                return;
            p->position = emitter + jitter(10.f);
            p->deathTime = lifeEnd(now, uint32_t(lifeMs(500.f, 1000.f)));
            p->size = randomFloat(1.f, 8.f);
            p->velocity = jitter(150.f);
            p->weight = 1;
            p->alpha = 1.f;
            continue;
        }
        pParticle_t* puff = takeParticle();
        if (!puff)
            return;
        Vec3f v = d * 20.f;
        // Each pair's velocity is turned by up to an eighth of a turn on each of two angles.
        const float a1 = randomFloat(-kTwoPi / 8.f, kTwoPi / 8.f);
        const float a2 = randomFloat(-kTwoPi / 8.f, kTwoPi / 8.f);
        v.deflect(a1, a2);
        // Puffs line up along d, 4 units apart; later ones live shorter and are larger, e.g. i = 9
        // lives 1050 ms at size 19.
        puff->position = emitter + d * (4.f * float(i));
        puff->velocity = v;
        puff->deathTime = lifeEnd(now, uint32_t(1500 - 50 * i));
        puff->size = 10.f + float(i);
        puff->weight = 1;
        puff->alpha = 0.1f;
        pParticle_t* spark = takeParticle();
        if (!spark)
            return;
        spark->position = emitter;
        // Sparks leave 4 to 12 times faster than their puff.
        spark->velocity = v * (8.f + randomFloat(-4.f, 4.f));
        spark->deathTime = lifeEnd(now, 200);
        spark->size = 1.f;
        spark->weight = 1;
        spark->alpha = 0.9f;
    }
}

void pSystemTorch_t::start(const Vec3f& position, const Vec3f&)
{
    allocatePool(200);
    flame = takeParticle();
    flame->deathTime = lifeEnd(effectsNowMs(), 100);
    flame->size = 15.f;
    flame->position = position;
    flame->weight = 0;
    flame->alpha = 1.f;
    emit();
}

void pSystemTorch_t::emit()
{
    const uint32_t now = effectsNowMs();
    // Spawns around the flame while it lives, else around the origin.
    const Vec3f origin = flame ? flame->position : Vec3f();
    for (int i = 0; i < 10; ++i) {
        pParticle_t* p = takeParticle();
        if (!p)
            continue;
        p->deathTime = lifeEnd(now, uint32_t(lifeMs(300.f, 600.f)));
        p->size = randomFloat(10.f, 150.f);
        p->velocity = {randomFloat(-300.f, 300.f), randomFloat(-300.f, 300.f), randomFloat(10.f, 300.f)};
        p->position = origin + jitter(5.f);
        p->weight = 1;
        p->alpha = 1.f;
    }
}

bool pSystemTorch_t::update(float dt, const Vec3f& gravity)
{
    // The flame is forgotten once dead, so stop never touches a particle back on the free list.
    if (flame && timeBefore(flame->deathTime, effectsNowMs()))
        flame = nullptr;
    const bool alive = updateParticles(dt, gravity);
    // releasePoolNode clears previous, so a null previous shows the flame went back to the free
    // list during this update.
    if (flame && flame->previous == nullptr)
        flame = nullptr;
    return alive;
}

void pSystemTorch_t::stop()
{
    // A death time of now makes the next update release the flame, after which update drops the
    // pointer.
    if (flame)
        flame->deathTime = lifeEnd(effectsNowMs(), 0);
}

void pSystemSmoke_t::start(const Vec3f& position, const Vec3f&)
{
    allocatePool(200);
    emitter = position;
    emit();
}

void pSystemSmoke_t::emit()
{
    if (pParticle_t* p = takeParticle()) {
        p->deathTime = lifeEnd(effectsNowMs(), uint32_t(lifeMs(300.f, 2000.f)));
        p->size = randomFloat(10.f, 60.f);
        p->velocity = {randomFloat(-15.f, 15.f), randomFloat(-5.f, 15.f), randomFloat(-5.f, 15.f)};
        p->position = emitter + jitter(10.f);
        // Weight 0: it drifts on its velocity alone.
        p->weight = 0;
        p->alpha = 0.3f;
    }
}

void pSystemHeSmoke_t::start(const Vec3f& position, const Vec3f&)
{
    allocatePool(200);
    emitter = position;
    emit();
}

void pSystemHeSmoke_t::emit()
{
    if (pParticle_t* p = takeParticle()) {
        p->deathTime = lifeEnd(effectsNowMs(), uint32_t(lifeMs(1000.f, 4500.f)));
        p->size = randomFloat(50.f, 100.f);
        p->velocity = {randomFloat(-50.f, 50.f), randomFloat(-50.f, 50.f), randomFloat(0.f, 25.f)};
        p->position = emitter + jitter(10.f);
        // Negative weight makes gravity push it the opposite way.
        p->weight = -1;
        p->alpha = 0.7f;
    }
}

// ---- pParticleManager_t -------------------------------------------------------------------------

pParticleManager_t::~pParticleManager_t() { clear(); }

void pParticleManager_t::add(pSystem_t* system, const Vec3f& position, bool stopOthers, const Vec3f& direction)
{
    if (!system)
        return;
    // Every existing system is told to stop before the new one starts.
    if (stopOthers)
        for (pSystem_t* s = head; s; s = s->next)
            s->stop();
    system->start(position, direction);
    // Kinds outside 0..7 get texture 0.
    system->texture = system->kind >= 0 && system->kind < 8 ? textures[system->kind] : 0;
    linkSystemFront(head, system);
    // Past maxSystems the list's tail, the oldest system, is deleted; finding it walks the whole
    // list.
    if (++count > maxSystems)
        remove(oldestSystem(head));
}

void pParticleManager_t::remove(pSystem_t* s)
{
    unlinkSystem(head, s);
    --count;
    // The manager owns every added system and deletes it here.
    delete s;
}

void pParticleManager_t::update(float dt)
{
    for (pSystem_t* s = head; s;) {
        // Saved first, since remove() deletes s.
        pSystem_t* following = s->next;
        if (!s->update(dt, gravity))
            remove(s);
        s = following;
    }
}

void pParticleManager_t::clear()
{
    while (head)
        remove(head);
}

int pParticleManager_t::systemCount() const
{
    // Kept in step by add and remove instead of walking the list.
    return count;
}
