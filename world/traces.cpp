// Traces over the faces linked into the texture chains: segments, spheres, the slide move and the ladder test.
#include "world/traces.h"

#include "world/world_arrays.h"
#include "world/world_map.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// Vertex i of the face, read from the global vertex array starting at the face's firstVertex.
Vec3f vertexOf(const WorldSurface& f, int i) { return g_worldVertices.vertex(static_cast<std::size_t>(f.firstVertex + i)); }

// Names the traces look through: "{" (or "|") followed by more characters marks a see-through texture.
bool seeThrough(const std::string& name)
{
    // The size check means a lone "{" or "|" does not count as see-through.
    return name.size() > 1 && (name[0] == '{' || name[0] == '|');
}

// Truncates toward zero to 16 bits, clamping first (a far position would not fit).
int16_t toInt16(float v)
{
    // The negated test also sends NaN to -32768. Worked values: 40000 gives 32767, and -5.7 gives
    // -5.
    if (!(v > -32768.0f))
        return -32768;
    if (v >= 32767.0f)
        return 32767;
    return static_cast<int16_t>(v);
}

// An out-of-range texture index yields the empty name; that name is static, so the returned
// reference stays valid.
const std::string& textureName(const WorldMap& map, const WorldSurface* s)
{
    static const std::string none;
    const int t = s->texture;
    return t >= 0 && static_cast<std::size_t>(t) < map.textures.size() ? map.textures[static_cast<std::size_t>(t)]->name : none;
}

// bestDistance starts at kTraceReach, so a face can only win if it is nearer than that.
TraceRay segmentRay(const Vec3f& start, const Vec3f& delta)
{
    TraceRay r;
    r.start = start;
    r.delta = delta;
    r.length = delta.length();
    r.direction = delta;
    r.direction.normalize();
    r.bestDistance = kTraceReach;
    return r;
}

} // namespace

// Adds up the angles between the directions from p to each pair of consecutive vertices, wrapping
// from the last vertex back to the first. A point inside a convex planar face gets a full turn.
// Example: at the centre of a square the sum is 4 × 90° ≈ 6.283, so off ≈ 0.003, which is inside
// the 0.03 band; a point outside gets a smaller sum.
bool pointInFace(const Vec3f& p, const WorldSurface& face)
{
    const int n = face.vertexCount;
    if (n < 3)
        return false;
    auto unit = [&](int i) {
        Vec3f u = p - vertexOf(face, i);
        u.normalize();
        return u;
    };
    double sum = 0;
    const Vec3f first = unit(0);
    Vec3f prev = first;
    for (int i = 1; i <= n; ++i) {
        const Vec3f cur = i < n ? unit(i) : first;
        // Rounding can put the dot of two unit vectors just past 1; acos would give NaN there.
        const float d = std::clamp(prev.dot(cur), -1.0f, 1.0f);
        sum += std::acos(static_cast<double>(d));
        prev = cur;
    }
    const double off = sum - static_cast<double>(6.28f);
    return off > -static_cast<double>(0.03f) && off < static_cast<double>(0.03f);
}

void rayVersusFace(const WorldSurface& face, TraceRay& ray)
{
    if (face.vertexCount < 3)
        return;
    // Signed distance of the ray start from the face plane. Only starts on the front side that are
    // no farther than the ray's length go on to the exact test; for example, e = 10 with length 50
    // proceeds, while any e < 0 is skipped.
    const float e = face.frontNormal.dot(ray.start) + face.frontOffset;
    if (e > ray.length || e < 0)
        return;
    Vec3f point;
    if (!face.frontNormal.intersectSegment(ray.start, ray.delta, vertexOf(face, 0), point))
        return;
    if (!pointInFace(point, face))
        return;
    // The ray keeps only the nearest face that passes all the tests.
    const float d = (point - ray.start).length();
    if (ray.bestDistance > d) {
        ray.hit = 1;
        ray.bestDistance = d;
        ray.hitPoint = point;
        ray.hitNormal = face.frontNormal;
    }
}

// Projects p onto the line a→b and clamps the result to the endpoints. Example: a=(0,0,0),
// b=(10,0,0), p=(4,3,0) gives t=4 and returns (4,0,0); p=(-2,1,0) returns a. When the segment has
// zero length, d stays zero, so t=0 and a is returned.
Vec3f closestPointOnSegment(const Vec3f& a, const Vec3f& b, const Vec3f& p)
{
    Vec3f d = b - a;
    const float len = d.length();
    if (len != 0)
        d = d * (1.0f / len);
    const float t = d.dot(p - a);
    if (t < 0)
        return a;
    if (t > len)
        return b;
    return a + d * t;
}

// Covers every edge, including the closing edge from vertex n-1 back to 0. With no vertices, best
// is returned default-constructed.
Vec3f closestPointOnFaceEdges(const Vec3f& p, const WorldSurface& face)
{
    Vec3f best;
    float bestDist = std::numeric_limits<float>::infinity();
    const int n = face.vertexCount;
    for (int i = 0; i < n; ++i) {
        const Vec3f q = closestPointOnSegment(vertexOf(face, i), vertexOf(face, (i + 1) % n), p);
        const float d = (q - p).length();
        if (d < bestDist) {
            bestDist = d;
            best = q;
        }
    }
    return best;
}

// a is the distance from p to c, and b is the projection of w on d, so a²−b² is the squared
// distance from c to the line; q<0 means the line misses the sphere. Example: p=(10,0,0),
// d=(-1,0,0), c at the origin, r=2 gives b=10, q=4, and a result of 8.
float sphereContactDistance(const Vec3f& p, const Vec3f& d, const Vec3f& c, float r)
{
    const Vec3f w = c - p;
    const float a = w.length();
    const float b = w.dot(d);
    const float q = r * r - (a * a - b * b);
    if (q < 0)
        return -1;
    return b - std::sqrt(q);
}

namespace {

// p0 is the point of the sphere that leads toward the plane, and c is its signed distance from it.
// A face is rejected when c is beyond the ray's length or below -2r, that is, when the centre is
// more than r behind the plane; for example, with r=16, c=-20 proceeds and c=-40 is rejected.
bool sphereTest(const WorldSurface& face, TraceRay& ray, float r, bool slide)
{
    if (face.vertexCount < 3)
        return false;
    const Vec3f& n = face.frontNormal;
    const Vec3f p0 = ray.start - n * r;
    const float c = n.dot(p0) + face.frontOffset;
    if (c > ray.length || c < -2 * r)
        return false;
    Vec3f point;
    bool met;
    // When the sphere already pierces the plane, the contact point is found along n*r rather than
    // along the movement. The slide variant uses the exact intersection; the others use the coarse
    // one.
    if (c < 0)
        met = n.intersectSegmentCoarse(p0, n * r, vertexOf(face, 0), point);
    else if (slide)
        met = n.intersectSegment(p0, ray.delta, vertexOf(face, 0), point);
    else
        met = n.intersectSegmentCoarse(p0, ray.delta, vertexOf(face, 0), point);
    if (!met)
        return false;
    // A plane point outside the polygon is replaced by the nearest point on its edges, so that
    // edges and corners also stop the sphere.
    if (!pointInFace(point, face))
        point = closestPointOnFaceEdges(point, face);
    const float h = sphereContactDistance(point, -ray.direction, ray.start, r);
    // The first hit is accepted whatever bestDistance holds, because sphere rays start with
    // bestDistance at -1.
    if (h >= 0 && h <= ray.length && (!ray.hit || h < ray.bestDistance)) {
        ray.hit = 1;
        ray.bestDistance = h;
        ray.hitPoint = point;
        ray.hitNormal = n;
        return true;
    }
    return false;
}

} // namespace

void sphereVersusFace(const WorldSurface& face, TraceRay& ray, float radius) { sphereTest(face, ray, radius, false); }

bool sphereVersusFaceSlide(const WorldSurface& face, TraceRay& ray, float radius) { return sphereTest(face, ray, radius, true); }

// Solves n·(a + s·b) = n·c for s. Example: n=(0,0,1), a at z=10, c at z=0, b=(0,0,-2) gives s =
// -10/-2 = 5. When |n·b| is below 0.3 the result is -1.
float planeFraction(const Vec3f& a, const Vec3f& b, const Vec3f& c, const Vec3f& n)
{
    const float s = n.dot(b);
    if (std::fabs(s) >= 0.3f)
        return (n.dot(c) - n.dot(a)) / s;
    return -1;
}

// A see-through head skips its whole chain, and non-collidable faces are skipped as well. sky is
// rewritten only when this chain found a nearer face, so it always describes the nearest hit.
void WorldMap::traceChain(const WorldSurface* first, TraceRay& ray) const
{
    const std::string& name = textureName(*this, first);
    if (seeThrough(name))
        return;
    const bool sky = name == "sky";
    const float before = ray.bestDistance;
    for (const WorldSurface* f = first; f; f = f->chainNext)
        if (f->collidable)
            rayVersusFace(*f, ray);
    if (ray.bestDistance < before)
        ray.sky = sky ? 1 : 0;
}

// The world chains are traced first, then the faces of the transparent brush entities; model 0 and
// out-of-range models are skipped. On a miss the result is the segment's end and its full length.
TraceHit WorldMap::traceLine(const Vec3f& start, const Vec3f& delta) const
{
    TraceRay ray = segmentRay(start, delta);
    for (const WorldSurface* head : textureChains)
        if (head)
            traceChain(head, ray);
    if (bsp) {
        for (const BrushEntity& e : transparentEntities) {
            if (e.model <= 0 || static_cast<std::size_t>(e.model) >= bsp->models.size())
                continue;
            const bsp_model_t& m = bsp->models[static_cast<std::size_t>(e.model)];
            for (int32_t f = m.firstface; f < m.firstface + m.numfaces; ++f)
                if (f >= 0 && static_cast<std::size_t>(f) < surfaces.size() && surfaces[static_cast<std::size_t>(f)])
                    traceChain(surfaces[static_cast<std::size_t>(f)].get(), ray);
        }
    }
    TraceHit out;
    if (ray.hit) {
        out.point = start + ray.direction * ray.bestDistance;
        out.hit = 1;
        out.sky = ray.sky;
        out.distance = ray.bestDistance;
        out.normal = ray.hitNormal;
    } else {
        out.point = start + delta;
        out.distance = ray.length;
    }
    return out;
}

// With n <= 0 this returns the start point, the full length and no hit. Otherwise it tests every
// face of the non-sky, non-see-through chains without checking the collidable flag; on a miss the
// distance is set to 0.
TraceHit WorldMap::traceRay(const Vec3f& start, const Vec3f& delta, int n) const
{
    TraceHit out;
    out.point = start;
    out.distance = delta.length();
    if (n <= 0)
        return out;
    TraceRay ray = segmentRay(start, delta);
    for (const WorldSurface* head : textureChains) {
        if (!head)
            continue;
        const std::string& name = textureName(*this, head);
        if (seeThrough(name) || name == "sky")
            continue;
        for (const WorldSurface* f = head; f; f = f->chainNext)
            rayVersusFace(*f, ray);
    }
    if (ray.hit) {
        out.point = start + ray.direction * ray.bestDistance;
        out.hit = 1;
        out.distance = ray.bestDistance;
        out.normal = ray.hitNormal;
    } else {
        out.distance = 0;
    }
    return out;
}

// A movement under 0.01 clears hit and leaves the rest of result as it was. On a miss, distance
// receives the ray's initial -1.
void WorldMap::sweepSphere(const Vec3f& position, const float delta[3], TraceHit& result, float radius) const
{
    const Vec3f d(delta[0], delta[1], delta[2]);
    if (d.length() < 0.01f) {
        result.hit = 0;
        return;
    }
    TraceRay ray;
    ray.start = position;
    ray.delta = d;
    ray.length = d.length();
    ray.direction = d;
    ray.direction.normalize();
    for (const WorldSurface* head : textureChains)
        for (const WorldSurface* f = head; f; f = f->chainNext)
            sphereVersusFace(*f, ray, radius);
    result.hit = ray.hit;
    if (ray.hit)
        result.normal = ray.hitNormal;
    result.distance = ray.bestDistance;
}

// Each call ends the move 0.05 short of the contact, then recurses on the remaining movement slid
// along the wall. hitWall and hitNormal record the last contact.
Vec3f WorldMap::slideMove(const Vec3f& start, const Vec3f& delta, int depth)
{
    // Each call moves once and recurses on what is left, so the depth bounds the work.
    if (++depth > 5)
        return start;
    const float len = delta.length();
    // The negated test also stops on NaN lengths.
    if (!(len >= 0.05f))
        return start;
    TraceRay ray;
    ray.start = start;
    ray.delta = delta;
    ray.length = len;
    ray.direction = delta.dividedBy(len);
    for (const WorldSurface* head : textureChains)
        for (const WorldSurface* f = head; f; f = f->chainNext)
            sphereVersusFaceSlide(*f, ray, sphereRadius);
    if (!ray.hit)
        return start + ray.direction * (len - 0.05f);
    hitWall = 1;
    hitNormal = ray.hitNormal;
    const float h = ray.bestDistance;
    const Vec3f q = ray.hitPoint;
    // The stop point backs off 0.05 from the contact; a contact nearer than that leaves the sphere
    // at start.
    const Vec3f s = h >= 0.05f ? start + ray.direction * (h - 0.05f) : start;
    const Vec3f dest = start + delta;
    // n points from the contact toward the stop point. Since |n·n| = 1, planeFraction projects
    // dest onto the plane through q, and the rest of the move is what lies along that plane.
    Vec3f n = s - q;
    n.normalize();
    const Vec3f slid = dest + n * planeFraction(dest, n, q, n);
    return slideMove(s, slid - q, depth);
}

// Compares [a,b] with [c,d]: 0 means disjoint, 1 equal, 2 the second covers the first, 4 the
// second lies inside the first, 8 a partial overlap. Touching ends, such as c == b, count as
// overlapping.
int WorldMap::classifyIntervals(float a, float b, float c, float d)
{
    if (c > b || d < a)
        return 0;
    if (c == a && d == b)
        return 1;
    if (c <= a && d >= b)
        return 2;
    if (c >= a && d <= b)
        return 4;
    return 8;
}

int WorldMap::classifyBoxes(const std::array<int16_t, 3>& minA, const std::array<int16_t, 3>& maxA,
                            const std::array<int16_t, 3>& minB, const std::array<int16_t, 3>& maxB)
{
    int c[3];
    for (int i = 0; i < 3; ++i) {
        c[i] = classifyIntervals(minA[i], maxA[i], minB[i], maxB[i]);
        if (c[i] == 0)
            return 0;
    }
    // Any disjoint axis gives 0; the same class on every axis is returned as it is; a mix gives 8.
    return c[0] == c[1] && c[1] == c[2] ? c[0] : 8;
}

bool WorldMap::isOnLadder(float x, float y, float z) const
{
    // x != x is the NaN test.
    if (!bsp || x != x || y != y || z != z)
        return false;
    // Query box is ±30 around the point, clamped to 16 bits.
    const std::array<int16_t, 3> qmin{toInt16(x - 30), toInt16(y - 30), toInt16(z - 30)};
    const std::array<int16_t, 3> qmax{toInt16(x + 30), toInt16(y + 30), toInt16(z + 30)};
    for (int m : ladderModels) {
        // A "*n" past the model table names no ladder.
        if (m < 0 || static_cast<std::size_t>(m) >= bsp->models.size())
            continue;
        const bsp_model_t& b = bsp->models[static_cast<std::size_t>(m)];
        std::array<int16_t, 3> lmin, lmax;
        for (int i = 0; i < 3; ++i) {
            // The ladder box is the model's mins and maxs offset by its origin.
            lmin[static_cast<std::size_t>(i)] = toInt16(b.origin[i] + b.mins[i]);
            lmax[static_cast<std::size_t>(i)] = toInt16(b.origin[i] + b.maxs[i]);
        }
        // Any nonzero class means the boxes overlap on all three axes.
        if (classifyBoxes(qmin, qmax, lmin, lmax) != 0)
            return true;
    }
    return false;
}

namespace world {

TraceHit traceLine(const WorldMap& map, const Vec3f& start, const Vec3f& delta) { return map.traceLine(start, delta); }

TraceHit traceRay(const WorldMap& map, const Vec3f& start, const Vec3f& delta, int n) { return map.traceRay(start, delta, n); }

bool onLadder(const WorldMap& map, const Vec3f& p) { return map.isOnLadder(p.x, p.y, p.z); }

} // namespace world
