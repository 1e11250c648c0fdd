// Particle drawing: camera-facing additive squares, batched by texture into one array of point sprites and one
// of quads (for what sprites cannot show) per texture.
#include "combat/particles.h"

#include <GL/gl.h>

#include <algorithm>

void effectsCameraAxes(Vec3f& right, Vec3f& up)
{
    float m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    right = Vec3f(m[0], m[4], m[8]).negated();
    up = Vec3f(m[1], m[5], m[9]);
}

void pSystem_t::addBillboards(QuadBatch& out, SpriteBatch* sprites, const Vec3f& rightIn, const Vec3f& upIn) const
{
    Vec3f right = rightIn, up = upIn;
    if (kind == 2) {
        sprites = nullptr; // not camera-facing squares
        // The tracer's quads lie along its direction; a direction parallel to the view leaves zero axes.
        const Vec3f forward = safeNormalized(safeNormalized(right).cross(safeNormalized(up)).negated());
        right = safeNormalized(forward.cross(direction));
        up = safeNormalized(right.cross(forward));
    }
    forEachActive([&](const pParticle_t& p) {
        if (p.alpha > 0.f && !(sprites && sprites->add(p.position, p.size, p.alpha)))
            out.add(p.position, right, up, p.size, p.alpha);
    });
}

void pParticleManager_t::draw()
{
    Vec3f right, up;
    effectsCameraAxes(right, up);
    glEnable(GL_BLEND);
    glClearColor(0.f, 0.f, 0.f, 0.f);
    glEnable(GL_TEXTURE_2D);
    glDepthMask(GL_FALSE);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glPolygonOffset(-1.f, -2.f);
    // Fragments of no alpha add nothing here: the alpha test drops them from the quads, the sprites trim them.
    if (trimClear) {
        glEnable(GL_ALPHA_TEST);
        glAlphaFunc(GL_GREATER, 0.f);
    }
    sprites.trimClear = trimClear;
    // Squares go out as point sprites where they give the quads' pixels: one vertex and no diagonal edge each.
    const bool useSprites = drawSprites && sprites.begin();
    // Additive blending without depth writes sums the same terms in any order, so the systems are drawn
    // grouped by texture: one bind and one draw per texture rather than per system.
    drawOrder.clear();
    for (pSystem_t* s = head; s; s = s->next)
        drawOrder.push_back(s);
    std::stable_sort(drawOrder.begin(), drawOrder.end(),
                     [](const pSystem_t* a, const pSystem_t* b) { return a->texture < b->texture; });
    for (size_t i = 0; i < drawOrder.size();) {
        const unsigned int texture = drawOrder[i]->texture;
        glBindTexture(GL_TEXTURE_2D, texture);
        SpriteBatch* spritesHere = useSprites && SpriteBatch::boundTextureFits() ? &sprites : nullptr;
        for (; i < drawOrder.size() && drawOrder[i]->texture == texture; ++i)
            drawOrder[i]->addBillboards(batch, spritesHere, right, up);
        sprites.flush();
        batch.flush();
    }
    glDepthMask(GL_TRUE);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
}
