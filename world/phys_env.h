// Mass-spring body: eight corner particles joined by springs, stepped with RK4 and kept out of the world by
// sphere sweeps; it carries the vehicle shell and four wheels that it draws from its particles.
#pragma once

#include "core/vec3.h"
#include "world/vehicle_mesh.h"

#include <array>
#include <vector>

class WorldMap;
struct WorldSurface;

struct PhysParticle {
    Vec3f position;
    Vec3f velocity;
    Vec3f force;
    float inverseMass = 1.0f;
    Vec3f contactNormal;
    int inContact = 0;
    Vec3f previousPosition;
};

struct PhysSpring {
    int a = 0, b = 0;
    float restLength = 0;
    float coefficients[2] = {0.002f, 0.5f};
};

struct PhysContact {
    int particle = 0;
    Vec3f normal;
    int kind = 2;
};

class CPhysEnv {
public:
    static constexpr int kMaxParticles = 8;
    static constexpr int kMaxContacts = 16;
    static constexpr int kMaxResolutions = 100;

    CPhysEnv();
    virtual ~CPhysEnv();
    CPhysEnv(const CPhysEnv&) = delete;
    CPhysEnv& operator=(const CPhysEnv&) = delete;

    // The 60 x 60 x 50 box of 8 particles and 24 springs with its corner 1 at p. Call once.
    void makeBox(const Vec3f& p);
    // Moves the box to a 90 x 60 x 40 shape around p along forward/up, every particle at velocity v.
    void placeBody(const Vec3f& p, const Vec3f& v);
    // Advances the body by dt; without forces the particles only coast.
    void simulate(float dt, bool applyForces);
    // GL: body and wheels oriented by the particles (needs a current context).
    void draw();
    // GL: body and wheels at a pose.
    void drawAt(const Vec3f& position, const Vec3f& forward, const Vec3f& up);
    // Throws particles 0..6 away from point + (0, 0, -30) at 5000 / distance, and lifts them by 10.
    void pushAway(const Vec3f& point);
    // Running average of the velocities of particles 0..6 (later ones weigh most).
    Vec3f blendedVelocity() const;

    // ---- steps of simulate (public for tests)
    void addParticle(const Vec3f& position);
    void addSpring(int a, int b);
    void remeasureSprings();
    void computeForces(std::vector<PhysParticle>& state) const;
    void stepRK4(float h);
    // Sweeps each particle of nextParticles along its motion; true when a contact was recorded.
    bool findContacts();
    // Removes the normal velocity of each contact's particle in nextParticles, and the part of the step that went
    // into the face; true when anything changed.
    bool resolveContacts();
    void savePreviousPositions();
    static void copyContactFlags(const std::vector<PhysParticle>& from, std::vector<PhysParticle>& to);
    // Normalized a x b (zero stays zero).
    static Vec3f unitNormal(const Vec3f& a, const Vec3f& b);

    Vec3f centre;
    Vec3f forward{0, 1, 0};
    Vec3f up{0, 0, 1};
    int gravityOn = 0;
    Vec3f gravity{0, 0, -1};
    vehicle body;
    std::array<roue, 4> wheels;
    WorldMap* world = nullptr;
    std::vector<PhysParticle> particles;
    int particleCount = 0;
    std::vector<PhysParticle> nextParticles;
    std::array<std::vector<PhysParticle>, 5> stepBuffers;
    std::vector<PhysSpring> springs;
    int springCount = 0;
    std::array<PhysContact, kMaxContacts> contacts{};
    int contactCount = 0;

    // Contact passes run by the last simulate call (the loop stops once a pass changes nothing).
    int lastResolutionPasses = 0;

    // Radius of the sphere swept for each particle.
    static constexpr float kSphereRadius = 5.0f;

private:
    // One particle's sweep: over the faces of the grid cells along it when the world has a grid (none once
    // it lies more than a cell outside the grid), else over the world's chains.
    void sweep(const Vec3f& start, const float delta[3], struct TraceHit& hit) const;
    // Collects, when the whole body's sweeps of this step fit one grid cell's reach, the faces they can touch.
    void gatherNearFaces();
    float lookAhead_ = 1.0f; // time the contact sweeps look ahead: one unit, or the step when it is longer
    // Faces near the body for the step under way (valid only inside simulate); otherwise each sweep walks
    // the grid itself.
    std::vector<const WorldSurface*> nearFaces_;
    bool nearFacesValid_ = false;
};
