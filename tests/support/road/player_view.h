// What a road reads of the players in a game's trace (place, health, view, death, shots) and how it turns the
// local player's view with pointer moves and fires, checking each turn and shot in the trace.
#pragma once

#include "support/road/game_player.h"

#include <optional>
#include <string>
#include <vector>

namespace road {

struct Seen {
    unsigned id = 0;
    bool local = false;
    bool dead = false;
    float x = 0, y = 0, z = 0;
    int health = 0;
    float pitch = 0, yaw = 0; // the local player's view: the aim camera's pitch, the heading in degrees
};

// "player <id> local|remote pos x y z health h view pitch yaw [dead]"
std::optional<Seen> parsePlayer(const TraceLine& l);

// The last traced line of player `id`, if any.
std::optional<Seen> lastSeen(GamePlayer& p, unsigned id);

// Turns the local player's view to within a degree of the given pitch and yaw with pointer moves, each one
// waited for in the trace as long as the game takes; false, with the reason in `why`, when a move never
// shows or eight do not get there.
bool turnTo(GamePlayer& p, unsigned id, float pitch, float yaw, std::string& why);

// The view a player enters with at the duel map's first-side spawn point: level, along the arena (+x), seen
// through the aim point 30 units beside the head at 285 ahead (about 6 degrees to the right).
constexpr float kEnteredPitch = 0.f;
float enteredYaw();

// Waits until the trace shows player `id`'s view within half a degree of pitch and yaw (a view change is
// traced at most every 200 ms of game time, so it can come late on a busy machine); false after `seconds`,
// with what it waited for and the last traced view in `why`.
bool waitForView(GamePlayer& p, unsigned id, float pitch, float yaw, double seconds, std::string& why);

// What one pull of the local player's trigger came to, from the "shot" line it left in the trace: the players
// its pellets hit as that machine judged them ("hit <id>..."), a miss, a throw, or nothing fired ("none <why>").
struct Shot {
    bool fired = false;
    std::vector<unsigned> hit;
    std::string text; // the line's text, for messages
    bool hits(unsigned id) const;
};

// Presses and lets go of the fire button once (a frame sees the press however short: the window keeps it)
// and waits, as long as the game takes, for the shot line it leaves; nullopt, with the reason in `why`, when
// none comes.
std::optional<Shot> fireOnce(GamePlayer& p, std::string& why);

// The heading (degrees, the trace's convention: 0 along +x) from one place to another.
float headingTo(const Seen& from, const Seen& to);

} // namespace road
