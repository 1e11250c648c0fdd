// Drawing of a mass-spring body: a marker box at each particle and the shell and wheels oriented by its
// particles, or the shell and wheels at a given pose.
#include "world/phys_env.h"

#include "world/world_map.h"

#include <GL/gl.h>

namespace {

// Midpoint of a and b.
Vec3f mid(const Vec3f& a, const Vec3f& b) { return (a + b) * 0.5f; }

// Returns a normalized copy, since v is taken by value and the caller's vector is left as it was.
Vec3f unit(Vec3f v)
{
    v.normalize();
    return v;
}

// Writes each vector as one row of out; the rows then go to the placement matrix as its three
// basis columns.
void columns(const Vec3f& c0, const Vec3f& c1, const Vec3f& c2, float out[3][3])
{
    const Vec3f* c[3] = {&c0, &c1, &c2};
    for (int i = 0; i < 3; ++i) {
        out[i][0] = c[i]->x;
        out[i][1] = c[i]->y;
        out[i][2] = c[i]->z;
    }
}

} // namespace

void CPhysEnv::draw()
{
    // The code below reads particles 0 to 7 directly, so nothing is drawn until the list holds
    // kMaxParticles entries.
    if (particles.size() < static_cast<std::size_t>(kMaxParticles))
        return;
    glEnable(GL_CULL_FACE);
    Vec3f p[8];
    for (int i = 0; i < 8; ++i) {
        p[i] = particles[static_cast<std::size_t>(i)].position;
        WorldMap::drawDebugBox(p[i].x, p[i].y, p[i].z);
    }
    // fwd runs from the midpoint of particles 5 and 6 to that of 4 and 7, and side runs from the
    // 6–7 midpoint to the 4–5 midpoint; the centre is the mean of particles 4 to 7.
    const Vec3f fwd = mid(p[4], p[7]) - mid(p[5], p[6]);
    const Vec3f side = mid(p[4], p[5]) - mid(p[6], p[7]);
    centre = (p[4] + p[5] + p[6] + p[7]) * 0.25f;
    forward = side;
    up = mid(p[4], p[5]) - mid(p[0], p[1]);
    // Half of particle 0's speed along side; each wheel turns by plus or minus this amount on each
    // draw.
    const float s = particles[0].velocity.dot(unit(side)) / 2.0f;

    glEnable(GL_TEXTURE_2D);
    float b[3][3];
    columns(unit(fwd), unit(side), unitNormal(side, fwd), b);
    const float c[3] = {centre.x, centre.y, centre.z};
    body.draw(c, b[0], b[1], b[2]);
    struct Wheel {
        int at;
        Vec3f c0, c1;
        float spin;
    };
    // Each wheel sits on the particle named by at, with a basis taken from two edges of the 0–3
    // quad; wheels 0 and 1 spin by -s, the other two by +s.
    const Wheel w[4] = {{0, p[0] - p[1], p[0] - p[3], -s},
                        {1, p[0] - p[1], p[1] - p[2], -s},
                        {3, p[2] - p[3], p[3] - p[0], s},
                        {2, p[2] - p[3], p[2] - p[1], s}};
    for (int i = 0; i < 4; ++i) {
        columns(unit(w[i].c0), unit(w[i].c1), unitNormal(w[i].c1, w[i].c0), b);
        const Vec3f& at = p[w[i].at];
        const float pos[3] = {at.x, at.y, at.z};
        wheels[static_cast<std::size_t>(i)].draw(pos, b[0], b[1], b[2], w[i].spin, 0);
    }
}

void CPhysEnv::drawAt(const Vec3f& position, const Vec3f& forwardDir, const Vec3f& upDir)
{
    // The body basis is (cc, f, u), so drawAt assumes forwardDir and upDir are not parallel.
    const Vec3f f = unit(forwardDir), u = unit(upDir);
    const Vec3f cc = unitNormal(u, f);
    float b[3][3];
    columns(cc, f, u, b);
    const float pos[3] = {position.x, position.y, position.z};
    body.draw(pos, b[0], b[1], b[2]);
    // Wheel corners lie ±40 along forward and ±30 across, 30 below the position; each wheel spins
    // 1 and steers 0.01 per call.
    const Vec3f at[4] = {position + f * 40 + cc * 30 - u * 30, position - f * 40 + cc * 30 - u * 30,
                         position + f * 40 - cc * 30 - u * 30, position - f * 40 - cc * 30 - u * 30};
    for (int i = 0; i < 4; ++i) {
        const float wp[3] = {at[i].x, at[i].y, at[i].z};
        wheels[static_cast<std::size_t>(i)].draw(wp, b[0], b[1], b[2], 1.0f, 0.01f);
    }
}
