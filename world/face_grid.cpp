// Face grid construction, straight from each surface's box to the cells it belongs to, and cell lookup.
#include "world/face_grid.h"

#include "core/exceptions.h"
#include "world/world_arrays.h"
#include "world/world_map.h"

#include <algorithm>
#include <cmath>

namespace {

double bounded(double v)
{
    if (!(v >= -FaceGrid::kCoordinateLimit))
        return -FaceGrid::kCoordinateLimit; // NaN lands here too
    return std::min(v, FaceGrid::kCoordinateLimit);
}

// Box of a surface's vertices (bounded); false for a surface with fewer than three vertices.
bool surfaceBox(const WorldSurface& s, Vec3d& lo, Vec3d& hi)
{
    if (s.vertexCount <= 2)
        return false;
    for (int i = 0; i < s.vertexCount; ++i) {
        const float* v = g_worldVertices.at(static_cast<std::size_t>(s.firstVertex + i));
        const Vec3d p(bounded(v[0]), bounded(v[1]), bounded(v[2]));
        if (i == 0) {
            lo = hi = p;
        } else {
            lo.set(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
            hi.set(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
        }
    }
    return true;
}

double axis(const Vec3d& v, int a) { return a == 0 ? v.x : a == 1 ? v.y : v.z; }

} // namespace

int nextPowerOfTwo(float x)
{
    int r = 2;
    while (static_cast<float>(r) < x && r < (1 << 30))
        r *= 2;
    return r;
}

FaceGrid::FaceGrid(const std::vector<std::unique_ptr<WorldSurface>>& surfaces, float cs) : cellSize(cs)
{
    Vec3d lo, hi;
    for (const auto& s : surfaces) {
        Vec3d a, b;
        if (!s || !surfaceBox(*s, a, b))
            continue;
        if (!hasBounds) {
            lo = a;
            hi = b;
            hasBounds = true;
        } else {
            lo.set(std::min(lo.x, a.x), std::min(lo.y, a.y), std::min(lo.z, a.z));
            hi.set(std::max(hi.x, b.x), std::max(hi.y, b.y), std::max(hi.z, b.z));
        }
    }
    if (!hasBounds)
        return;
    origin = lo;
    for (int a = 0; a < 3; ++a)
        dims[a] = static_cast<int>((axis(hi, a) - axis(lo, a)) / cellSize + 1);
    const float extent = static_cast<float>(std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z}));
    top = nextPowerOfTwo(static_cast<float>(static_cast<int>(extent / cellSize + 1)));

    // The cells of each surface first, counted before anything is stored: a map whose surfaces would fill
    // too many entries is refused before it costs the memory.
    struct Span {
        WorldSurface* surface;
        int lo[3], hi[3];
    };
    std::vector<Span> spans;
    uint64_t entries = 0;
    for (const auto& s : surfaces) {
        Vec3d a, b;
        if (!s || !s->collidable || !surfaceBox(*s, a, b))
            continue;
        Span span{s.get(), {}, {}};
        uint64_t count = 1;
        for (int ax = 0; ax < 3; ++ax) {
            // Candidate index range, narrowed to the cells whose box grown by one cell overlaps the surface's.
            const double o = axis(origin, ax);
            int first = std::max(0, static_cast<int>(std::floor((axis(a, ax) - o) / cellSize)) - 2);
            int last = std::min(dims[ax] - 1, static_cast<int>(std::ceil((axis(b, ax) - o) / cellSize)) + 1);
            while (first <= last && !(o + double(cellSize) * (first + 2) >= axis(a, ax)))
                ++first;
            while (last >= first && !(o + double(cellSize) * (last - 1) <= axis(b, ax)))
                --last;
            span.lo[ax] = first;
            span.hi[ax] = last;
            count *= static_cast<uint64_t>(std::max(0, last - first + 1));
        }
        if (count == 0)
            continue;
        entries += count;
        if (entries > kMaxEntries)
            throw basic_exception::format(ErrorKind::Limit,
                                          "face grid: the map's surfaces fill more than %zu cell entries (the limit)",
                                          kMaxEntries);
        spans.push_back(span);
    }
    cells_.reserve(static_cast<std::size_t>(std::min<uint64_t>(entries, 1u << 16)));
    for (const Span& sp : spans)
        for (int i = sp.lo[0]; i <= sp.hi[0]; ++i)
            for (int j = sp.lo[1]; j <= sp.hi[1]; ++j)
                for (int k = sp.lo[2]; k <= sp.hi[2]; ++k)
                    cells_[key(i, j, k)].push_back(sp.surface);
}

const FaceGrid::Cell* FaceGrid::cell(int i, int j, int k) const
{
    if (i < 0 || j < 0 || k < 0 || i >= dims[0] || j >= dims[1] || k >= dims[2])
        return nullptr;
    auto it = cells_.find(key(i, j, k));
    return it == cells_.end() ? nullptr : &it->second;
}

const FaceGrid::Cell* FaceGrid::cellNear(const Vec3f& p) const
{
    const double fi = (double(p.x) - origin.x) / cellSize;
    const double fj = (double(p.y) - origin.y) / cellSize;
    const double fk = (double(p.z) - origin.z) / cellSize;
    if (!(fi > -1 && fi < dims[0] && fj > -1 && fj < dims[1] && fk > -1 && fk < dims[2]))
        return nullptr;
    return cell(static_cast<int>(fi), static_cast<int>(fj), static_cast<int>(fk));
}

const FaceGrid::Cell* FaceGrid::cellAt(const Vec3f& p)
{
    // Compared in double before any conversion: a NaN or huge position is simply out of range.
    const double fi = (double(p.x) - origin.x) / cellSize;
    const double fj = (double(p.y) - origin.y) / cellSize;
    const double fk = (double(p.z) - origin.z) / cellSize;
    if (!(fi > -1 && fi < dims[0] && fj > -1 && fj < dims[1] && fk > -1 && fk < dims[2]))
        return lastCell;
    const Cell* c = cell(static_cast<int>(fi), static_cast<int>(fj), static_cast<int>(fk));
    lastCell = c ? c : &empty_;
    return lastCell;
}
