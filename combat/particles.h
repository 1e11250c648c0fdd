// Particle systems: short-lived effects (blood, tracers, impacts, fire, smoke) with pooled particles.
#pragma once

#include "combat/quad_batch.h"
#include "combat/sprite_batch.h"
#include "core/vec3.h"

#include <cstdint>
#include <vector>

// The effects clock: milliseconds of the platform clock less g_timeBase.
uint32_t effectsNowMs();
// True when the time `t` lies strictly before `now`, counted across the 32-bit wrap.
inline bool timeBefore(uint32_t t, uint32_t now) { return int32_t(now - t) > 0; }
// The effects-clock time `life` ms after `now`; never 0, which marks a particle that never dies, even when the
// sum lands on it at the 32-bit wrap.
inline uint32_t lifeEnd(uint32_t now, uint32_t life)
{
    const uint32_t t = now + life;
    return t == 0 ? 1 : t;
}
// A unit vector, or zero for a zero (or non-finite) input: never NaN.
Vec3f safeNormalized(const Vec3f& v);

struct pParticle_t {
    uint32_t deathTime = 0; // 0 = never dies
    float size = 0.f;
    Vec3f position;
    Vec3f velocity;
    float alpha = 1.f;
    int weight = 1;
    pParticle_t* next = nullptr;
    pParticle_t* previous = nullptr;

    void reset() { *this = pParticle_t{}; }
};

class pSystem_t {
public:
    explicit pSystem_t(int kind);
    virtual ~pSystem_t();
    pSystem_t(const pSystem_t&) = delete;
    pSystem_t& operator=(const pSystem_t&) = delete;

    virtual void start(const Vec3f& position, const Vec3f& direction) = 0;
    // False once the system had no particle left.
    virtual bool update(float dt, const Vec3f& gravity) = 0;
    // Appends the active particles to sprites when given and it takes them, else as quads to batch (the
    // tracer's lie along its direction, always quads); a particle faded to alpha 0 or below adds nothing to an
    // additive draw and is left out.
    void addBillboards(QuadBatch& batch, SpriteBatch* sprites, const Vec3f& right, const Vec3f& up) const;
    virtual void bounce() {}
    virtual void stop() {}

    void allocatePool(int n);
    pParticle_t* takeParticle();
    void releaseParticle(pParticle_t* p);
    bool updateParticles(float dt, const Vec3f& gravity);

    int activeCount() const;
    // Active particles, newest first: f(const pParticle_t&).
    template <class F> void forEachActive(F f) const
    {
        for (pParticle_t* p = sentinel.next; p != &sentinel; p = p->next)
            f(*p);
    }

    int kind;
    unsigned int texture = 0;
    Vec3f direction;
    pParticle_t* pool = nullptr;
    int poolSize = 0;
    pParticle_t sentinel; // active list: circular, newest first
    pParticle_t* freeList = nullptr;
    pSystem_t* next = nullptr;
    pSystem_t* previous = nullptr;
};

class pSystemSimple_t : public pSystem_t {
public:
    pSystemSimple_t() : pSystem_t(0) {}
    void start(const Vec3f& position, const Vec3f& direction) override;
    bool update(float dt, const Vec3f& gravity) override { return updateParticles(dt, gravity); }
    void emit();
    Vec3f emitter;
};

class pSystemBurst_t : public pSystem_t {
public:
    pSystemBurst_t() : pSystem_t(2) {}
    void start(const Vec3f& position, const Vec3f& direction) override;
    bool update(float dt, const Vec3f& gravity) override { return updateParticles(dt, gravity); }
};

class pSystemBloodImpact_t : public pSystem_t {
public:
    pSystemBloodImpact_t() : pSystem_t(3) {}
    void start(const Vec3f& position, const Vec3f& direction) override;
    bool update(float dt, const Vec3f& gravity) override { return updateParticles(dt, gravity); }
};

class pSystemBoom_t : public pSystem_t {
public:
    pSystemBoom_t() : pSystem_t(4) {}
    void start(const Vec3f& position, const Vec3f& direction) override;
    bool update(float dt, const Vec3f& gravity) override { return updateParticles(dt, gravity); }
    void emit(const Vec3f& direction);
    Vec3f emitter;
};

class pSystemTorch_t : public pSystem_t {
public:
    pSystemTorch_t() : pSystem_t(5) {}
    void start(const Vec3f& position, const Vec3f& direction) override;
    bool update(float dt, const Vec3f& gravity) override;
    void stop() override;
    void emit();
    pParticle_t* flame = nullptr;
};

class pSystemSmoke_t : public pSystem_t {
public:
    pSystemSmoke_t() : pSystem_t(6) {}
    void start(const Vec3f& position, const Vec3f& direction) override;
    bool update(float dt, const Vec3f& gravity) override { return updateParticles(dt, gravity); }
    void emit();
    Vec3f emitter;
};

class pSystemHeSmoke_t : public pSystem_t {
public:
    pSystemHeSmoke_t() : pSystem_t(7) {}
    void start(const Vec3f& position, const Vec3f& direction) override;
    bool update(float dt, const Vec3f& gravity) override { return updateParticles(dt, gravity); }
    void emit();
    Vec3f emitter;
};

// Owns live systems; the frame alone adds, updates, draws and clears them.
class pParticleManager_t {
public:
    // Live systems beyond this are not kept: the oldest is deleted to make room, so a peer that floods
    // shots cannot grow the list without bound.
    static constexpr int maxSystems = 256;

    pParticleManager_t() = default;
    explicit pParticleManager_t(const Vec3f& g) : gravity(g) {}
    ~pParticleManager_t();
    pParticleManager_t(const pParticleManager_t&) = delete;
    pParticleManager_t& operator=(const pParticleManager_t&) = delete;

    void add(pSystem_t* system, const Vec3f& position, bool stopOthers, const Vec3f& direction);
    void update(float dt);
    void draw();
    void clear();
    int systemCount() const;
    // Systems, newest first: f(const pSystem_t&).
    template <class F> void forEachSystem(F f) const
    {
        for (pSystem_t* s = head; s; s = s->next)
            f(*s);
    }

    unsigned int textures[8] = {};
    Vec3f gravity;
    // Off: every particle is drawn as a quad (the bench's comparison, or a GL whose point sprites misbehave).
    bool drawSprites = true;
    // Off: sprites fill their whole squares and fragments of no alpha are drawn (the bench's baseline); on,
    // the same picture from fewer fragments.
    bool trimClear = true;

private:
    void remove(pSystem_t* s); // unlinks and deletes
    pSystem_t* head = nullptr;
    std::vector<pSystem_t*> drawOrder; // draw's scratch, kept so a frame does not allocate
    QuadBatch batch;
    SpriteBatch sprites;
    int count = 0;
};

// The camera's right (negated) and up axes from the model-view matrix, as the effects' billboards use them.
void effectsCameraAxes(Vec3f& right, Vec3f& up);

// The particle kind's world texture path (kinds 0 and 2..7), or nullptr.
const char* worldParticleTexture(int kind);
