// The world's face for callers outside world/: the current map loaded by name, its view drawn, the viewport
// and the scope's zoom, the debug wireframe, the collision queries (traces, contents, box moves, nearby
// players), and the check of a downloaded map's files. Callers include this header, never the loader's
// structures (world_map.h) nor the global map.
#pragma once

#include "core/vec3.h"
#include "world/collision.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class Camera;
class CPhysEnv;

namespace world {

// ---- the current map
// Loads data/map/<name>.bsp with data/map/<name>.wad into the current map, its textures uploaded to the GL
// context; a name that is not a plain resource name is refused. Throws basic_exception.
void loadMap(const std::string& name, bool multitexture);
bool mapLoaded();
// Leaves no map loaded (the player left the game); the GL objects of the old map go with it.
void unloadMap();
// Rebuilds the lightmap pages of the current map at a brightness (the gamma setting).
void rebuildLightmaps(int brightness);
// Where the box queries write the lines they report (the console panel); empty for none.
void reportTo(std::function<void(const char*, int)> console);
// Frees the map's GL textures and lists (while the context still exists).
void releaseGpu();
// Two texture units for the map's faces only when the context has them.
void limitMultitexture(bool available);
// A free body collides with the current map.
void collideWithMap(CPhysEnv& body);

// ---- the view
// The projection for a window of this size (and the zoom), with the GL viewport.
void setViewport(int width, int height);
// The scope's magnification of the view, 1 without one. setZoom puts it into the projection at once, keeping
// the near plane at 1; the next setViewport shows the same angle of view with the zoom as its near plane.
double zoom();
void setZoom(double zoom);
// The debug wireframe: faces linked into the view while it is on are drawn as lines.
bool wireframe();
void setWireframe(bool on);
// Draws the current map as camera sees it: visible faces, sky, then advances the animated textures by dt.
// The modelview matrix holds camera's view.
void drawView(const Camera& camera, float dt);
// The game's form: the visible faces are chained from camera; an eye outside the map only clears the colour
// buffer; the sky is drawn unless `clearInsteadOfSky`; `lit` lights the faces from the eye (storm darkness).
void drawGameView(const Camera& camera, float dt, bool eyeOutside, bool clearInsteadOfSky, bool lit);
// Whether p lies in the view of camera (its frustum and visible leaves).
bool pointInView(const Camera& camera, const Vec3f& p);
// Faces the last drawView drew.
int drawnFaceCount();
// The map's see-through entities, drawn after the players.
void drawTransparentEntities(const Camera& camera);

// ---- collision queries on the current map (collision.h has the result types and the nearby-player list)
// Nearest face on start..start+delta among the faces linked by the last view or query; reports sky faces.
TraceHit traceLine(const Vec3f& start, const Vec3f& delta);
// The blast's trace: links the faces seen from `around` (where the blast went off), then traceLine.
TraceHit traceLineFrom(const Vec3f& around, const Vec3f& start, const Vec3f& delta);
// The effects' trace: links the faces around start first, skips sky and "{" faces; without a hit the point
// is the start.
TraceHit traceEffect(const Vec3f& start, const Vec3f& delta);
// Leaf of p (0, the solid leaf, outside the map or without one), its contents, and mutual visibility.
int leafOf(const Vec3f& p);
int contentsAt(const Vec3f& p);
bool pointsSee(const Vec3f& a, const Vec3f& b);
// Box moves against the map and the nearby players.
BoxMove moveBox(HullSize size, const Vec3f& from, const Vec3f& to, const std::vector<NearbyPlayer>& nearby = {});
bool boxBlocked(HullSize size, const Vec3f& p, const std::vector<NearbyPlayer>& nearby = {});
bool onLadder(const Vec3f& p);
// A spawn point of one side's list (the GIGN side's or the other's), random among them.
Vec3f randomSpawnPoint(bool gignSide);
// Slides a sphere of `radius` from start along delta, out of the walls (depth passes); where it stops.
Vec3f slideMove(const Vec3f& start, const Vec3f& delta, float radius, int depth);

// ---- the capture-the-flag places of the current map (the map's entities, else the first spawn of each side)
struct FlagPlaces {
    Vec3f flagGign, flagTerro, captureGign, captureTerro;
};
FlagPlaces flagPlaces();

// ---- a map's files before they are installed (any thread: only the bytes given are read)
// Whether the bytes of a .bsp and its .wad parse and decode as the load will read them: the map's models, its
// visibility rows and the textures it names within the loader's caps. Building is left to the load.
bool mapFilesLoadable(const uint8_t* bsp, std::size_t bspSize, const uint8_t* wad, std::size_t wadSize);

} // namespace world
