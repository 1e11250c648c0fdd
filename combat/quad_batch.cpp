// QuadBatch drawing: client-side arrays of texture coordinates, colours and positions, one glDrawArrays.
#include "combat/quad_batch.h"

#include <GL/gl.h>

void pushBatchVertexArrays()
{
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    static const GLint units = [] {
        GLint n = 1;
        glGetIntegerv(GL_MAX_TEXTURE_UNITS, &n);
        return n;
    }();
    for (GLint u = 1; u < units; ++u) {
        glClientActiveTexture(GLenum(GL_TEXTURE0 + u));
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    glClientActiveTexture(GL_TEXTURE0);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_INDEX_ARRAY);
    glDisableClientState(GL_EDGE_FLAG_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_VERTEX_ARRAY);
}

void QuadBatch::add(const Vec3f& c, const Vec3f& right, const Vec3f& up, float size, float alpha)
{
    const Vec3f k[4] = {(-right - up) * size, (right - up) * size, (right + up) * size, (-right + up) * size};
    static const float tc[4][2] = {{0.f, 0.f}, {1.f, 0.f}, {1.f, 1.f}, {0.f, 1.f}};
    static const int order[6] = {0, 1, 2, 0, 2, 3};
    for (int i : order)
        vertices.push_back({tc[i][0], tc[i][1], 1.f, 1.f, 1.f, alpha, c.x + k[i].x, c.y + k[i].y, c.z + k[i].z});
}

void pointBatchArrays(int texComponents, const float* tex, const float* colour, const float* position, int stride)
{
    glTexCoordPointer(texComponents, GL_FLOAT, stride, tex);
    glColorPointer(4, GL_FLOAT, stride, colour);
    glVertexPointer(3, GL_FLOAT, stride, position);
}

void QuadBatch::flush()
{
    if (vertices.empty())
        return;
    pushBatchVertexArrays();
    pointBatchArrays(2, &vertices[0].s, &vertices[0].r, &vertices[0].x, sizeof(Vertex));
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(vertices.size()));
    glPopClientAttrib();
    // The colour array leaves the current colour undefined; callers that draw next set their own, and the
    // last quad's colour is what a fan drawn alone would have left.
    const Vertex& last = vertices.back();
    glColor4f(last.r, last.g, last.b, last.a);
    vertices.clear();
}
