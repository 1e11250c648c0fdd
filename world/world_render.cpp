// Drawing the world: texture chains with their lightmaps multiplied over them, single faces, transparent
// brush entities and the debug box.
#define GL_GLEXT_PROTOTYPES 1
#include "world/world_map.h"

#include "core/gl_texture.h"
#include "world/world_arrays.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>

namespace {

// Chains of these textures are neither drawn nor lightmapped: the sky box shows through them.
bool hiddenTexture(const std::string& name) { return name == "sky" || name == "{blue"; }

// Names whose texels of colour key are cut out by the alpha test.
bool cutoutTexture(const std::string& name) { return name.size() > 1 && (name[0] == '{' || name[0] == '|'); }

GLuint textureName(const GLTexture* t) { return t ? t->name : 0; }

// The face as triangles sharing its first vertex (faces are convex), in its own winding, indices relative
// to the first vertex that the draw buffers hold.
void appendFan(std::vector<uint32_t>& out, const WorldSurface& s, int base)
{
    const uint32_t v0 = static_cast<uint32_t>(s.firstVertex - base);
    for (int k = 1; k + 1 < s.vertexCount; ++k) {
        out.push_back(v0);
        out.push_back(v0 + static_cast<uint32_t>(k));
        out.push_back(v0 + static_cast<uint32_t>(k) + 1);
    }
}

} // namespace

void WorldMap::uploadDrawBuffers()
{
    releaseDrawBuffers();
    if (surfaces.empty())
        return;
    // The map's faces occupy one run at the end of the world arrays (earlier maps' runs stay before it).
    drawBufferBase_ = surfaces.front()->firstVertex;
    drawBufferCount_ = static_cast<int>(g_worldVertices.count()) - drawBufferBase_;
    if (drawBufferCount_ <= 0)
        return;
    const std::size_t n = static_cast<std::size_t>(drawBufferCount_);
    const std::size_t base = static_cast<std::size_t>(drawBufferBase_);
    glGenBuffers(1, &drawBuffer_);
    glBindBuffer(GL_ARRAY_BUFFER, drawBuffer_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(n * 7 * sizeof(float)), nullptr, GL_STATIC_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(n * 3 * sizeof(float)), g_worldVertices.at(base));
    glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(n * 3 * sizeof(float)),
                    static_cast<GLsizeiptr>(n * 2 * sizeof(float)), g_worldTexCoords.at(base));
    glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(n * 5 * sizeof(float)),
                    static_cast<GLsizeiptr>(n * 2 * sizeof(float)), g_worldLightmapCoords.at(base));
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void WorldMap::releaseDrawBuffers()
{
    if (drawBuffer_)
        glDeleteBuffers(1, &drawBuffer_);
    drawBuffer_ = 0;
    drawBufferBase_ = drawBufferCount_ = 0;
}

void WorldMap::drawChainsTwoPasses(int base, const void* lightmapCoords)
{
    for (std::size_t i = 0; i < textureChains.size(); ++i) {
        const WorldSurface* head = textureChains[i];
        const WorldTexture& tex = *textures[i];
        if (!head || hiddenTexture(tex.name))
            continue;
        if (cutoutTexture(tex.name)) {
            glAlphaFunc(GL_GREATER, 0.3f);
            glEnable(GL_ALPHA_TEST); // stays on to the end of the chains
        }
        glBindTexture(GL_TEXTURE_2D, textureName(tex.glTexture.get()));
        drawIndices_.clear();
        for (const WorldSurface* s = head; s; s = s->chainNext)
            appendFan(drawIndices_, *s, base);
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(drawIndices_.size()), GL_UNSIGNED_INT, drawIndices_.data());
    }

    // Lightmaps multiply the colour already drawn where the depth is the face's own.
    glBlendFunc(GL_ZERO, GL_SRC_COLOR);
    glEnable(GL_BLEND);
    glDepthMask(GL_FALSE);
    glDepthFunc(GL_EQUAL);
    glTexCoordPointer(2, GL_FLOAT, 0, lightmapCoords);
    pageIndices_.resize(lightmapPages.size());
    for (auto& v : pageIndices_)
        v.clear();
    for (std::size_t i = 0; i < textureChains.size(); ++i) {
        if (!textureChains[i] || hiddenTexture(textures[i]->name))
            continue;
        for (const WorldSurface* s = textureChains[i]; s; s = s->chainNext)
            if (s->currentLightmap && s->lightmapPage >= 0 && static_cast<std::size_t>(s->lightmapPage) < pageIndices_.size())
                appendFan(pageIndices_[static_cast<std::size_t>(s->lightmapPage)], *s, base);
    }
    for (std::size_t p = 0; p < pageIndices_.size(); ++p) {
        if (pageIndices_[p].empty())
            continue;
        glBindTexture(GL_TEXTURE_2D, textureName(lightmapPages[p].get()));
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(pageIndices_[p].size()), GL_UNSIGNED_INT, pageIndices_[p].data());
    }
}

void WorldMap::drawChains(const Vec3f& lightPos, bool useLight)
{
    if (useLight) {
        glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 1);
        const GLfloat ambient[4] = {0, 0, 0, 1}, white[4] = {1, 1, 1, 1};
        const GLfloat position[4] = {lightPos.x, lightPos.y, lightPos.z, 1};
        glLightfv(GL_LIGHT1, GL_AMBIENT, ambient);
        glLightfv(GL_LIGHT1, GL_DIFFUSE, white);
        glLightfv(GL_LIGHT1, GL_SPECULAR, white);
        glLightfv(GL_LIGHT1, GL_POSITION, position);
        glEnable(GL_LIGHT1);
        glEnable(GL_LIGHTING);
        glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
        glEnable(GL_COLOR_MATERIAL);
    }

    // One draw per chain (and per lightmap page) from the map's buffers: the faces are the chains' faces,
    // as triangle fans of each polygon.
    const bool buffered = drawBuffer_ != 0;
    const int base = buffered ? drawBufferBase_ : 0;
    const std::size_t n = static_cast<std::size_t>(drawBufferCount_);
    auto offset = [&](std::size_t floats, const float* client) -> const void* {
        return buffered ? reinterpret_cast<const void*>(floats * sizeof(float)) : static_cast<const void*>(client);
    };
    if (buffered)
        glBindBuffer(GL_ARRAY_BUFFER, drawBuffer_);
    glVertexPointer(3, GL_FLOAT, 0, offset(0, g_worldVertices.data()));
    glClientActiveTexture(GL_TEXTURE0);
    glTexCoordPointer(2, GL_FLOAT, 0, offset(n * 3, g_worldTexCoords.data()));

    if (multitexture) {
        // One pass: unit 1 multiplies each face's texture by its lightmap, the product the lightmap pass
        // would leave in the frame buffer (up to the rounding of one 8-bit step).
        glClientActiveTexture(GL_TEXTURE1);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, 0, offset(n * 5, g_worldLightmapCoords.data()));
        glClientActiveTexture(GL_TEXTURE0);
        pageIndices_.resize(lightmapPages.size() + 1); // the last list: faces without lightmap
        for (std::size_t i = 0; i < textureChains.size(); ++i) {
            const WorldSurface* head = textureChains[i];
            const WorldTexture& tex = *textures[i];
            if (!head || hiddenTexture(tex.name))
                continue;
            if (cutoutTexture(tex.name)) {
                glAlphaFunc(GL_GREATER, 0.3f);
                glEnable(GL_ALPHA_TEST);
            }
            for (auto& v : pageIndices_)
                v.clear();
            for (const WorldSurface* s = head; s; s = s->chainNext) {
                const bool lit = s->currentLightmap && s->lightmapPage >= 0 &&
                                 static_cast<std::size_t>(s->lightmapPage) < lightmapPages.size();
                appendFan(pageIndices_[lit ? static_cast<std::size_t>(s->lightmapPage) : lightmapPages.size()], *s, base);
            }
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, textureName(tex.glTexture.get()));
            for (std::size_t p = 0; p < pageIndices_.size(); ++p) {
                if (pageIndices_[p].empty())
                    continue;
                glActiveTexture(GL_TEXTURE1);
                if (p < lightmapPages.size()) {
                    glBindTexture(GL_TEXTURE_2D, textureName(lightmapPages[p].get()));
                    glEnable(GL_TEXTURE_2D);
                } else {
                    glDisable(GL_TEXTURE_2D);
                }
                glActiveTexture(GL_TEXTURE0);
                glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(pageIndices_[p].size()), GL_UNSIGNED_INT,
                               pageIndices_[p].data());
            }
        }
        glActiveTexture(GL_TEXTURE1);
        glDisable(GL_TEXTURE_2D);
        glActiveTexture(GL_TEXTURE0);
    } else {
        drawChainsTwoPasses(base, offset(n * 5, g_worldLightmapCoords.data()));
    }

    glDepthFunc(GL_LESS);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    if (useLight)
        glDisable(GL_LIGHTING);
    if (buffered)
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    // Back to the world arrays, the state drawSurface relies on.
    bindClientArrays();
    if (!multitexture)
        glTexCoordPointer(2, GL_FLOAT, 0, g_worldLightmapCoords.data());
}

void WorldMap::drawSurface(const WorldSurface& s)
{
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    const std::size_t t = static_cast<std::size_t>(s.texture);
    if (multitexture) {
        glActiveTexture(GL_TEXTURE0);
        const int frames = textures[t]->frameCount;
        const std::size_t f = frames > 1 ? static_cast<std::size_t>(animFrame % frames) : 0;
        glBindTexture(GL_TEXTURE_2D, textureName(textures[t + f]->glTexture.get()));
        glEnable(GL_TEXTURE_2D);
        if (s.currentLightmap) {
            glActiveTexture(GL_TEXTURE1);
            glBindTexture(GL_TEXTURE_2D, s.currentLightmap->name);
            glEnable(GL_TEXTURE_2D);
        }
        if (s.wireframeMark) {
            glLineWidth(2.0f);
            glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        }
        glDrawArrays(static_cast<GLenum>(s.primitive), s.firstVertex, s.vertexCount);
        if (s.currentLightmap) {
            glDisable(GL_TEXTURE_2D);
            glActiveTexture(GL_TEXTURE0);
        }
        glDisable(GL_TEXTURE_2D);
        if (wireframe)
            glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        return;
    }
    glBindTexture(GL_TEXTURE_2D, textureName(textures[t]->glTexture.get()));
    glTexCoordPointer(2, GL_FLOAT, 0, g_worldTexCoords.data());
    glDrawArrays(static_cast<GLenum>(s.primitive), s.firstVertex, s.vertexCount);
    if (s.currentLightmap) {
        glBlendFunc(GL_ZERO, GL_SRC_COLOR);
        glEnable(GL_BLEND);
        glDepthMask(GL_FALSE);
        glDepthFunc(GL_EQUAL);
        glBindTexture(GL_TEXTURE_2D, s.currentLightmap->name);
        glTexCoordPointer(2, GL_FLOAT, 0, g_worldLightmapCoords.data());
        glDrawArrays(static_cast<GLenum>(s.primitive), s.firstVertex, s.vertexCount);
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
        glDepthFunc(GL_LESS);
    }
}

namespace {

int16_t truncatedBound(float v)
{
    if (!(v > -32768.0f))
        return -32768;
    if (!(v < 32767.0f))
        return 32767;
    return static_cast<int16_t>(v);
}

} // namespace

void WorldMap::drawTransparentEntities(const Camera&)
{
    // The world arrays may have moved since the chains were drawn (another map appended to them).
    bindClientArrays();
    for (const BrushEntity& e : transparentEntities) {
        if (e.model <= 0)
            continue;
        const bsp_model_t& m = bsp->models[static_cast<std::size_t>(e.model)];
        const int16_t mins[3] = {truncatedBound(m.mins[0]), truncatedBound(m.mins[1]), truncatedBound(m.mins[2])};
        const int16_t maxs[3] = {truncatedBound(m.maxs[0]), truncatedBound(m.maxs[1]), truncatedBound(m.maxs[2])};
        if (boxCulled(mins, maxs))
            continue;
        for (int f = m.firstface; f < m.firstface + m.numfaces; ++f) {
            if (f < 0 || static_cast<std::size_t>(f) >= surfaces.size())
                continue;
            const WorldSurface& s = *surfaces[static_cast<std::size_t>(f)];
            if (s.texinfoFlags & 1)
                continue;
            glEnable(GL_TEXTURE_2D);
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            if (cutoutTexture(textures[static_cast<std::size_t>(s.texture)]->name)) {
                glAlphaFunc(GL_GREATER, 0.3f);
                glEnable(GL_ALPHA_TEST);
            }
            glColor4f(1, 1, 1, e.alpha);
            drawSurface(s);
        }
    }
    glColor4f(1, 1, 1, 1);
}

void WorldMap::drawDebugBox(float x, float y, float z)
{
    glColor4f(1, 0, 0, 1);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    const float lx = x - 2, hx = x + 2, ly = y - 2, hy = y + 2, lz = z - 2, hz = z + 2;
    glBegin(GL_QUAD_STRIP);
    glVertex3f(lx, hy, lz);
    glVertex3f(lx, ly, lz);
    glVertex3f(hx, hy, lz);
    glVertex3f(hx, ly, lz);
    glVertex3f(hx, hy, hz);
    glVertex3f(hx, ly, hz);
    glVertex3f(lx, hy, hz);
    glVertex3f(lx, ly, hz);
    glVertex3f(lx, hy, lz);
    glVertex3f(lx, ly, lz);
    glEnd();
    glBegin(GL_QUAD_STRIP); // +y
    glVertex3f(lx, hy, lz);
    glVertex3f(hx, hy, lz);
    glVertex3f(lx, hy, hz);
    glVertex3f(hx, hy, hz);
    glEnd();
    glBegin(GL_QUAD_STRIP); // -y
    glVertex3f(lx, ly, lz);
    glVertex3f(hx, ly, lz);
    glVertex3f(lx, ly, hz);
    glVertex3f(hx, ly, hz);
    glEnd();
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glColor4f(1, 1, 1, 1);
}
