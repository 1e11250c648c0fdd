// Decal drawing: blended quads from the oldest to the newest, with the crossed glow of impact flashes.
#include "combat/mark_manager.h"

#include <GL/gl.h>

namespace {
void fan(const Vec3f& a, const Vec3f& b, const Vec3f& c, const Vec3f& d)
{
    glBegin(GL_TRIANGLE_FAN);
    glTexCoord2f(0.f, 0.f);
    glVertex3f(a.x, a.y, a.z);
    glTexCoord2f(1.f, 0.f);
    glVertex3f(b.x, b.y, b.z);
    glTexCoord2f(1.f, 1.f);
    glVertex3f(c.x, c.y, c.z);
    glTexCoord2f(0.f, 1.f);
    glVertex3f(d.x, d.y, d.z);
    glEnd();
}
} // namespace

void mMarkManager_t::draw()
{
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(-5.f, -5.f);
    if (trimClear) {
        glEnable(GL_ALPHA_TEST);
        glAlphaFunc(GL_GREATER, 0.f);
    }
    {
        std::lock_guard<std::mutex> g(lock);
        for (mMark_t* m = sentinel.previous; m != &sentinel; m = m->previous) {
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            glBindTexture(GL_TEXTURE_2D, m->texture);
            glColor4f(1.f, 1.f, 1.f, m->alpha);
            fan(m->corners[0], m->corners[1], m->corners[2], m->corners[3]);
            if (m->texture != textures[2] || m->variant >= 5)
                continue;
            glBlendFunc(GL_SRC_ALPHA, GL_ONE);
            if (m->variant == 1)
                glColor4f(0.6f, 0.5f, 0.5f, 0.4f);
            else if (m->variant == 2)
                glColor4f(0.1f, 0.5f, 0.6f, 0.5f);
            else
                glColor4f(0.5f, 0.5f, 0.5f, 0.3f);
            const Vec3f* c = m->corners;
            const Vec3f m01 = (c[0] + c[1]) * 0.5f, m12 = (c[1] + c[2]) * 0.5f;
            const Vec3f m23 = (c[2] + c[3]) * 0.5f, m30 = (c[3] + c[0]) * 0.5f;
            const Vec3f& n = m->normal;
            fan(m01, m23, m23 + n, m01 + n);
            fan(m23, m01, m01 + n, m23 + n);
            fan(m12 + n, m30 + n, m30, m12);
            fan(m30 + n, m12 + n, m12, m30);
        }
    }
    glDepthMask(GL_TRUE);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glDisable(GL_POLYGON_OFFSET_FILL);
}
