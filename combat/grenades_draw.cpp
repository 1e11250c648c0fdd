// Projectile drawing: billboards for grenades, a black cone body for missiles, plates and beams for mines.
#include "combat/grenades.h"

#include "combat/particles.h"
#include "combat/quad_batch.h"

#include <GL/gl.h>

#include <cmath>

namespace {
void vertex(const Vec3f& v) { glVertex3f(v.x, v.y, v.z); }
} // namespace

void pGrenSystem_t::draw(const Vec3f& right, const Vec3f& up)
{
    // Billboards are additive and leave the depth buffer alone. The polygon offset pulls them
    // towards the camera.
    glDepthMask(GL_FALSE);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(-1.f, -2.f);
    glBindTexture(GL_TEXTURE_2D, texture);
    QuadBatch batch;
    forEachActive([&](pGrenNode_t& n) { batch.add(n.position, right, up, n.size, n.alpha); });
    batch.flush();
    glDepthMask(GL_TRUE);
    glDisable(GL_POLYGON_OFFSET_FILL);
}

void pGrenSystemMissile_t::drawBody(const pGrenNode_t& n)
{
    // The frame is built from the last step's direction. The ring lies in the plane of u and w,
    // which are both perpendicular to d.
    const Vec3f d = safeNormalized(n.position - n.previousPosition);
    const Vec3f u = d.cross({0.f, 0.f, 1.f});
    const Vec3f w = u.cross(d);
    const Vec3f tip = n.position + d * 30.f;
    glColor4f(0.f, 0.f, 0.f, 1.f);
    // This draws a five-sided black prism of radius 5 and length 20, with a nose that runs 10
    // further to the tip at 30.
    for (int i = 0; i < 5; ++i) {
        const float a0 = 6.28318530718f * float(i) / 5.f, a1 = 6.28318530718f * float(i + 1) / 5.f;
        const Vec3f p0 = n.position + (u * std::cos(a0) + w * std::sin(a0)) * 5.f;
        const Vec3f p1 = n.position + (u * std::cos(a1) + w * std::sin(a1)) * 5.f;
        const Vec3f q0 = p0 + d * 20.f, q1 = p1 + d * 20.f;
        glBegin(GL_TRIANGLES);
        vertex(q0);
        vertex(q1);
        vertex(tip);
        glEnd();
        glBegin(GL_QUADS);
        vertex(p0);
        vertex(p1);
        vertex(q1);
        vertex(q0);
        glEnd();
    }
}

void pGrenSystemMissile_t::draw(const Vec3f& right, const Vec3f& up)
{
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    forEachActive([&](pGrenNode_t& n) { drawBody(n); });
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    // The textured billboard is drawn over the body.
    pGrenSystem_t::draw(right, up);
}

void pGrenSystemLazer_t::draw(const Vec3f&, const Vec3f&)
{
    forEachActive([&](pGrenNode_t& n) {
        glEnable(GL_BLEND);
        glEnable(GL_TEXTURE_2D);
        glDepthMask(GL_FALSE);
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(-1.f, -2.f);
        glColor4f(1.f, 1.f, 1.f, 1.f);
        // The plate blends as ONE, SRC_ALPHA. After the fan, blending goes back to the additive
        // mode that the other systems use.
        glBlendFunc(GL_ONE, GL_SRC_ALPHA);
        glBindTexture(GL_TEXTURE_2D, texture);
        static const float tc[4][2] = {{0.f, 0.f}, {1.f, 0.f}, {1.f, 1.f}, {0.f, 1.f}};
        glBegin(GL_TRIANGLE_FAN);
        for (int i = 0; i < 4; ++i) {
            glTexCoord2f(tc[i][0], tc[i][1]);
            vertex(n.position + n.corners[i]);
        }
        glEnd();
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        glDepthMask(GL_TRUE);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_CULL_FACE);
        // The unsigned difference is below 95000 only while the mine is armed, so only armed mines
        // show the beam.
        if (n.deathTime - effectsNowMs() < armDelayLife) {
            glColor4f(0.f, 0.f, 1.f, 0.5f);
            for (int e = 0; e < 2; ++e) {
                // Each pair of opposite edge midpoints is scaled by 1/10. With ±8 corners, e=0
                // spans -0.8v..0.8v and e=1 spans 0.8u..-0.8u. This gives two crossed ribbons 1.6
                // wide that run along the beam vector.
                const Vec3f a = (n.corners[e] + n.corners[e + 1]) * (0.5f / 10.f);
                const Vec3f b = (n.corners[e + 2] + n.corners[(e + 3) % 4]) * (0.5f / 10.f);
                glBegin(GL_QUADS);
                vertex(n.position + a);
                vertex(n.position + b);
                vertex(n.position + n.velocity + b);
                vertex(n.position + n.velocity + a);
                glEnd();
            }
        }
        // Texturing, culling and depth testing are switched back on after each mine, along with
        // filled polygons.
        glEnable(GL_TEXTURE_2D);
        glEnable(GL_CULL_FACE);
        glEnable(GL_DEPTH_TEST);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    });
}

void pGrenadeManager_t::draw()
{
    Vec3f right, up;
    // The camera's right and up axes orient every billboard drawn this frame.
    effectsCameraAxes(right, up);
    glEnable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    for (pGrenSystem_t* s = head; s; s = s->next)
        s->draw(right, up);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
}
