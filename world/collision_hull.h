// Collision hulls: a convex face expanded by a box (Minkowski sum), and the segment and point tests on them.
#pragma once

#include "core/vec3.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// One face of a hull (or of a hit box): its vertices in order, then its unit outward normal as the last element.
using HullFace = std::vector<Vec3d>;

// Box extents by which the surfaces are expanded, indexed by HullSize.
inline constexpr Vec3d kHullBoxes[3] = {{34, 34, 60}, {34, 34, 38}, {10, 10, 10}};

// A convex solid: every box of boxSize centred inside it overlaps the source face. The faces are kept in one
// flat array (each face's vertices followed by its normal), so a hull costs two allocations, not one per face.
class CollisionHull {
public:
    CollisionHull() = default;
    CollisionHull(const std::vector<HullFace>& faces, double margin, const Vec3d& sourcePoint,
                  const Vec3d& sourceNormal, const Vec3d& boxSize);

    // Appends one face (vertices then normal); call computeBounds once all are in.
    void addFace(const Vec3d* elements, std::size_t count);
    void computeBounds(double margin);
    void shrinkToFit()
    {
        elements_.shrink_to_fit();
        faceEnds_.shrink_to_fit();
    }

    std::size_t faceCount() const { return faceEnds_.size(); }
    // Elements of face i: vertices then the normal.
    const Vec3d* faceData(std::size_t i) const { return elements_.data() + faceStart(i); }
    std::size_t faceSize(std::size_t i) const { return faceEnds_[i] - faceStart(i); }
    HullFace face(std::size_t i) const { return HullFace(faceData(i), faceData(i) + faceSize(i)); }

    CollisionHull translated(const Vec3d& offset) const;
    // Becomes a copy of src moved by offset, reusing this hull's storage (the queries pool their moved hulls).
    void assignTranslated(const CollisionHull& src, const Vec3d& offset);

    bool boundsContain(const Vec3d& p) const
    {
        return mins.x <= p.x && p.x <= maxs.x && mins.y <= p.y && p.y <= maxs.y && mins.z <= p.z && p.z <= maxs.z;
    }
    // First face (in construction order) that the segment S + t*D enters from its front.
    bool segmentHits(const Vec3d& s, const Vec3d& d, double& t, Vec3d& normal) const;
    bool contains(const Vec3d& p) const;
    Vec3d pushOut(const Vec3d& p) const;

    Vec3d mins{1e300, 1e300, 1e300}, maxs{-1e300, -1e300, -1e300}; // empty until a face is added
    Vec3d sourcePoint, sourceNormal, boxSize;

private:
    std::size_t faceStart(std::size_t i) const { return i == 0 ? 0 : faceEnds_[i - 1]; }
    std::vector<Vec3d> elements_;
    std::vector<uint32_t> faceEnds_;
};

// The three hulls of a map face, indexed by HullSize, each built the first time a query asks for it: a map
// of tens of thousands of faces loads without building (and holding) the hulls of every face, of which a
// game visits a part. The three slots themselves are made with the first hull, so a face no query visits
// costs one pointer. The frame makes every query, so the slots are plain pointers.
class FaceHulls {
public:
    FaceHulls() = default;
    FaceHulls(const FaceHulls&) = delete;
    FaceHulls& operator=(const FaceHulls&) = delete;
    ~FaceHulls() { clear(); }

    // The hull of box `size` (0..2), built from polygon() at the first call; null for a polygon of fewer
    // than three distinct points.
    template <class PolygonSource>
    const CollisionHull* get(int size, PolygonSource&& polygon) const
    {
        const CollisionHull* h = slots_ ? slots_->hull[static_cast<std::size_t>(size)] : nullptr;
        if (!h)
            h = build(size, polygon());
        return h == noHull() ? nullptr : h;
    }
    // The hull of `size` if it has been built (null otherwise, or when it has no faces).
    const CollisionHull* built(int size) const
    {
        const CollisionHull* h = slots_ ? slots_->hull[static_cast<std::size_t>(size)] : nullptr;
        return h == noHull() ? nullptr : h;
    }
    // Drops the built hulls; the next get builds them again.
    void clear();

private:
    struct Slots {
        std::array<const CollisionHull*, 3> hull{};
    };
    static const CollisionHull* noHull();
    const CollisionHull* build(int size, const std::vector<Vec3d>& polygon) const;
    mutable Slots* slots_ = nullptr;
};

// Unit normal from the first three usable points (clockwise seen from the front gives the front normal);
// (0, 0, 1) when there are not three.
Vec3d polygonNormal(const Vec3d* points, std::size_t count);
inline Vec3d polygonNormal(const std::vector<Vec3d>& points) { return polygonNormal(points.data(), points.size()); }

// The hull of a planar convex polygon and an axis-aligned box of extents `box` centred on the origin.
// A polygon with fewer than three distinct points gives a hull without faces (its bounds contain nothing).
CollisionHull buildFaceHull(const std::vector<Vec3d>& polygon, const Vec3d& box);

// Segment tests that count only a face entered from its front, with 0.1 units of tolerance along the normal.
bool segmentHitsTriangle(const Vec3d& a, const Vec3d& b, const Vec3d& c, const Vec3d& n, const Vec3d& s,
                         const Vec3d& d, double& t);
bool segmentHitsPolygon(const Vec3d* face, std::size_t count, const Vec3d& s, const Vec3d& d, double& t, Vec3d& normal);
inline bool segmentHitsPolygon(const HullFace& face, const Vec3d& s, const Vec3d& d, double& t, Vec3d& normal)
{
    return segmentHitsPolygon(face.data(), face.size(), s, d, t, normal);
}

// Earliest hull entered by the move S..S+D (fraction along D and the face normal). Hulls are tested only when
// the move passes through their bounds.
bool sweepAgainstHulls(const std::vector<const CollisionHull*>& hulls, const Vec3d& s, const Vec3d& d, double& fraction,
                       Vec3d& normal);

// Moves from cur toward target in up to three slides; target receives the final position. Flags: ground
// (normal within 60 degrees of up), ceiling, and a step-up probe that found room over a vertical face.
bool slideAndStep(const std::vector<const CollisionHull*>& hulls, bool& onGround, bool& hitCeiling,
                  bool& stepped, Vec3d cur, Vec3d& target);

// cos 60 degrees as the game evaluates it in single precision.
float groundCosine();
