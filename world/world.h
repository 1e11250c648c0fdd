// The world's face for callers outside world/: the current map loaded by name, its view drawn, the viewport,
// and the collision queries (traces, contents, box moves, nearby players). Callers include this header, never
// the loader's structures (world_map.h) nor the global map.
#pragma once

#include "core/vec3.h"
#include "world/collision.h"

#include <string>

class Camera;
class CPhysEnv;

namespace world {

// ---- the current map
// Loads data/map/<name>.bsp with data/map/<name>.wad into the current map, its textures uploaded to the GL
// context; a name that is not a plain resource name is refused. Throws basic_exception.
void loadMap(const std::string& name, bool multitexture);
bool mapLoaded();
// Frees the map's GL textures and lists (while the context still exists).
void releaseGpu();
// Two texture units for the map's faces only when the context has them.
void limitMultitexture(bool available);
// A free body collides with the current map.
void collideWithMap(CPhysEnv& body);

// ---- the view
// The projection for a window of this size (and the zoom), with the GL viewport.
void setViewport(int width, int height);
// Draws the current map as camera sees it: visible faces, sky, then advances the animated textures by dt.
// The modelview matrix holds camera's view.
void drawView(const Camera& camera, float dt);
// The map's see-through entities, drawn after the players.
void drawTransparentEntities(const Camera& camera);

// ---- collision queries on the current map (collision.h has the result types and the nearby-player list)
// Nearest face on start..start+delta among the faces linked by the last view or query; reports sky faces.
TraceHit traceLine(const Vec3f& start, const Vec3f& delta);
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

// ---- the capture-the-flag places of the current map (the map's entities, else the first spawn of each side)
struct FlagPlaces {
    Vec3f flagGign, flagTerro, captureGign, captureTerro;
};
FlagPlaces flagPlaces();

} // namespace world
