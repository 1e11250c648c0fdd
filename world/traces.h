// The working record of one trace and the face tests of the traces (for the world's own code and its tests).
#pragma once

#include "core/vec3.h"

#include <cstdint>

struct WorldSurface;

struct TraceRay {
    Vec3f start;     // segment start, or sphere centre at the start
    Vec3f delta;     // the movement
    Vec3f direction; // unit vector of the movement
    Vec3f hitNormal; // front normal of the best face so far
    float length = 0;
    uint8_t sky = 0;
    uint8_t hit = 0;
    float bestDistance = -1.0f;
    Vec3f hitPoint;
};

// The farthest a segment trace reports a face.
inline constexpr float kTraceReach = 14188.96f;

void rayVersusFace(const WorldSurface& face, TraceRay& ray);
// Angle sum of the vertices seen from p is a full turn (within 0.03).
bool pointInFace(const Vec3f& p, const WorldSurface& face);
void sphereVersusFace(const WorldSurface& face, TraceRay& ray, float radius);
bool sphereVersusFaceSlide(const WorldSurface& face, TraceRay& ray, float radius);
Vec3f closestPointOnFaceEdges(const Vec3f& p, const WorldSurface& face);
Vec3f closestPointOnSegment(const Vec3f& a, const Vec3f& b, const Vec3f& p);
// How far a sphere of radius r centred on c travels along d before its surface reaches p; -1 for never.
float sphereContactDistance(const Vec3f& p, const Vec3f& d, const Vec3f& c, float r);
// Fraction of b at which a + s*b meets the plane through c with normal n; -1 when nearly parallel.
float planeFraction(const Vec3f& a, const Vec3f& b, const Vec3f& c, const Vec3f& n);
