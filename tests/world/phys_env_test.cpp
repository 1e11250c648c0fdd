// Mass-spring body: free fall, spring energy, blast push, velocity blend, and contacts with floors and walls.
#include "support/scratch_dir.h"
#include "support/world/floor_spots.h"
#include "support/world/world_chains.h"
#include "tools/mkdata/maps/map_fixtures.h"
#include "world/face_grid.h"
#include "world/phys_env.h"
#include "world/world_arrays.h"
#include "world/world_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <map>

namespace {

float springEnergy(const CPhysEnv& b)
{
    float e = 0;
    for (const PhysParticle& p : b.particles)
        e += 0.5f * p.velocity.dot(p.velocity) / p.inverseMass;
    for (const PhysSpring& s : b.springs) {
        const float dl = (b.particles[s.a].position - b.particles[s.b].position).length() - s.restLength;
        e += 0.002f * dl * dl; // the force is 0.004 per unit of stretch
    }
    return e;
}

// An axis-aligned face of a room, turned so its front faces `inward`.
void wall(WorldMap& map, Vec3f a, Vec3f b, Vec3f c, Vec3f d, const Vec3f& inward)
{
    std::vector<Vec3f> v{a, b, c, d};
    if ((v[2] - v[0]).cross(v[1] - v[0]).dot(inward) < 0)
        std::swap(v[1], v[3]);
    testworld::addFace(map, "mur", v);
}

// A closed room from (0,0,0) to (s,s,h).
void room(WorldMap& map, float s, float h)
{
    wall(map, {0, 0, 0}, {0, s, 0}, {s, s, 0}, {s, 0, 0}, {0, 0, 1});
    wall(map, {0, 0, h}, {0, s, h}, {s, s, h}, {s, 0, h}, {0, 0, -1});
    wall(map, {0, 0, 0}, {0, s, 0}, {0, s, h}, {0, 0, h}, {1, 0, 0});
    wall(map, {s, 0, 0}, {s, s, 0}, {s, s, h}, {s, 0, h}, {-1, 0, 0});
    wall(map, {0, 0, 0}, {s, 0, 0}, {s, 0, h}, {0, 0, h}, {0, 1, 0});
    wall(map, {0, s, 0}, {s, s, 0}, {s, s, h}, {0, s, h}, {0, -1, 0});
}

bool finite(const Vec3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

} // namespace

TEST(PhysEnv, BoxShapeAndPlacement)
{
    CPhysEnv b;
    b.makeBox({10, 20, 30});
    ASSERT_EQ(b.particleCount, 8);
    ASSERT_EQ(b.springCount, 24);
    EXPECT_EQ(b.particles[0].position, Vec3f(70, 20, 30));
    EXPECT_EQ(b.particles[7].position, Vec3f(70, 80, 80));
    EXPECT_FLOAT_EQ(b.springs[12].restLength, std::sqrt(2.0f) * 60); // 0-2, a floor diagonal
    EXPECT_EQ(b.gravityOn, 1);

    b.forward = {3, 0, 0}; // only the directions count
    b.up = {0, 0, 2};
    b.placeBody({100, 0, 0}, {1, 2, 3});
    // side = up x forward = +y: 90 along x, 60 along y, 40 high around the point.
    EXPECT_EQ(b.particles[0].position, Vec3f(145, 30, -20));
    EXPECT_EQ(b.particles[2].position, Vec3f(55, -30, -20));
    EXPECT_EQ(b.particles[6].position, Vec3f(55, -30, 20));
    EXPECT_EQ(b.centre, Vec3f(100, 0, 20));
    for (const PhysParticle& p : b.particles)
        EXPECT_EQ(p.velocity, Vec3f(1, 2, 3));
    EXPECT_FLOAT_EQ(b.springs[0].restLength, 60); // remeasured: 0-1 is now the width
    EXPECT_EQ(b.nextParticles[5].position, b.particles[5].position);
}

TEST(PhysEnv, FreeFallIsExactUnderRK4)
{
    // Without a world nothing collides; springs stay at rest while every particle falls alike.
    CPhysEnv b;
    b.makeBox({0, 0, 1000});
    const float z0[2] = {1000, 1050};
    float t = 0;
    for (float dt : {0.5f, 0.25f, 1.0f, 2.0f, 0.125f}) {
        for (int i = 0; i < 8; ++i) {
            b.simulate(dt, true);
            t += dt;
        }
        for (int i = 0; i < 8; ++i) {
            EXPECT_NEAR(b.particles[i].position.z, z0[i / 4] - t * t / 2, 1e-3f) << "t " << t;
            EXPECT_NEAR(b.particles[i].velocity.z, -t, 1e-5f);
            EXPECT_EQ(b.particles[i].previousPosition.z == b.particles[i].position.z, false);
        }
    }
}

TEST(PhysEnv, SpringsAloneNearlyConserveEnergy)
{
    CPhysEnv b;
    b.makeBox({0, 0, 0});
    b.gravityOn = 0;
    b.particles[0].velocity = {3, -2, 1};
    b.particles[6].velocity = {-1, 0, 2.5f};
    const float e0 = springEnergy(b);
    float worst = 0;
    for (int i = 0; i < 2000; ++i) {
        b.simulate(1.0f, true);
        worst = std::max(worst, std::fabs(springEnergy(b) - e0));
    }
    EXPECT_LT(worst / e0, 0.01f);
    // Some energy went into the springs: the box really vibrated.
    float stretch = 0;
    for (const PhysSpring& s : b.springs)
        stretch += std::fabs((b.particles[s.a].position - b.particles[s.b].position).length() - s.restLength);
    EXPECT_GT(stretch, 1.0f);
}

TEST(PhysEnv, PushAwayAndBlendedVelocity)
{
    CPhysEnv b;
    b.makeBox({0, 0, 0});
    const Vec3f p0 = b.particles[0].position;
    b.particles[7].velocity = {1, 1, 1};
    b.pushAway(p0 + Vec3f(10, 0, 30)); // 10 units from particle 0 after the -30 offset
    EXPECT_NEAR(b.particles[0].velocity.x, -500, 1e-3);
    EXPECT_NEAR(b.particles[0].velocity.y, 0, 1e-6);
    EXPECT_NEAR(b.particles[0].velocity.z, 10, 1e-6);
    EXPECT_EQ(b.particles[7].velocity, Vec3f(1, 1, 1));

    // A blast exactly on a particle: no direction, only the lift, never NaN.
    CPhysEnv c;
    c.makeBox({0, 0, 0});
    c.pushAway(c.particles[3].position + Vec3f(0, 0, 30));
    for (const PhysParticle& p : c.particles)
        EXPECT_TRUE(finite(p.velocity));
    EXPECT_EQ(c.particles[3].velocity, Vec3f(0, 0, 10));

    for (PhysParticle& p : c.particles)
        p.velocity = {128, -256, 64};
    const Vec3f v = c.blendedVelocity();
    EXPECT_FLOAT_EQ(v.x, 127);
    EXPECT_FLOAT_EQ(v.y, -254);
    EXPECT_FLOAT_EQ(v.z, 63.5f);
    c.particles[7].velocity = {1e6f, 0, 0}; // left out
    c.particles[6].velocity = {0, 0, 0};    // weighs half
    EXPECT_FLOAT_EQ(c.blendedVelocity().x, 63); // (128 x 63/64 + 0) / 2
}

TEST(PhysEnv, SlidingOnAFloorKeepsSidewaysVelocityAndRests)
{
    WorldMap map;
    room(map, 4000, 1000);
    CPhysEnv b;
    b.world = &map;
    b.makeBox({100, 1000, 20});
    for (PhysParticle& p : b.particles)
        p.velocity = {3, 0, 0};
    float maxPasses = 0;
    for (int i = 0; i < 600; ++i) {
        b.simulate(0.16f, true);
        float vx = 0;
        for (const PhysParticle& p : b.particles) {
            vx += p.velocity.x / 8;
            ASSERT_GT(p.position.z, -0.5f) << "step " << i;
        }
        ASSERT_NEAR(vx, 3, 1e-3) << "step " << i;
        if (i > 100)
            maxPasses = std::max(maxPasses, float(b.lastResolutionPasses));
    }
    for (const PhysParticle& p : b.particles)
        EXPECT_NEAR(p.velocity.z, 0, 0.2f);
    // Sliding in contact: the loop stops once a pass changes nothing, far below its 100 passes.
    EXPECT_LE(maxPasses, 3);
    EXPECT_GT(b.particles[0].position.x, 100 + 60 + 3 * 0.16f * 500);
}

// Thrown at walls at various speeds and step lengths, the body never leaves the room; with the room's face
// grid, the sweeps see the same faces through the cells along them and the body moves the same way.
TEST(PhysEnv, ThrownBodiesStayInsideTheRoom)
{
    struct Case {
        Vec3f velocity;
        float dt;
    } cases[] = {{{40, 0, 0}, 0.16f},    {{0, -60, 5}, 0.16f},  {{30, 30, -20}, 0.5f},
                 {{-20, 5, -50}, 2.0f},  {{0, 0, -80}, 3.0f},   {{200, 0, 0}, 1.0f},
                 {{-150, 120, 0}, 0.5f}}; // the last two sweep across several cells to reach a wall
    for (const Case& c : cases) {
        WorldMap map, gridded;
        room(map, 600, 400);
        room(gridded, 600, 400);
        gridded.faceGrid = std::make_unique<FaceGrid>(gridded.surfaces, 100.0f);
        CPhysEnv b, g;
        b.world = &map;
        g.world = &gridded;
        b.makeBox({0, 0, 0});
        g.makeBox({0, 0, 0});
        b.placeBody({300, 300, 150}, c.velocity);
        g.placeBody({300, 300, 150}, c.velocity);
        for (int i = 0; i < 400; ++i) {
            b.simulate(c.dt, true);
            g.simulate(c.dt, true);
            for (int k = 0; k < 8; ++k)
                ASSERT_LT((b.particles[k].position - g.particles[k].position).length(), 1e-3f) << "dt " << c.dt << " step " << i;
            for (const PhysParticle& p : b.particles) {
                ASSERT_TRUE(finite(p.position));
                ASSERT_TRUE(p.position.x > -1 && p.position.x < 601 && p.position.y > -1 && p.position.y < 601 &&
                            p.position.z > -1 && p.position.z < 401)
                    << "dt " << c.dt << " step " << i << " at " << p.position.x << " " << p.position.y << " " << p.position.z;
            }
        }
    }
}

// Dropped from above the grid's box (which ends at the floor), bodies sweep in from outside it over more
// than a cell per step, and land on the floor the same way with and without the grid.
TEST(PhysEnv, BodiesFallingFromOutsideTheGridLandLikeWithoutIt)
{
    for (float height : {150.0f, 900.0f}) {
        WorldMap map, gridded;
        for (WorldMap* m : {&map, &gridded})
            wall(*m, {0, 0, 0}, {0, 1000, 0}, {1000, 1000, 0}, {1000, 0, 0}, {0, 0, 1});
        gridded.faceGrid = std::make_unique<FaceGrid>(gridded.surfaces, 100.0f);
        ASSERT_EQ(gridded.faceGrid->dims[2], 1);
        CPhysEnv b, g;
        b.world = &map;
        g.world = &gridded;
        for (CPhysEnv* body : {&b, &g}) {
            body->makeBox({0, 0, 0});
            body->placeBody({500, 500, height}, {3, -2, -10});
        }
        for (int i = 0; i < 300; ++i) {
            b.simulate(0.5f, true);
            g.simulate(0.5f, true);
            for (int k = 0; k < 8; ++k) {
                ASSERT_LT((b.particles[k].position - g.particles[k].position).length(), 1e-3f) << "step " << i;
                ASSERT_GT(g.particles[k].position.z, -0.5f) << "height " << height << " step " << i;
            }
        }
        for (const PhysParticle& p : g.particles)
            EXPECT_LT(p.position.z, 30.0f); // landed, not hovering
    }
}

// On the generated block world, bodies set down right beside the foot of a pillar (their corner spheres
// within half a unit of its wall) and across the seams of the 64-unit floor quads come to rest on the floor:
// no particle passes under it or into the pillar.
TEST(PhysEnv, BodiesRestBesidePillarsAndAcrossFloorSeams)
{
    const testsupport::ScratchDir scratch("vt_phys_env_test");
    const auto dir = scratch.path() / "data" / "map";
    std::filesystem::create_directories(dir);
    const auto facts = mapgen::writeBlockWorld(dir, "blocs", 3000, 11);
    WorldMap w;
    w.addWad(facts.wadPath.string());
    w.load(facts.bspPath.string());
    testworld::linkWorldFaces(w);
    ASSERT_TRUE(w.faceGrid);

    // For each pillar side standing on the floor, a spot whose footprint (grown by the radius) ends 0.5 in
    // front of its middle. The body lies along +y, so it is 50 + 0.5 from a y wall and 35 + 0.5 from an x wall.
    struct Spot {
        float x, y;
        Vec3f wallNormal;
        float wallAt;
    };
    std::vector<Spot> spots;
    int kinds[4] = {};
    for (const auto& s : w.surfaces) {
        if (!s || s->vertexCount != 4 || std::fabs(s->frontNormal.z) > 0.01f)
            continue;
        Vec3f lo = g_worldVertices.vertex(static_cast<std::size_t>(s->firstVertex)), hi = lo;
        for (int i = 1; i < 4; ++i) {
            const Vec3f v = g_worldVertices.vertex(static_cast<std::size_t>(s->firstVertex + i));
            lo.set(std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z));
            hi.set(std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z));
        }
        if (lo.z != 0)
            continue;
        const Vec3f n = s->frontNormal;
        const int kind = std::fabs(n.x) > 0.5f ? (n.x > 0 ? 0 : 1) : (n.y > 0 ? 2 : 3);
        if (kinds[kind] >= 6)
            continue;
        Spot spot{(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, n, kind < 2 ? lo.x : lo.y};
        if (kind < 2)
            spot.x += n.x * 35.5f;
        else
            spot.y += n.y * 50.5f;
        if (!testworld::bodyFitsOnFloor(w, spot.x, spot.y))
            continue;
        ++kinds[kind];
        spots.push_back(spot);
    }
    for (int k : kinds)
        ASSERT_GE(k, 2);

    for (const Spot& spot : spots) {
        CPhysEnv b;
        b.world = &w;
        b.makeBox({spot.x, spot.y, 0});
        b.placeBody({spot.x, spot.y, 26}, {0, 0, 0});
        for (int i = 0; i < 300; ++i) {
            b.simulate(0.16f, true);
            for (const PhysParticle& p : b.particles) {
                const float front = spot.wallNormal.x != 0 ? spot.wallNormal.x * (p.position.x - spot.wallAt)
                                                           : spot.wallNormal.y * (p.position.y - spot.wallAt);
                ASSERT_TRUE(p.position.z > -0.5f && front > 0)
                    << "spot " << spot.x << " " << spot.y << " step " << i << " at " << p.position.x << " " << p.position.y
                    << " " << p.position.z;
            }
        }
    }
}

// The generated meshes have the table sizes the drawing code expects, every entry in use and in range.
TEST(VehicleMesh, TablesAreCompleteAndConsistent)
{
    struct Case {
        const MeshTables& t;
        int vertices, normals, triangles;
    } cases[] = {{vehicleTables(), 901, 693, 964}, {wheelTables(), 210, 178, 192}};
    for (const Case& c : cases) {
        ASSERT_EQ(c.t.vertexCount, c.vertices);
        ASSERT_EQ(c.t.normalCount, c.normals);
        ASSERT_EQ(c.t.indexCount, 3 * c.triangles);
        std::vector<int> vUsed(c.vertices), nUsed(c.normals);
        for (int i = 0; i < c.t.indexCount; ++i) {
            ASSERT_GE(c.t.vertexIndices[i], 0);
            ASSERT_LT(c.t.vertexIndices[i], c.vertices);
            ASSERT_GE(c.t.normalIndices[i], 0);
            ASSERT_LT(c.t.normalIndices[i], c.normals);
            ++vUsed[c.t.vertexIndices[i]];
            ++nUsed[c.t.normalIndices[i]];
        }
        EXPECT_EQ(std::count(vUsed.begin(), vUsed.end(), 0), 0);
        EXPECT_EQ(std::count(nUsed.begin(), nUsed.end(), 0), 0);
        for (int i = 0; i < c.normals; ++i) {
            const double* n = c.t.normals + 3 * i;
            EXPECT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1.0, 1e-9);
        }
        // No degenerate triangle, and the shell is closed: every edge is shared by exactly two triangles
        // (counted on positions, since split vertices repeat a position).
        std::map<std::array<double, 6>, int> edges;
        for (int tri = 0; tri < c.triangles; ++tri) {
            Vec3d p[3];
            for (int k = 0; k < 3; ++k) {
                const double* v = c.t.vertices + 3 * c.t.vertexIndices[3 * tri + k];
                p[k] = Vec3d(v[0], v[1], v[2]);
            }
            EXPECT_GT((p[1] - p[0]).cross(p[2] - p[0]).length(), 1e-9) << "triangle " << tri;
            for (int k = 0; k < 3; ++k) {
                std::array<double, 3> a{p[k].x, p[k].y, p[k].z}, b{p[(k + 1) % 3].x, p[(k + 1) % 3].y, p[(k + 1) % 3].z};
                if (b < a)
                    std::swap(a, b);
                ++edges[{a[0], a[1], a[2], b[0], b[1], b[2]}];
            }
        }
        for (const auto& [e, n] : edges)
            EXPECT_EQ(n, 2);
    }
}
