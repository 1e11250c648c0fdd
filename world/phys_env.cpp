// Mass-spring body: construction, forces, the RK4 step, contacts against the world and the push of blasts.
#include "world/phys_env.h"

#include "world/collision.h"
#include "world/face_grid.h"
#include "world/traces.h"
#include "world/world_arrays.h"
#include "world/world_map.h"

#include <algorithm>
#include <cmath>
#include <cstring>

CPhysEnv::CPhysEnv()
{
    for (auto& b : stepBuffers)
        b.reserve(kMaxParticles);
}

CPhysEnv::~CPhysEnv() = default;

void CPhysEnv::addParticle(const Vec3f& position)
{
    // The step buffers hold eight particles; a body never has more.
    if (particleCount >= kMaxParticles)
        return;
    PhysParticle p;
    p.position = position;
    p.previousPosition = position;
    particles.push_back(p);
    particleCount = static_cast<int>(particles.size());
}

void CPhysEnv::addSpring(int a, int b)
{
    PhysSpring s;
    s.a = a;
    s.b = b;
    s.restLength = (particles[a].position - particles[b].position).length();
    springs.push_back(s);
    springCount = static_cast<int>(springs.size());
}

void CPhysEnv::remeasureSprings()
{
    for (PhysSpring& s : springs)
        s.restLength = (particles[s.a].position - particles[s.b].position).length();
}

void CPhysEnv::makeBox(const Vec3f& p)
{
    gravityOn = 1;
    particles.clear();
    springs.clear();
    particleCount = springCount = contactCount = 0;
    particles.reserve(kMaxParticles);
    nextParticles.reserve(kMaxParticles);
    static const float corners[8][3] = {{60, 0, 0}, {0, 0, 0},  {0, 60, 0},  {60, 60, 0},
                                        {60, 0, 50}, {0, 0, 50}, {0, 60, 50}, {60, 60, 50}};
    for (const auto& c : corners)
        addParticle(p + Vec3f(c[0], c[1], c[2]));
    static const int pairs[24][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6}, {6, 7}, {7, 4},
                                     {5, 1}, {6, 2}, {7, 3}, {4, 0}, {0, 2}, {1, 3}, {1, 6}, {5, 2},
                                     {5, 7}, {4, 6}, {4, 3}, {0, 7}, {4, 1}, {5, 0}, {3, 6}, {7, 2}};
    for (const auto& s : pairs)
        addSpring(s[0], s[1]);
    nextParticles = particles;
}

Vec3f CPhysEnv::unitNormal(const Vec3f& a, const Vec3f& b)
{
    Vec3f n = a.cross(b);
    n.normalize();
    return n;
}

void CPhysEnv::placeBody(const Vec3f& p, const Vec3f& v)
{
    if (particleCount < kMaxParticles)
        return;
    Vec3f f = forward, u = up;
    f.normalize();
    u.normalize();
    Vec3f s = unitNormal(up, forward);
    f *= 45;
    s *= 60;
    u *= 20;
    const Vec3f base[4] = {p + f + s * 0.5f, p + f - s * 0.5f, p - f - s * 0.5f, p - f + s * 0.5f};
    for (int i = 0; i < 4; ++i) {
        particles[i].position = base[i] - u;
        particles[i + 4].position = base[i] + u;
    }
    for (PhysParticle& q : particles)
        q.velocity = v;
    remeasureSprings();
    centre = (particles[4].position + particles[5].position + particles[6].position + particles[7].position) * 0.25f;
    nextParticles = particles;
}

void CPhysEnv::computeForces(std::vector<PhysParticle>& state) const
{
    for (PhysParticle& p : state) {
        p.force = Vec3f();
        if (gravityOn && p.inverseMass != 0.0f)
            p.force += gravity.dividedBy(p.inverseMass);
    }
    for (const PhysSpring& s : springs) {
        PhysParticle& a = state[static_cast<std::size_t>(s.a)];
        PhysParticle& b = state[static_cast<std::size_t>(s.b)];
        Vec3f d = a.position - b.position;
        const float stretch = (d.length() - s.restLength) * 0.01f;
        d.normalize();
        const Vec3f f = d * -(stretch * 0.4f);
        a.force += f;
        b.force -= f;
    }
}

void CPhysEnv::stepRK4(float h)
{
    const std::size_t n = particles.size();
    auto& y2 = stepBuffers[0];
    auto& y3 = stepBuffers[1];
    auto& y4 = stepBuffers[2];
    // Each intermediate state is y advanced along the previous state's derivative.
    auto advance = [&](std::vector<PhysParticle>& out, const std::vector<PhysParticle>& k, float step) {
        out = particles;
        for (std::size_t i = 0; i < n; ++i) {
            out[i].position += k[i].velocity * step;
            out[i].velocity += k[i].force * (k[i].inverseMass * step);
        }
        computeForces(out);
    };
    advance(y2, particles, h * 0.5f);
    advance(y3, y2, h * 0.5f);
    advance(y4, y3, h);
    nextParticles.resize(n);
    const float w = h / 6.0f;
    for (std::size_t i = 0; i < n; ++i) {
        const PhysParticle& k1 = particles[i];
        PhysParticle& out = nextParticles[i];
        const Vec3f dv = k1.velocity + (y2[i].velocity + y3[i].velocity) * 2.0f + y4[i].velocity;
        const Vec3f da = k1.force * k1.inverseMass + (y2[i].force * y2[i].inverseMass + y3[i].force * y3[i].inverseMass) * 2.0f +
                         y4[i].force * y4[i].inverseMass;
        out.position = k1.position + dv * w;
        out.velocity = k1.velocity + da * w;
        out.inverseMass = k1.inverseMass;
        out.force = k1.force;
        out.previousPosition = k1.previousPosition;
    }
}

namespace {

bool finite(const Vec3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }


// Whether the face's vertex box, grown by the sphere radius plus a slack, meets the box [lo, hi] of the
// sweep. The slack covers rounding and the points the face test still counts as inside a face (its angle
// sum tolerance lets points a few thousandths of the face's size beyond an edge pass).
bool faceBoxMeets(const WorldSurface& f, const Vec3f& lo, const Vec3f& hi, float radius)
{
    if (f.vertexCount < 3)
        return true; // the face test decides
    Vec3f a = g_worldVertices.vertex(static_cast<std::size_t>(f.firstVertex)), b = a;
    for (int i = 1; i < f.vertexCount; ++i) {
        const Vec3f v = g_worldVertices.vertex(static_cast<std::size_t>(f.firstVertex + i));
        a.set(std::min(a.x, v.x), std::min(a.y, v.y), std::min(a.z, v.z));
        b.set(std::max(b.x, v.x), std::max(b.y, v.y), std::max(b.z, v.z));
    }
    const float grow = radius + 1.0f + 0.01f * std::max({b.x - a.x, b.y - a.y, b.z - a.z});
    return a.x - grow <= hi.x && b.x + grow >= lo.x && a.y - grow <= hi.y && b.y + grow >= lo.y && a.z - grow <= hi.z &&
           b.z + grow >= lo.z;
}

// Calls visit on each distinct grid cell holding faces along the sweep from start over d. Every collidable
// face lies in the grid's box, and a cell lists every face within one cell of it. So the faces within the
// radius of a point are all in the cell holding the point, or in the nearest cell for a point less than a
// cell outside the box; farther out there are none. The sweep is cut to the box grown by a cell, then the
// cells of points spaced at most (cell - radius) apart along it hold every face the sphere can touch, and
// their number is bounded by the grid's size, however long the sweep.
template <class Visit>
void forCellsAlong(const FaceGrid& grid, const Vec3f& start, const Vec3f& d, float radius, Visit visit)
{
    const double cs = grid.cellSize;
    double t0 = 0, t1 = 1;
    for (int a = 0; a < 3; ++a) {
        const double lo = axis(grid.origin, a) - cs, hi = axis(grid.origin, a) + (grid.dims[a] + 1) * cs;
        const double s0 = axis(start, a), ds = axis(d, a);
        if (ds == 0) {
            if (s0 < lo || s0 > hi)
                return;
            continue;
        }
        double ta = (lo - s0) / ds, tb = (hi - s0) / ds;
        if (ta > tb)
            std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
    }
    if (!(t0 <= t1))
        return;
    const double spacing = cs - radius;
    const int points = static_cast<int>(std::ceil((t1 - t0) * d.length() / spacing)) + 1;
    const FaceGrid::Cell* previous = nullptr;
    for (int n = 0; n < points; ++n) {
        const double t = points == 1 ? t0 : t0 + (t1 - t0) * n / (points - 1);
        int index[3];
        for (int a = 0; a < 3; ++a) {
            const double at = axis(start, a) + t * axis(d, a);
            const double i = std::floor((at - axis(grid.origin, a)) / cs);
            index[a] = static_cast<int>(std::clamp(i, 0.0, double(grid.dims[a] - 1)));
        }
        const FaceGrid::Cell* cell = grid.cell(index[0], index[1], index[2]);
        if (!cell || cell == previous)
            continue;
        previous = cell;
        visit(*cell);
    }
}

} // namespace

void CPhysEnv::sweep(const Vec3f& start, const float delta[3], TraceHit& hit) const
{
    const Vec3f d(delta[0], delta[1], delta[2]);
    FaceGrid* grid = world->faceGrid.get();
    if (!grid || !grid->hasBounds || !finite(start) || !finite(d)) {
        world->sweepSphere(start, delta, hit, kSphereRadius);
        return;
    }
    hit.hit = 0;
    const float length = d.length();
    if (length < 0.01f)
        return;
    const Vec3f end = start + d;
    const Vec3f lo(std::min(start.x, end.x), std::min(start.y, end.y), std::min(start.z, end.z));
    const Vec3f hi(std::max(start.x, end.x), std::max(start.y, end.y), std::max(start.z, end.z));
    TraceRay ray;
    ray.start = start;
    ray.delta = d;
    ray.length = length;
    ray.direction = d;
    ray.direction.normalize();
    auto testFaces = [&](const auto& faces) {
        for (const WorldSurface* f : faces)
            if (faceBoxMeets(*f, lo, hi, kSphereRadius))
                sphereVersusFace(*f, ray, kSphereRadius);
    };
    if (nearFacesValid_)
        testFaces(nearFaces_);
    else
        forCellsAlong(*grid, start, d, kSphereRadius, testFaces);
    hit.hit = ray.hit;
    if (ray.hit)
        hit.normal = ray.hitNormal;
    hit.distance = ray.bestDistance;
}

void CPhysEnv::gatherNearFaces()
{
    nearFacesValid_ = false;
    nearFaces_.clear();
    const FaceGrid* grid = world ? world->faceGrid.get() : nullptr;
    if (!grid || !grid->hasBounds || particles.size() != nextParticles.size())
        return;
    // Every sweep of this step stays within its particle's first reach of where the step started: a
    // resolution pass only removes velocity and motion along a contact normal, so neither grows.
    Vec3f lo, hi;
    for (std::size_t i = 0; i < particles.size(); ++i) {
        const Vec3f& start = particles[i].position;
        const PhysParticle& next = nextParticles[i];
        const float reach = (next.position - start).length() + next.velocity.length() * lookAhead_;
        if (!finite(start) || !std::isfinite(reach))
            return;
        const Vec3f a = start - Vec3f(reach, reach, reach), b = start + Vec3f(reach, reach, reach);
        if (i == 0) {
            lo = a;
            hi = b;
        } else {
            lo.set(std::min(lo.x, a.x), std::min(lo.y, a.y), std::min(lo.z, a.z));
            hi.set(std::max(hi.x, b.x), std::max(hi.y, b.y), std::max(hi.z, b.z));
        }
    }
    // When that box, grown by the radius and a margin, lies within one cell grown by a cell (the region
    // whose faces the cell lists), that cell's faces near the box serve every sweep of the step.
    const double cs = grid->cellSize;
    const double margin = kSphereRadius + 20.0;
    int index[3];
    for (int a = 0; a < 3; ++a) {
        const double o = axis(grid->origin, a), l = axis(lo, a) - margin, h = axis(hi, a) + margin;
        const double i = std::clamp(std::floor(((l + h) / 2 - o) / cs), 0.0, double(grid->dims[a] - 1));
        if (l < o + (i - 1) * cs || h > o + (i + 2) * cs)
            return;
        index[a] = static_cast<int>(i);
    }
    nearFacesValid_ = true;
    if (const FaceGrid::Cell* cell = grid->cell(index[0], index[1], index[2]))
        for (const WorldSurface* f : *cell)
            if (faceBoxMeets(*f, lo, hi, kSphereRadius))
                nearFaces_.push_back(f);
}

bool CPhysEnv::findContacts()
{
    contactCount = 0;
    if (!world)
        return false;
    world->sphereRadius = 15;
    world->hitWall = 0;
    world->hitNormal = Vec3f();
    for (int i = 0; i < static_cast<int>(nextParticles.size()); ++i) {
        PhysParticle& p = nextParticles[static_cast<std::size_t>(i)];
        // Swept from where the step started, over the step's own motion and then one look-ahead: a sweep from
        // the end of the step alone misses a face the step already reached (gravity acts before the check).
        const Vec3f& start = particles[static_cast<std::size_t>(i)].position;
        const Vec3f motion = (p.position - start) + p.velocity * lookAhead_;
        const float delta[3] = {motion.x, motion.y, motion.z};
        world->probeHook(p, motion);
        TraceHit hit;
        sweep(start, delta, hit);
        if (!hit.hit) {
            p.inContact = 0;
            continue;
        }
        if (p.velocity.dot(hit.normal) < 0.5f && contactCount < kMaxContacts) {
            contacts[static_cast<std::size_t>(contactCount++)] = PhysContact{i, hit.normal, 2};
            p.inContact = 1;
            p.contactNormal = hit.normal;
        }
    }
    return contactCount > 0;
}

bool CPhysEnv::resolveContacts()
{
    bool changed = false;
    for (int c = 0; c < contactCount; ++c) {
        const PhysContact& k = contacts[static_cast<std::size_t>(c)];
        Vec3f& v = nextParticles[static_cast<std::size_t>(k.particle)].velocity;
        const Vec3f after = v - k.normal * k.normal.dot(v);
        if (std::memcmp(&after, &v, sizeof v) != 0)
            changed = true;
        v = after;
        // The step has already carried the particle a little into the face (gravity acts before the check);
        // left there, a resting body would sink by h^2/2 every step and finally pass through. Take back the
        // part of this step's motion that went into the face.
        PhysParticle& next = nextParticles[static_cast<std::size_t>(k.particle)];
        const float into = k.normal.dot(next.position - particles[static_cast<std::size_t>(k.particle)].position);
        if (into < 0) {
            next.position -= k.normal * into;
            changed = true;
        }
    }
    return changed;
}

void CPhysEnv::savePreviousPositions()
{
    for (PhysParticle& p : particles)
        p.previousPosition = p.position;
}

void CPhysEnv::copyContactFlags(const std::vector<PhysParticle>& from, std::vector<PhysParticle>& to)
{
    const std::size_t n = std::min(from.size(), to.size());
    for (std::size_t i = 0; i < n; ++i) {
        to[i].inContact = from[i].inContact;
        to[i].contactNormal = from[i].contactNormal;
    }
}

void CPhysEnv::simulate(float dt, bool applyForces)
{
    if (particles.empty() || !std::isfinite(dt))
        return;
    // A step longer than one time unit moves a particle beyond a one-unit sweep: look as far as the step.
    lookAhead_ = std::max(1.0f, dt);
    savePreviousPositions();
    if (applyForces) {
        computeForces(particles);
        stepRK4(dt);
    } else {
        nextParticles = particles;
        for (PhysParticle& p : nextParticles)
            p.position += p.velocity * dt;
    }
    gatherNearFaces();
    bool found = findContacts();
    copyContactFlags(nextParticles, particles);
    lastResolutionPasses = 0;
    if (found) {
        // When a pass changes no velocity, the next check sees exactly the same state and finds the same
        // contacts, so every later pass would repeat it: stop there.
        while (found && lastResolutionPasses < kMaxResolutions) {
            ++lastResolutionPasses;
            if (!resolveContacts())
                break;
            found = findContacts();
        }
        copyContactFlags(particles, nextParticles);
    }
    nearFacesValid_ = false;
    particles.swap(nextParticles);
}

void CPhysEnv::pushAway(const Vec3f& point)
{
    const Vec3f q = point + Vec3f(0, 0, -30);
    const int n = std::min(7, static_cast<int>(particles.size()));
    for (int i = 0; i < n; ++i) {
        PhysParticle& p = particles[static_cast<std::size_t>(i)];
        Vec3f d = q - p.position;
        const float r = d.length();
        // A blast exactly at (or next to) the particle has no direction: only the lift applies.
        if (r > 1e-3f) {
            d.normalize();
            p.velocity -= d * (50.0f / r * 100.0f);
        }
        p.velocity -= Vec3f(0, 0, -10);
    }
}

Vec3f CPhysEnv::blendedVelocity() const
{
    Vec3f v;
    const int n = std::min(7, static_cast<int>(particles.size()));
    for (int i = 0; i < n; ++i)
        v = (v + particles[static_cast<std::size_t>(i)].velocity) * 0.5f;
    return v;
}
