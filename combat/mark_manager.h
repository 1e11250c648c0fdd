// mMarkManager_t: decal marks (bullet holes, blood stains, impact flashes) in a fixed pool that recycles
// its oldest mark.
#pragma once

#include "combat/mark_batch.h"
#include "core/vec3.h"

#include <cstdint>

struct mMark_t {
    uint32_t deathTime = 0;
    Vec3f corners[4];
    Vec3f normal; // as given, not normalised: the flash's glow reaches back along it
    float alpha = 1.f;
    int variant = 0;
    unsigned int texture = 0;
    mMark_t* next = nullptr;
    mMark_t* previous = nullptr;

    void reset() { *this = mMark_t{}; }
};

class mMarkManager_t {
public:
    static constexpr int poolSizeDefault = 40;

    mMarkManager_t() { sentinel.next = sentinel.previous = &sentinel; }
    virtual ~mMarkManager_t();
    mMarkManager_t(const mMarkManager_t&) = delete;
    mMarkManager_t& operator=(const mMarkManager_t&) = delete;

    void allocate(int n);
    // kind 0 bullet hole, 20 impact flash, anything else blood. A manager without a pool ignores it.
    void addMark(const Vec3f& normal, const Vec3f& position, int kind, float size);
    // Ages the marks and releases the dead ones.
    void update(float dt);
    void draw();
    void clear();

    int activeCount() const;
    // Active marks, newest first: f(const mMark_t&).
    template <class F> void forEachActive(F f) const
    {
        for (mMark_t* m = sentinel.next; m != &sentinel; m = m->next)
            f(*m);
    }

    unsigned int textures[3] = {};
    // On, fragments of no alpha are dropped by the alpha test: under the marks' blending they change nothing.
    bool trimClear = true;
    int poolSize = 0;

private:
    mMark_t* takeMark();
    void releaseMark(mMark_t* m);
    mMark_t* pool = nullptr;
    mMark_t* freeList = nullptr;
    mMark_t sentinel; // active list: circular, newest first
    MarkBatch batch;
};
