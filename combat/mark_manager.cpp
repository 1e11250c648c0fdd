// Decal marks: the pool, placing a randomly turned quad on a surface, ageing and recycling.
#include "combat/mark_manager.h"

#include "combat/particles.h"
#include "core/math_util.h"

#include <cmath>

// Deleting a null pool is harmless, so a manager that never allocated is destroyed without a pool.
mMarkManager_t::~mMarkManager_t() { delete[] pool; }

// Throws away the old pool, so every mark pointer into it dies; n of zero or less leaves no pool,
// and addMark then does nothing.
void mMarkManager_t::allocate(int n)
{
    delete[] pool;
    pool = n > 0 ? new mMark_t[n] : nullptr;
    poolSize = n > 0 ? n : 0;
    freeList = nullptr;
    // Built from the back so the free list starts at pool[0] and hands out marks in index order.
    for (int i = poolSize - 1; i >= 0; --i) {
        pool[i].reset();
        pool[i].next = freeList;
        freeList = &pool[i];
    }
    // The old active marks went with the old pool, so the active list restarts empty.
    sentinel.next = sentinel.previous = &sentinel;
}

mMark_t* mMarkManager_t::takeMark()
{
    // With no free mark the oldest active one, at the tail, is recycled; only a manager without a
    // pool returns null.
    if (!freeList && sentinel.previous != &sentinel)
        releaseMark(sentinel.previous);
    mMark_t* m = freeList;
    if (!m)
        return nullptr;
    freeList = m->next;
    // Linked at the head, so the active list runs newest first.
    m->previous = &sentinel;
    m->next = sentinel.next;
    sentinel.next->previous = m;
    sentinel.next = m;
    return m;
}

void mMarkManager_t::releaseMark(mMark_t* m)
{
    // m must be on the active list; it is unlinked, then pushed on the free list.
    m->previous->next = m->next;
    m->next->previous = m->previous;
    m->previous = nullptr;
    m->next = freeList;
    freeList = m;
}

void mMarkManager_t::addMark(const Vec3f& normal, const Vec3f& position, int kind, float size)
{
    constexpr float kTwoPi = 6.28318530718f;
    const float a1 = randomFloat(0.f, kTwoPi);
    const float a2 = randomFloat(0.f, kTwoPi);
    // r has length one for any angles (cos²a2 + sin²a2 = 1), so t1 and t2 form a randomly turned
    // pair of axes in the surface plane.
    const Vec3f r(std::cos(a1) * std::cos(a2), std::sin(a2), std::sin(a1) * std::cos(a2));
    // A zero normal (or one parallel to r) gives zero axes and so a point-sized mark, never NaN corners.
    const Vec3f t1 = safeNormalized(normal.cross(r));
    const Vec3f t2 = safeNormalized(normal.cross(t1));

    mMark_t* m = takeMark();
    if (!m)
        return;
    const uint32_t now = effectsNowMs();
    float sa, sb;
    if (kind == 0) {
        m->texture = textures[0];
        sa = sb = randomFloat(size - 0.5f, size + 0.5f);
        m->deathTime = now + 50000;
    } else if (kind == 20) {
        m->texture = textures[2];
        sa = sb = 2.f;
        m->deathTime = now + 100;
    } else {
        m->texture = textures[1];
        sa = randomFloat(15.f, 25.f);
        sb = randomFloat(15.f, 25.f);
        m->deathTime = now + 50000;
    }
    // Corners 0 and 3 scale by sa, 1 and 2 by sb, so blood with sa 15 and sb 25 gets a 30-wide
    // edge facing a 50-wide one.
    m->corners[0] = position + (-t1 - t2) * sa;
    m->corners[1] = position + (t1 - t2) * sb;
    m->corners[2] = position + (t1 + t2) * sb;
    m->corners[3] = position + (-t1 + t2) * sa;
    m->normal = normal;
    m->variant = int(randomFloat(0.f, 10.f));
    m->alpha = 1.f;
}

void mMarkManager_t::update(float dt)
{
    const uint32_t now = effectsNowMs();
    for (mMark_t* m = sentinel.next; m != &sentinel;) {
        // Saved first, since releaseMark rewrites m->next.
        mMark_t* following = m->next;
        // Unsigned difference: under 1000 only in the last 1000 ms before death; once death has
        // passed it wraps to a large value, so fading stops.
        if (m->deathTime - now < 1000u)
            m->alpha -= dt;
        if (timeBefore(m->deathTime, now))
            releaseMark(m);
        m = following;
    }
}

void mMarkManager_t::clear()
{
    // Marks go back to the free list; the pool itself stays allocated.
    while (sentinel.next != &sentinel)
        releaseMark(sentinel.next);
}

int mMarkManager_t::activeCount() const
{
    int n = 0;
    forEachActive([&](const mMark_t&) { ++n; });
    return n;
}
