// The world's OpenGL side: uploads through GLTexture, client arrays, the sky display list.
#include "world/world_gl.h"

#include "core/gl_texture.h"
#include "world/world_arrays.h"
#include "world/world_map.h"

// Holds WorldMap's OpenGL work: the texture uploader handed to the loader, client arrays set over
// the shared world arrays, and the sky cube. The cube is compiled into a display list and drawn
// centred on the eye. compileSkyList needs a current GL context and the sky textures already set;
// drawSky does nothing until a list exists. releaseGpu unloads the map and then deletes the list.
TextureUploader glTextureUploader()
{
    return [](const void* pixels, int width, int height, GLenum format, int filterMode) {
        // Each call creates a new GLTexture, owned by the returned unique_ptr.
        return std::make_unique<GLTexture>(pixels, width, height, format, filterMode);
    };
}

void WorldMap::bindClientArrays()
{
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    // The pointers are taken from the arrays' current storage. Growing an array moves its data, so
    // the arrays must be bound again after faces are added.
    glVertexPointer(3, GL_FLOAT, 0, g_worldVertices.data());
    if (multitexture) {
        glClientActiveTexture(GL_TEXTURE0);
        glTexCoordPointer(2, GL_FLOAT, 0, g_worldTexCoords.data());
        glClientActiveTexture(GL_TEXTURE1);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, 0, g_worldLightmapCoords.data());
        // Unit 0 is made the client-active unit again, so later texture-coordinate calls go to
        // unit 0.
        glClientActiveTexture(GL_TEXTURE0);
    } else {
        glTexCoordPointer(2, GL_FLOAT, 0, g_worldTexCoords.data());
    }
}

namespace {

struct SkyCorner {
    float s, t, x, y, z;
};

// ft, bk, lf, rt, up, dn: a cube of half size 4096 around the eye.
const SkyCorner kSkyQuads[6][4] = {
    {{0, 0, 4096, -4096, -4096}, {0, 1, 4096, -4096, 4096}, {1, 1, -4096, -4096, 4096}, {1, 0, -4096, -4096, -4096}},
    {{1, 0, 4096, 4096, -4096}, {0, 0, -4096, 4096, -4096}, {0, 1, -4096, 4096, 4096}, {1, 1, 4096, 4096, 4096}},
    {{1, 0, -4096, 4096, -4096}, {0, 0, -4096, -4096, -4096}, {0, 1, -4096, -4096, 4096}, {1, 1, -4096, 4096, 4096}},
    {{1, 0, 4096, -4096, -4096}, {0, 0, 4096, 4096, -4096}, {0, 1, 4096, 4096, 4096}, {1, 1, 4096, -4096, 4096}},
    {{0, 1, -4096, 4096, 4096}, {1, 1, -4096, -4096, 4096}, {1, 0, 4096, -4096, 4096}, {0, 0, 4096, 4096, 4096}},
    {{0, 1, 4096, 4096, -4096}, {1, 1, 4096, -4096, -4096}, {1, 0, -4096, -4096, -4096}, {0, 0, -4096, 4096, -4096}},
};

} // namespace

void WorldMap::compileSkyList()
{
    // Compiling again replaces the old list rather than leaking it.
    if (skyList)
        glDeleteLists(skyList, 1);
    skyList = glGenLists(1);
    // glGenLists returns 0 on failure; skyList then stays 0 and drawSky skips the sky.
    if (!skyList)
        return;
    glNewList(skyList, GL_COMPILE);
    glDepthMask(GL_FALSE);
    glEnable(GL_TEXTURE_2D);
    for (int i = 0; i < 6; ++i) {
        // A side without a texture binds 0, the default texture.
        glBindTexture(GL_TEXTURE_2D, skyTextures[static_cast<std::size_t>(i)] ? skyTextures[static_cast<std::size_t>(i)]->name : 0);
        // Clamped to the edge texels: plain clamping samples the border colour at the cube's edges and
        // Mesa draws dark seams there.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glBegin(GL_QUADS);
        for (const SkyCorner& c : kSkyQuads[i]) {
            glTexCoord2f(c.s, c.t);
            glVertex3f(c.x, c.y, c.z);
        }
        glEnd();
    }
    // Depth writes are turned back on inside the list, so calling it leaves them on.
    glDepthMask(GL_TRUE);
    glEndList();
}

void WorldMap::releaseGpu()
{
    // The map is unloaded first, so its GL objects are freed before the sky list.
    unload();
    if (skyList)
        glDeleteLists(skyList, 1);
    skyList = 0;
}

void WorldMap::drawSky(float x, float y, float z) const
{
    if (!skyList)
        return;
    // The push and pop keep the caller's modelview. Translating to the eye keeps the cube centred
    // on it, so the sky never moves with the viewer's position.
    glPushMatrix();
    glTranslatef(x, y, z);
    glCallList(skyList);
    glPopMatrix();
}
