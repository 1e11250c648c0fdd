// Hulls of a loaded map and of the other players, the face grid, and the box queries that move, test and
// push a player's box against them.
#include "world/world_arrays.h"
#include "world/world_map.h"

#include <algorithm>
#include <cmath>

namespace {

// Query hull list and the pooled moved body hulls: kept between queries so a move allocates nothing.
struct QueryScratch {
    std::vector<const CollisionHull*> hulls;
    std::vector<CollisionHull> moved;
};

QueryScratch& scratch()
{
    thread_local QueryScratch s;
    return s;
}

} // namespace

std::vector<Vec3d> WorldMap::faceToPolygon(const WorldSurface& s) const
{
    std::vector<Vec3d> out;
    if (s.vertexCount <= 2)
        return out;
    out.reserve(static_cast<std::size_t>(s.vertexCount));
    for (int i = 0; i < s.vertexCount; ++i) {
        const float* v = g_worldVertices.at(static_cast<std::size_t>(s.firstVertex + i));
        out.emplace_back(v[0], v[1], v[2]);
    }
    return out;
}

const CollisionHull* WorldMap::faceHull(const WorldSurface& s, int size) const
{
    return s.hulls.get(size, [&] { return faceToPolygon(s); });
}

void WorldMap::buildFaceHulls()
{
    for (const auto& s : surfaces)
        if (s)
            for (int h = 0; h < 3; ++h)
                faceHull(*s, h);
}

void WorldMap::buildBodyHulls(bool otherCrouching, bool moverCrouching)
{
    const float height = otherCrouching ? 38.0f : 60.0f;
    const double half = height / 2;
    const Vec3d box = moverCrouching ? kHullBoxes[1] : kHullBoxes[0];
    const double r = 34 * 0.5;
    auto& set = bodyHulls[otherCrouching ? 1 : 0][moverCrouching ? 1 : 0];
    set.clear();
    std::vector<Vec3d> topRing, bottomRing;
    for (int a = 0; a < 360; a += 30) {
        const float rad0 = static_cast<float>(a * 3.1415927410125732 / 180);
        const float rad1 = static_cast<float>((a + 30) * 3.1415927410125732 / 180);
        const float c0 = std::cos(rad0), s0 = std::sin(rad0), c1 = std::cos(rad1), s1 = std::sin(rad1);
        topRing.emplace_back(r * c0, r * s0, half);
        bottomRing.emplace_back(r * c0, r * s0, -half);
        const std::vector<Vec3d> side{{r * c0, r * s0, -half}, {r * c0, r * s0, half}, {r * c1, r * s1, half}, {r * c1, r * s1, -half}};
        set.push_back(buildFaceHull(side, box));
    }
    set.push_back(buildFaceHull(topRing, box));
    set.push_back(buildFaceHull(bottomRing, box));
}

void WorldMap::buildFaceGrid() { faceGrid = std::make_unique<FaceGrid>(surfaces, 100.0f); }

void WorldMap::releaseCollision() { faceGrid.reset(); }

namespace {

// A cell entry that names no face is skipped with a line on the map's console.
bool readableEntry(const WorldMap& map, const WorldSurface* s, const char* what)
{
    if (s)
        return true;
    if (map.console)
        map.console(what, 2);
    return false;
}

// The hull list of one query: the cell's surface hulls of size h, then each nearby player's body moved to it.
void gatherHulls(WorldMap& map, int h, const Vec3f& at, const std::vector<NearbyPlayer>& nearby, QueryScratch& q,
                 const char* what)
{
    q.hulls.clear();
    if (map.faceGrid)
        if (const FaceGrid::Cell* cell = map.faceGrid->cellAt(at))
            for (const WorldSurface* s : *cell)
                if (readableEntry(map, s, what))
                    if (const CollisionHull* hull = map.faceHull(*s, h))
                        q.hulls.push_back(hull);
    if (h > 1 || nearby.empty())
        return;
    const std::size_t need = nearby.size() * 14;
    if (q.moved.size() < need)
        q.moved.resize(need);
    std::size_t k = 0;
    for (const NearbyPlayer& p : nearby) {
        const Vec3d at(p.x, p.y, p.z);
        for (const CollisionHull& body : map.bodyHulls[p.crouching ? 1 : 0][static_cast<std::size_t>(h)]) {
            q.moved[k].assignTranslated(body, at);
            q.hulls.push_back(&q.moved[k++]);
        }
    }
}

int boundedHull(int h) { return h < 0 ? 0 : h > 2 ? 2 : h; }

// The cell of a move's end holds every face the box can meet while the move and its slides stay within 100
// units of that end (cells are grown by 100; the box reaches 30 from its centre). Moves up to this length
// are answered in one piece; longer ones are made of pieces this short, or a fast box would miss the walls
// that the end cell does not list and pass through them.
constexpr double kOneCellMove = 70;
constexpr double kPieceLength = 35;
constexpr double kLongestMove = 100000;
constexpr const char* kCollideError = "collideWithBoxes: erreur lecture face";

} // namespace

bool WorldMap::collideWithBoxes(int h, bool& onGround, bool& hitCeiling, bool& stepped,
                                const std::vector<NearbyPlayer>& nearby, const Vec3f& from, Vec3f& to)
{
    QueryScratch& q = scratch();
    const int hs = boundedHull(h);
    const Vec3d start(from.x, from.y, from.z), end(to.x, to.y, to.z);
    const double len = (end - start).length();
    if (!(len <= kLongestMove)) {
        // A NaN position or a move longer than any map: the box stays where it was.
        onGround = hitCeiling = stepped = false;
        to = from;
        return false;
    }
    if (len <= kOneCellMove) {
        gatherHulls(*this, hs, to, nearby, q, kCollideError);
        Vec3d target = end;
        const bool any = slideAndStep(q.hulls, onGround, hitCeiling, stepped, start, target);
        to = target.toFloat();
        return any;
    }
    const int pieces = static_cast<int>(std::ceil(len / kPieceLength));
    const Vec3d step = (end - start) * (1.0 / pieces);
    Vec3d cur = start;
    bool any = false;
    onGround = hitCeiling = stepped = false;
    for (int i = 0; i < pieces; ++i) {
        Vec3d target = cur + step;
        gatherHulls(*this, hs, target.toFloat(), nearby, q, kCollideError);
        bool g = false, c = false, s = false;
        any = slideAndStep(q.hulls, g, c, s, cur, target) || any;
        onGround = onGround || g;
        hitCeiling = hitCeiling || c;
        stepped = stepped || s;
        cur = target;
    }
    to = cur.toFloat();
    return any;
}

bool WorldMap::inBoxes(int h, const Vec3f& point, const std::vector<NearbyPlayer>& nearby)
{
    QueryScratch& q = scratch();
    gatherHulls(*this, boundedHull(h), point, nearby, q, "inBoxes: erreur lecture face");
    const Vec3d p(point.x, point.y, point.z);
    for (const CollisionHull* hull : q.hulls)
        if (hull->contains(p))
            return true;
    return false;
}

Vec3f WorldMap::getOutCollBox(int h, const Vec3f& point)
{
    Vec3d q(point.x, point.y, point.z);
    const FaceGrid::Cell* cell = faceGrid ? faceGrid->cellAt(point) : nullptr;
    if (!cell)
        return point;
    const int hs = boundedHull(h);
    for (int pass = 0; pass < 10; ++pass) {
        bool pushed = false;
        for (const WorldSurface* s : *cell) {
            if (!readableEntry(*this, s, "getOutCollBox: erreur lecture face"))
                continue;
            const CollisionHull* hull = faceHull(*s, hs);
            if (hull && hull->contains(q)) {
                q = hull->pushOut(q);
                pushed = true;
                break;
            }
        }
        if (!pushed)
            break;
    }
    return q.toFloat();
}

void collectNearbyPlayers(const std::vector<PlayerBody>& players, int localIndex, std::vector<NearbyPlayer>& out)
{
    if (localIndex < 0 || static_cast<std::size_t>(localIndex) >= players.size())
        return;
    const Vec3f& me = players[static_cast<std::size_t>(localIndex)].position;
    for (std::size_t i = 0; i < players.size(); ++i) {
        const PlayerBody& p = players[i];
        if (static_cast<int>(i) == localIndex || p.dead || !((p.position - me).length() < 200))
            continue;
        out.push_back({p.position.x, p.position.y, p.position.z, static_cast<uint8_t>(p.crouching ? 1 : 0)});
    }
}

namespace world {

BoxMove moveBox(WorldMap& map, HullSize size, const Vec3f& from, const Vec3f& to, const std::vector<NearbyPlayer>& nearby)
{
    BoxMove m;
    Vec3f end = to;
    m.hit = map.collideWithBoxes(size, m.onGround, m.hitCeiling, m.stepped, nearby, from, end);
    m.position = map.getOutCollBox(size, end);
    return m;
}

bool boxBlocked(WorldMap& map, HullSize size, const Vec3f& p, const std::vector<NearbyPlayer>& nearby)
{
    return map.inBoxes(size, p, nearby);
}

} // namespace world
