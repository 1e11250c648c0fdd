// Blood stains thrown onto the walls behind a hit player, through a world trace given by the caller.
#pragma once

#include "core/menu_state.h"
#include "core/vec3.h"

#include <functional>

class mMarkManager_t;

// One world trace of the segment start .. start + delta: true on a hit, with the hit point and the
// surface normal.
using SplatTrace = std::function<bool(const Vec3f& start, const Vec3f& delta, Vec3f& hitPoint, Vec3f& hitNormal)>;

// Only the two in-game states (hosting, joined) splatter.
bool splatterStateAllowed(MenuState engineState);

// Three traces from the position along the direction, each jittered by -1..1 per axis; every hit leaves
// a blood mark facing back against the surface. Non-finite input leaves nothing.
void splatterBloodMarks(mMarkManager_t& marks, const Vec3f& position, const Vec3f& direction, const SplatTrace& trace);
