// Particle drawing: camera-facing additive quads, one texture bind per system.
#include "combat/particles.h"

#include <GL/gl.h>

void effectsCameraAxes(Vec3f& right, Vec3f& up)
{
    float m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    right = Vec3f(m[0], m[4], m[8]).negated();
    up = Vec3f(m[1], m[5], m[9]);
}

void effectsQuad(const Vec3f& c, const Vec3f& right, const Vec3f& up, float size, float alpha)
{
    glColor4f(1.f, 1.f, 1.f, alpha);
    const Vec3f a = (-right - up) * size, b = (right - up) * size, d = (right + up) * size, e = (-right + up) * size;
    glBegin(GL_TRIANGLE_FAN);
    glTexCoord2f(0.f, 0.f);
    glVertex3f(c.x + a.x, c.y + a.y, c.z + a.z);
    glTexCoord2f(1.f, 0.f);
    glVertex3f(c.x + b.x, c.y + b.y, c.z + b.z);
    glTexCoord2f(1.f, 1.f);
    glVertex3f(c.x + d.x, c.y + d.y, c.z + d.z);
    glTexCoord2f(0.f, 1.f);
    glVertex3f(c.x + e.x, c.y + e.y, c.z + e.z);
    glEnd();
}

void pSystem_t::draw(const Vec3f& rightIn, const Vec3f& upIn)
{
    Vec3f right = rightIn, up = upIn;
    if (kind == 2) {
        // The tracer's quads lie along its direction; a direction parallel to the view leaves zero axes.
        const Vec3f forward = safeNormalized(safeNormalized(right).cross(safeNormalized(up)).negated());
        right = safeNormalized(forward.cross(direction));
        up = safeNormalized(right.cross(forward));
    }
    glDepthMask(GL_FALSE);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glPolygonOffset(-1.f, -2.f);
    glBindTexture(GL_TEXTURE_2D, texture);
    forEachActive([&](const pParticle_t& p) { effectsQuad(p.position, right, up, p.size, p.alpha); });
    glDepthMask(GL_TRUE);
    glDisable(GL_POLYGON_OFFSET_FILL);
}

void pParticleManager_t::draw()
{
    Vec3f right, up;
    effectsCameraAxes(right, up);
    glEnable(GL_BLEND);
    glClearColor(0.f, 0.f, 0.f, 0.f);
    glEnable(GL_TEXTURE_2D);
    {
        std::lock_guard<std::mutex> g(lock);
        for (pSystem_t* s = head; s; s = s->next)
            s->draw(right, up);
    }
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
}
