// Decal drawing: blended quads from the oldest to the newest, with the crossed glow of impact flashes; batched
// into one draw per run of one blending where the GL runs the batch's program, else one fan each.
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

// The flash's glow: four quads crossing at the mark's middle, standing out along its normal.
template <class Quad> void glowQuads(const mMark_t& m, Quad quad)
{
    const Vec3f* c = m.corners;
    const Vec3f m01 = (c[0] + c[1]) * 0.5f, m12 = (c[1] + c[2]) * 0.5f;
    const Vec3f m23 = (c[2] + c[3]) * 0.5f, m30 = (c[3] + c[0]) * 0.5f;
    const Vec3f& n = m.normal;
    quad(m01, m23, m23 + n, m01 + n);
    quad(m23, m01, m01 + n, m23 + n);
    quad(m12 + n, m30 + n, m30, m12);
    quad(m30 + n, m12 + n, m12, m30);
}

void glowColour(int variant, float out[4])
{
    const float colours[3][4] = {{0.6f, 0.5f, 0.5f, 0.4f}, {0.1f, 0.5f, 0.6f, 0.5f}, {0.5f, 0.5f, 0.5f, 0.3f}};
    const float* c = colours[variant == 1 ? 0 : variant == 2 ? 1 : 2];
    for (int i = 0; i < 4; ++i)
        out[i] = c[i];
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
    const bool batched = sentinel.previous != &sentinel && batch.begin();
    for (mMark_t* m = sentinel.previous; m != &sentinel; m = m->previous) {
        const bool glows = m->texture == textures[2] && m->variant < 5;
        float glow[4];
        if (glows)
            glowColour(m->variant, glow);
        // Texture 0 leaves the fixed-function quad untextured, which the batch's sampling does not copy.
        if (batched && m->texture != 0) {
            const float colour[4] = {1.f, 1.f, 1.f, m->alpha};
            const Vec3f* c = m->corners;
            batch.add(c[0], c[1], c[2], c[3], m->texture, colour, false);
            if (glows)
                glowQuads(*m, [&](const Vec3f& a, const Vec3f& b, const Vec3f& c2, const Vec3f& d) {
                    batch.add(a, b, c2, d, m->texture, glow, true);
                });
            continue;
        }
        if (batched)
            batch.flush();
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glBindTexture(GL_TEXTURE_2D, m->texture);
        glColor4f(1.f, 1.f, 1.f, m->alpha);
        fan(m->corners[0], m->corners[1], m->corners[2], m->corners[3]);
        if (!glows)
            continue;
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        glColor4fv(glow);
        glowQuads(*m, fan);
    }
    if (batched)
        batch.end();
    glDepthMask(GL_TRUE);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glDisable(GL_POLYGON_OFFSET_FILL);
}
