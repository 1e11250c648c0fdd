// Face grid construction, straight from each surface's box to the cells it belongs to (counted, then filled
// into one entry array), and cell lookup.
#include "world/face_grid.h"

#include "core/exceptions.h"
#include "platform/core/prefault.h"
#include "world/world_arrays.h"
#include "world/world_map.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

float bounded(float v)
{
    constexpr float limit = static_cast<float>(FaceGrid::kCoordinateLimit);
    if (!(v >= -limit))
        return -limit; // NaN lands here too
    return std::min(v, limit);
}

// Start of a key's probe in a table of `size` slots (a power of two).
std::size_t hashOf(int64_t key, std::size_t size)
{
    const uint64_t x = static_cast<uint64_t>(key) * 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(x ^ (x >> 31)) & (size - 1);
}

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
    const std::vector<SurfaceBox> boxes = fitBox(surfaces);
    if (!hasBounds)
        return;
    std::vector<uint32_t> sparseTally = fillEntries(spansOf(boxes, surfaces.size()));
    shareLists(dense_ ? where_ : sparseTally, sparseTally, surfaces);
}

// The box of every surface (origin, cells per axis, the enclosing power-of-two cube), and the boxes of the
// collidable ones, each surface's vertices read once.
std::vector<FaceGrid::SurfaceBox> FaceGrid::fitBox(const Surfaces& surfaces)
{
    std::vector<SurfaceBox> boxes;
    boxes.reserve(surfaces.size());
    float lo[3] = {}, hi[3] = {};
    for (std::size_t n = 0; n < surfaces.size(); ++n) {
        const WorldSurface* s = surfaces[n].get();
        if (!s || s->vertexCount <= 2)
            continue;
        SurfaceBox b{static_cast<uint32_t>(n), {}, {}};
        const float* v = g_worldVertices.at(static_cast<std::size_t>(s->firstVertex));
        for (int a = 0; a < 3; ++a)
            b.lo[a] = b.hi[a] = bounded(v[a]);
        for (int i = 1; i < s->vertexCount; ++i) {
            v += 3;
            for (int a = 0; a < 3; ++a) {
                const float c = bounded(v[a]);
                b.lo[a] = std::min(b.lo[a], c);
                b.hi[a] = std::max(b.hi[a], c);
            }
        }
        for (int a = 0; a < 3; ++a) {
            lo[a] = hasBounds ? std::min(lo[a], b.lo[a]) : b.lo[a];
            hi[a] = hasBounds ? std::max(hi[a], b.hi[a]) : b.hi[a];
        }
        hasBounds = true;
        if (s->collidable)
            boxes.push_back(b);
    }
    if (!hasBounds)
        return boxes;
    origin = Vec3d(lo[0], lo[1], lo[2]);
    for (int a = 0; a < 3; ++a)
        dims[a] = static_cast<int>((double(hi[a]) - double(lo[a])) / cellSize + 1);
    const float extent = static_cast<float>(std::max({double(hi[0]) - lo[0], double(hi[1]) - lo[1], double(hi[2]) - lo[2]}));
    top = nextPowerOfTwo(static_cast<float>(static_cast<int>(extent / cellSize + 1)));
    return boxes;
}

// The cells of each surface, counted before anything is stored: a map whose surfaces would fill too many
// entries is refused before it costs the memory.
std::vector<FaceGrid::Span> FaceGrid::spansOf(const std::vector<SurfaceBox>& boxes, std::size_t surfaceCount)
{
    std::vector<Span> spans;
    spans.reserve(boxes.size());
    uint64_t entries = 0;
    const std::size_t limit = entryLimit(surfaceCount);
    const double cs = cellSize, inv = 1.0 / cs;
    for (const SurfaceBox& box : boxes) {
        Span span{box.surface, {}, {}};
        uint64_t count = 1;
        for (int ax = 0; ax < 3; ++ax) {
            // Candidate index range, a step wider than the quotients give (truncation is a floor here: every
            // box lies at or above the origin), narrowed to the cells whose box grown by one cell overlaps the
            // surface's.
            const double o = axis(origin, ax), a = box.lo[ax], b = box.hi[ax], cells = dims[ax];
            int first = std::max(0, static_cast<int>(std::min((a - o) * inv, cells)) - 3);
            int last = std::min(dims[ax] - 1, static_cast<int>(std::min((b - o) * inv, cells)) + 3);
            while (first <= last && !(o + cs * (first + 2) >= a))
                ++first;
            while (last >= first && !(o + cs * (last - 1) <= b))
                --last;
            span.lo[ax] = first;
            span.hi[ax] = last;
            count *= static_cast<uint64_t>(std::max(0, last - first + 1));
        }
        if (count == 0)
            continue;
        entries += count;
        if (entries > limit)
            throw basic_exception::format(ErrorKind::Limit,
                                          "face grid: the map's %zu surfaces fill more than %zu cell entries (the limit)",
                                          surfaceCount, limit);
        spans.push_back(span);
    }
    entryCount_ = static_cast<std::size_t>(entries);
    return spans;
}

// Each span adds one to a box of cells: +1 and -1 at its eight corners of a difference table, whose running
// sums along the three axes then give every cell's count, at a cost in spans and cells, not in entries.
void FaceGrid::countDense(const std::vector<Span>& spans)
{
    const std::size_t n0 = static_cast<std::size_t>(dims[0]) + 1, n1 = static_cast<std::size_t>(dims[1]) + 1,
                      n2 = static_cast<std::size_t>(dims[2]) + 1;
    std::vector<int32_t> diff(n0 * n1 * n2, 0);
    for (const Span& sp : spans)
        for (int c = 0; c < 8; ++c) {
            const std::size_t i = static_cast<std::size_t>(c & 1 ? sp.hi[0] + 1 : sp.lo[0]);
            const std::size_t j = static_cast<std::size_t>(c & 2 ? sp.hi[1] + 1 : sp.lo[1]);
            const std::size_t k = static_cast<std::size_t>(c & 4 ? sp.hi[2] + 1 : sp.lo[2]);
            diff[(i * n1 + j) * n2 + k] += (__builtin_popcount(static_cast<unsigned>(c)) & 1) ? -1 : 1;
        }
    for (std::size_t i = 0; i < n0; ++i)
        for (std::size_t j = 0; j < n1; ++j)
            for (std::size_t k = 1; k < n2; ++k)
                diff[(i * n1 + j) * n2 + k] += diff[(i * n1 + j) * n2 + k - 1];
    for (std::size_t i = 0; i < n0; ++i)
        for (std::size_t j = 1; j < n1; ++j)
            for (std::size_t k = 0; k < n2; ++k)
                diff[(i * n1 + j) * n2 + k] += diff[(i * n1 + j - 1) * n2 + k];
    for (std::size_t i = 1; i < n0; ++i)
        for (std::size_t j = 0; j < n1; ++j)
            for (std::size_t k = 0; k < n2; ++k)
                diff[(i * n1 + j) * n2 + k] += diff[((i - 1) * n1 + j) * n2 + k];
    uint32_t* count = where_.data();
    for (std::size_t i = 0; i + 1 < n0; ++i)
        for (std::size_t j = 0; j + 1 < n1; ++j)
            for (std::size_t k = 0; k + 1 < n2; ++k)
                *count++ = static_cast<uint32_t>(diff[(i * n1 + j) * n2 + k]);
}

// Count, then fill: each cell's members end up side by side, in surface order, with no allocation per
// cell. A box of cells not much larger than the entries is a table indexed by key; a sparse one (faces
// far apart) keeps only its occupied cells and finds them through a hash of their keys. Each cell's tally
// then stands where the next cell's members start; the sparse tallies are given back (the dense ones are
// where_).
std::vector<uint32_t> FaceGrid::fillEntries(const std::vector<Span>& spans)
{
    auto eachEntry = [&](auto&& visit) {
        for (const Span& sp : spans)
            for (int i = sp.lo[0]; i <= sp.hi[0]; ++i)
                for (int j = sp.lo[1]; j <= sp.hi[1]; ++j)
                    for (int k = sp.lo[2]; k <= sp.hi[2]; ++k)
                        visit(key(i, j, k), sp.surface);
    };
    const uint64_t boxCells = uint64_t(dims[0]) * uint64_t(dims[1]) * uint64_t(dims[2]);
    dense_ = boxCells <= 2 * uint64_t(entryCount_) + 4096;
    std::vector<uint32_t> sparseTally;
    std::vector<uint32_t>& tally = dense_ ? where_ : sparseTally; // members per cell, then where the next goes
    if (dense_) {
        where_.resize(static_cast<std::size_t>(boxCells));
        countDense(spans);
    } else {
        hashKeys_.assign(1024, -1);
        hashSlots_.assign(1024, 0);
        eachEntry([&](int64_t k, uint32_t) {
            const uint32_t slot = sparseSlot(k);
            if (slot == sparseTally.size())
                sparseTally.push_back(0);
            ++sparseTally[slot];
        });
    }
    uint32_t run = 0;
    for (uint32_t& c : tally) {
        const uint32_t n = c;
        c = run;
        run += n;
    }
    entries_.reset(new uint32_t[entryCount_ + 1]); // filled below, every slot once
    prefaultForWrite(entries_.get(), (entryCount_ + 1) * sizeof(uint32_t)); // filled in scattered order
    uint32_t* const out = entries_.get();
    if (dense_) {
        // Slab by slab of the first axis: a slab's cells have their members side by side, so the stores of one
        // slab stay within a few cache-resident kilobytes instead of landing anywhere in the entry array. The
        // spans of each slab are taken in their own order, so every cell still lists its members in surface
        // order.
        const std::size_t slabs = static_cast<std::size_t>(dims[0]);
        std::vector<uint32_t> slabFirst(slabs + 1, 0);
        for (const Span& sp : spans)
            for (int i = sp.lo[0]; i <= sp.hi[0]; ++i)
                ++slabFirst[static_cast<std::size_t>(i) + 1];
        for (std::size_t i = 0; i < slabs; ++i)
            slabFirst[i + 1] += slabFirst[i];
        std::vector<uint32_t> slabSpans(slabFirst[slabs]);
        {
            std::vector<uint32_t> at(slabFirst.begin(), slabFirst.end() - 1);
            for (uint32_t n = 0; n < spans.size(); ++n)
                for (int i = spans[n].lo[0]; i <= spans[n].hi[0]; ++i)
                    slabSpans[at[static_cast<std::size_t>(i)]++] = n;
        }
        uint32_t* const next = where_.data(); // in locals: the stores cannot move them
        const std::size_t slabCells = static_cast<std::size_t>(dims[1]) * static_cast<std::size_t>(dims[2]);
        for (std::size_t i = 0; i < slabs; ++i) {
            {
                // The slab's run written once in order first: the scattered stores below then find their
                // lines in the cache instead of fetching each from memory.
                const std::size_t from = next[i * slabCells];
                const std::size_t to = i + 1 < slabs ? next[(i + 1) * slabCells] : entryCount_;
                std::memset(out + from, 0, (to - from) * sizeof(uint32_t));
            }
            for (uint32_t n = slabFirst[i]; n < slabFirst[i + 1]; ++n) {
                const Span& sp = spans[slabSpans[n]];
                for (int j = sp.lo[1]; j <= sp.hi[1]; ++j)
                    for (int k = sp.lo[2]; k <= sp.hi[2]; ++k)
                        out[next[key(static_cast<int>(i), j, k)]++] = sp.surface;
            }
        }
    } else {
        eachEntry([&](int64_t k, uint32_t s) { out[sparseTally[sparseSlot(k)]++] = s; });
    }
    return sparseTally;
}

// Cells become list numbers: a cell with the same members as the cell before it on one of the axes (or,
// sparse, as the list before) shares that list, so a face spanning thousands of cells fills one; the
// others' members move down over the shared.
void FaceGrid::shareLists(std::vector<uint32_t>& tally, std::vector<uint32_t>& sparseTally, const Surfaces& surfaces)
{
    std::vector<uint32_t> listStarts;
    uint32_t start = 0, kept = 0;
    const std::size_t strideJ = static_cast<std::size_t>(dims[2]), strideI = strideJ * static_cast<std::size_t>(dims[1]);
    auto sameAs = [&](uint32_t list, uint32_t from, uint32_t n) {
        if (list == 0)
            return false;
        const uint32_t at = listStarts[list - 1];
        const uint32_t end = list < listStarts.size() ? listStarts[list] : kept;
        return end - at == n && std::equal(&entries_[from], &entries_[from] + n, &entries_[at]);
    };
    for (std::size_t c = 0; c < tally.size(); ++c) {
        const uint32_t end = tally[c];
        const uint32_t n = end - start;
        uint32_t list = 0;
        if (n > 0) {
            ++occupied_;
            const uint32_t previous = static_cast<uint32_t>(listStarts.size());
            if (!dense_)
                list = sameAs(previous, start, n) ? previous : 0;
            else if (c % strideJ && sameAs(tally[c - 1], start, n))
                list = tally[c - 1];
            else if (c % strideI >= strideJ && sameAs(tally[c - strideJ], start, n))
                list = tally[c - strideJ];
            else if (c >= strideI && sameAs(tally[c - strideI], start, n))
                list = tally[c - strideI];
            if (!list) {
                if (kept != start)
                    std::copy(&entries_[start], &entries_[start] + n, &entries_[kept]);
                listStarts.push_back(kept);
                kept += n;
                list = static_cast<uint32_t>(listStarts.size());
            }
        }
        tally[c] = list;
        start = end;
    }
    if (kept < entryCount_ / 2) {
        std::unique_ptr<uint32_t[]> fitted(new uint32_t[kept + 1]);
        std::copy(&entries_[0], &entries_[0] + kept, &fitted[0]);
        entries_ = std::move(fitted);
    }
    if (!dense_)
        for (std::size_t h = 0; h < hashKeys_.size(); ++h)
            if (hashKeys_[h] >= 0)
                hashSlots_[h] = sparseTally[hashSlots_[h]];
    lists_.resize(listStarts.size() + 1);
    for (std::size_t l = 0; l < lists_.size(); ++l) {
        lists_[l].first_ = entries_.get() + (l < listStarts.size() ? listStarts[l] : kept);
        lists_[l].surfaces_ = surfaces.data();
    }
}

uint32_t FaceGrid::sparseSlot(int64_t k)
{
    if ((hashUsed_ + 1) * 2 > hashKeys_.size()) {
        std::vector<int64_t> keys(hashKeys_.size() * 2, -1);
        std::vector<uint32_t> slots(keys.size(), 0);
        for (std::size_t i = 0; i < hashKeys_.size(); ++i)
            if (hashKeys_[i] >= 0)
                for (std::size_t h = hashOf(hashKeys_[i], keys.size());; h = (h + 1) & (keys.size() - 1))
                    if (keys[h] < 0) {
                        keys[h] = hashKeys_[i];
                        slots[h] = hashSlots_[i];
                        break;
                    }
        hashKeys_.swap(keys);
        hashSlots_.swap(slots);
    }
    for (std::size_t h = hashOf(k, hashKeys_.size());; h = (h + 1) & (hashKeys_.size() - 1)) {
        if (hashKeys_[h] == k)
            return hashSlots_[h];
        if (hashKeys_[h] < 0) {
            hashKeys_[h] = k;
            hashSlots_[h] = static_cast<uint32_t>(hashUsed_++);
            return hashSlots_[h];
        }
    }
}

uint32_t FaceGrid::listOf(int64_t k) const
{
    if (dense_)
        return where_[static_cast<std::size_t>(k)];
    if (hashKeys_.empty())
        return 0;
    for (std::size_t h = hashOf(k, hashKeys_.size());; h = (h + 1) & (hashKeys_.size() - 1)) {
        if (hashKeys_[h] == k)
            return hashSlots_[h];
        if (hashKeys_[h] < 0)
            return 0;
    }
}

std::size_t FaceGrid::storageBytes() const
{
    const std::size_t kept = lists_.empty() ? 0 : static_cast<std::size_t>(lists_.back().first_ - entries_.get());
    return where_.capacity() * sizeof(uint32_t) + lists_.capacity() * sizeof(Cell) + kept * sizeof(uint32_t) +
           hashKeys_.capacity() * sizeof(int64_t) + hashSlots_.capacity() * sizeof(uint32_t);
}

const FaceGrid::Cell* FaceGrid::cell(int i, int j, int k) const
{
    if (i < 0 || j < 0 || k < 0 || i >= dims[0] || j >= dims[1] || k >= dims[2] || lists_.empty())
        return nullptr;
    const uint32_t list = listOf(key(i, j, k));
    return list ? &lists_[list - 1] : nullptr;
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
    lastCell = c ? c : &empty_[0];
    return lastCell;
}
