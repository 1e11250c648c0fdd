// The world's face on the current map (g_world): each call forwards to the loader's map.
#include "world/world.h"

#include "core/exceptions.h"
#include "core/matrix4f.h"
#include "platform/core/data_path.h"
#include "world/phys_env.h"
#include "world/world_gl.h"
#include "world/world_map.h"
#include "world/world_query.h"

#include <GL/gl.h>

namespace world {

// Implements the world namespace by forwarding each call to the global map g_world, so callers
// never see the loader's structures. Loading installs a GL texture uploader on first use, then
// adds the map's WAD and loads its BSP. Drawing rebuilds the texture chains from the camera before
// it draws the sky and the faces, and then advances the animated textures. traceLineFrom and
// traceEffect rebuild the chains from a point, so traceLine sees the faces linked by whichever
// view or trace ran last.
void loadMap(const std::string& name, bool multitexture)
{
    // The name may come from a peer or the server list: it names a map, never a path.
    if (!platform::isSafeResourceName(name))
        throw basic_exception::format("load map: refused map name %.64s", name.c_str());
    // The uploader is set once and kept for every later map.
    if (!g_world.uploadTexture)
        g_world.uploadTexture = glTextureUploader();
    g_world.multitexture = multitexture ? 1 : 0;
    g_world.addWad("data/map/" + name + ".wad");
    g_world.load("data/map/" + name + ".bsp");
}

bool mapLoaded() { return g_world.loaded(); }

void unloadMap() { g_world.unload(); }

void rebuildLightmaps(int brightness)
{
    if (g_world.loaded())
        g_world.rebuildLightmaps(brightness);
}
void reportTo(std::function<void(const char*, int)> console) { g_world.console = std::move(console); }

void releaseGpu() { g_world.releaseGpu(); }

void limitMultitexture(bool available)
{
    // This can only turn multitexturing off; once it is 0, only the next loadMap can set it again.
    if (g_world.multitexture)
        g_world.multitexture = available ? 1 : 0;
}

// The body keeps a pointer to the global map, so it follows whatever map is loaded later.
void collideWithMap(CPhysEnv& body) { body.world = &g_world; }

void setViewport(int width, int height) { g_world.setViewport(width, height); }

double zoom() { return g_world.zoom; }

void setZoom(double zoom)
{
    g_world.zoom = zoom;
    g_world.applyZoom();
}

bool wireframe() { return g_world.wireframe != 0; }

void setWireframe(bool on) { g_world.wireframe = on ? 1 : 0; }

void drawView(const Camera& camera, float dt)
{
    g_world.buildVisibleChains(camera);
    glColor4f(1, 1, 1, 1);
    const Vec3f& eye = camera.position();
    // The sky goes first and writes no depth, so the faces drawn after it cover it.
    g_world.drawSky(eye.x, eye.y, eye.z);
    glEnable(GL_TEXTURE_2D);
    g_world.drawChains(eye, false);
    // Animation advances after drawing, so the next frame shows the new frame index.
    g_world.animateTextures(dt);
}

void drawGameView(const Camera& camera, float dt, bool eyeOutside, bool clearInsteadOfSky, bool lit)
{
    g_world.buildVisibleChains(camera);
    // Even with the eye outside, the chains are still built, so drawnFaceCount and later traces
    // use them; animation also keeps advancing.
    if (eyeOutside) {
        glClear(GL_COLOR_BUFFER_BIT);
    } else {
        glColor4f(1, 1, 1, 1);
        const Vec3f& eye = camera.position();
        if (clearInsteadOfSky)
            glClear(GL_COLOR_BUFFER_BIT);
        else
            g_world.drawSky(eye.x, eye.y, eye.z);
        glEnable(GL_TEXTURE_2D);
        g_world.drawChains(eye, lit);
    }
    g_world.animateTextures(dt);
}

bool pointInView(const Camera& camera, const Vec3f& p) { return g_world.isPointVisible(camera, p); }

int drawnFaceCount() { return g_world.drawnSurfaces; }

void drawTransparentEntities(const Camera& camera) { g_world.drawTransparentEntities(camera); }

TraceHit traceLine(const Vec3f& start, const Vec3f& delta) { return g_world.traceLine(start, delta); }

TraceHit traceLineFrom(const Vec3f& around, const Vec3f& start, const Vec3f& delta)
{
    g_world.buildLeafChains(around);
    return g_world.traceLine(start, delta);
}

TraceHit traceEffect(const Vec3f& start, const Vec3f& delta)
{
    g_world.buildLeafChains(start);
    return g_world.traceRay(start, delta, 5);
}

int leafOf(const Vec3f& p) { return leafOf(g_world, p); }

int contentsAt(const Vec3f& p) { return contentsAt(g_world, p); }

bool pointsSee(const Vec3f& a, const Vec3f& b) { return pointsSee(g_world, a, b); }

BoxMove moveBox(HullSize size, const Vec3f& from, const Vec3f& to, const std::vector<NearbyPlayer>& nearby)
{
    return moveBox(g_world, size, from, to, nearby);
}

bool boxBlocked(HullSize size, const Vec3f& p, const std::vector<NearbyPlayer>& nearby)
{
    return boxBlocked(g_world, size, p, nearby);
}

bool onLadder(const Vec3f& p) { return onLadder(g_world, p); }

Vec3f randomSpawnPoint(bool gignSide) { return g_world.randomSpawnPoint(gignSide); }

Vec3f slideMove(const Vec3f& start, const Vec3f& delta, float radius, int depth)
{
    // slideMove reads the radius from g_world, so it must be set first; it stays set after the
    // call.
    g_world.sphereRadius = radius;
    return g_world.slideMove(start, delta, depth);
}
FlagPlaces flagPlaces() { return {g_world.flagPosGign, g_world.flagPosTerro, g_world.capturePosGign, g_world.capturePosTerro}; }

} // namespace world
