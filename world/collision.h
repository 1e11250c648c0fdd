// What the world offers moving things: segment and sphere traces, box moves against the map and the other
// players, ladder and contents queries. Users include this header, not the map loader's structures.
#pragma once

#include "core/vec3.h"
#include "world/world_query.h"

#include <cstdint>
#include <vector>

class WorldMap;

// Result of a trace.
struct TraceHit {
    Vec3f point;  // the hit point, or the end of the movement when nothing was hit
    Vec3f normal; // front normal of the face hit; zero without a hit
    uint8_t hit = 0;
    uint8_t sky = 0; // the face hit has the texture "sky"
    float distance = 10000.0f;
};

// Collision box of a query: standing (34 x 34 x 60), crouching (34 x 34 x 38), small (10 x 10 x 10).
enum HullSize : int { HullStanding = 0, HullCrouching = 1, HullSmall = 2 };

// Another player close enough to block the mover: the centre of its body and its pose.
struct NearbyPlayer {
    float x = 0, y = 0, z = 0;
    uint8_t crouching = 0;
};

// What the nearby list needs to know of one player of the session.
struct PlayerBody {
    Vec3f position;
    bool dead = false;
    bool crouching = false;
};

// Appends the living players other than players[localIndex] lying less than 200 units from it.
void collectNearbyPlayers(const std::vector<PlayerBody>& players, int localIndex, std::vector<NearbyPlayer>& out);

namespace world {

// Nearest face of the linked chains (and transparent entities) on start..start+delta; reports sky faces.
TraceHit traceLine(const WorldMap& map, const Vec3f& start, const Vec3f& delta);
// The same for effects: skips sky and "{" faces; without a hit the point is the start.
TraceHit traceRay(const WorldMap& map, const Vec3f& start, const Vec3f& delta, int n = 5);

// Result of moving a box.
struct BoxMove {
    Vec3f position;
    bool hit = false, onGround = false, hitCeiling = false, stepped = false;
};
// Moves a box of `size` from `from` toward `to`, sliding along the map and the nearby players, then pushes
// it out of any map face it still overlaps.
BoxMove moveBox(WorldMap& map, HullSize size, const Vec3f& from, const Vec3f& to,
                const std::vector<NearbyPlayer>& nearby = {});
// True when a box of `size` centred on p overlaps a map face or a nearby player.
bool boxBlocked(WorldMap& map, HullSize size, const Vec3f& p, const std::vector<NearbyPlayer>& nearby = {});
// True when a 60-unit box around the point touches a ladder.
bool onLadder(const WorldMap& map, const Vec3f& p);

} // namespace world
