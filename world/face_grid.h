// The face grid: collidable surfaces indexed by cubic cells, so a box query looks at one cell's surfaces.
#pragma once

#include "core/vec3.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

struct WorldSurface;

// Smallest of 2, 4, 8, ... not less than x.
int nextPowerOfTwo(float x);

class FaceGrid {
public:
    // The members of one cell, in surface-list order. Member lists lie side by side in the grid's list table
    // and their surface numbers side by side in one entry array, so a list is only where its members start:
    // they end where the next list's start. Neighbouring cells with the same members share one list.
    class Cell {
    public:
        class const_iterator {
        public:
            WorldSurface* operator*() const { return surfaces_[*at_].get(); }
            const_iterator& operator++()
            {
                ++at_;
                return *this;
            }
            bool operator==(const const_iterator& o) const { return at_ == o.at_; }
            bool operator!=(const const_iterator& o) const { return at_ != o.at_; }

        private:
            friend class Cell;
            const_iterator(const uint32_t* at, const std::unique_ptr<WorldSurface>* surfaces) : at_(at), surfaces_(surfaces) {}
            const uint32_t* at_;
            const std::unique_ptr<WorldSurface>* surfaces_;
        };
        const_iterator begin() const { return {first_, surfaces_}; }
        const_iterator end() const { return {(this + 1)->first_, surfaces_}; }
        std::size_t size() const { return static_cast<std::size_t>((this + 1)->first_ - first_); }
        bool empty() const { return size() == 0; }
        WorldSurface* operator[](std::size_t i) const { return surfaces_[first_[i]].get(); }
        operator std::vector<WorldSurface*>() const
        {
            std::vector<WorldSurface*> out;
            out.reserve(size());
            for (WorldSurface* s : *this)
                out.push_back(s);
            return out;
        }

    private:
        friend class FaceGrid;
        const uint32_t* first_ = nullptr;
        const std::unique_ptr<WorldSurface>* surfaces_ = nullptr;
    };

    // Indexes the collidable surfaces of the list. A surface belongs to every cell whose box, grown by one
    // cell on every side, overlaps the box of its vertices. Coordinates are bounded first, so a stray far
    // vertex cannot make the grid huge; only cells holding surfaces cost memory when the grid is sparse.
    // Cells name surfaces by their place in the list, which must therefore outlive the grid unchanged.
    FaceGrid(const std::vector<std::unique_ptr<WorldSurface>>& surfaces, float cellSize);
    FaceGrid(const FaceGrid&) = delete;
    FaceGrid& operator=(const FaceGrid&) = delete;

    // The cell holding p (indexes truncated toward zero); outside the grid, the cell of the previous in-range
    // lookup, or null when there was none.
    const Cell* cellAt(const Vec3f& p);

    // The cell holding p without touching lastCell; null outside the grid or for a cell without members.
    const Cell* cellNear(const Vec3f& p) const;
    // Members of cell (i, j, k), or null when the cell holds none (or lies outside).
    const Cell* cell(int i, int j, int k) const;
    // Cells that hold at least one surface, and the members of all cells together.
    std::size_t storedCells() const { return occupied_; }
    std::size_t storedEntries() const { return entryCount_; }
    // Heap bytes of the cell lookup, the member lists and their entries.
    std::size_t storageBytes() const;

    Vec3d origin;
    float cellSize = 100;
    int dims[3] = {0, 0, 0};
    int top = 2;               // cells per axis of the enclosing power-of-two cube
    bool hasBounds = false;    // false for a map without a surface of three vertices
    const Cell* lastCell = nullptr;

    // Coordinates beyond this are clamped before they are indexed (maps lie well inside).
    static constexpr double kCoordinateLimit = 65536;
    // A map whose surfaces would fill more cell entries than entryLimit allows is refused at load (a Limit
    // error), before any is stored. Real maps fill a few dozen per surface (the dense 37,000-face block world
    // 1.15 million, 31 each); the floor keeps a small map with a few large faces, a sky box, well inside,
    // and the share per surface makes the cost of a grid grow with the file, whatever its faces span.
    static constexpr std::size_t kMaxEntries = std::size_t(1) << 23;
    static constexpr std::size_t kEntryFloor = std::size_t(1) << 19;
    static constexpr std::size_t kEntriesPerSurface = 64;
    static std::size_t entryLimit(std::size_t surfaces)
    {
        return std::min(kMaxEntries, kEntryFloor + kEntriesPerSurface * std::min(surfaces, kMaxEntries));
    }

private:
    int64_t key(int i, int j, int k) const { return (int64_t(i) * dims[1] + j) * dims[2] + k; }
    // Sparse grids: the number of a key's cell, added when new (open addressing, linear probing); once built,
    // the table holds list numbers + 1 as where_ does.
    uint32_t sparseSlot(int64_t key);
    // Number + 1 of the list of the cell with this key, 0 when it holds nothing.
    uint32_t listOf(int64_t key) const;

    // The construction's steps, in order.
    using Surfaces = std::vector<std::unique_ptr<WorldSurface>>;
    // Bounded box of a collidable surface's vertices (floats hold the bounded coordinates exactly).
    struct SurfaceBox {
        uint32_t surface;
        float lo[3], hi[3];
    };
    struct Span {
        uint32_t surface;
        int lo[3], hi[3];
    };
    std::vector<SurfaceBox> fitBox(const Surfaces& surfaces);
    std::vector<Span> spansOf(const std::vector<SurfaceBox>& boxes, std::size_t surfaceCount);
    // Members per cell of the dense box, from the spans' corners rather than cell by cell.
    void countDense(const std::vector<Span>& spans);
    std::vector<uint32_t> fillEntries(const std::vector<Span>& spans);
    void shareLists(std::vector<uint32_t>& tally, std::vector<uint32_t>& sparseTally, const Surfaces& surfaces);

    bool dense_ = true;             // where_ covers the whole box; otherwise the table below holds the cells
    std::vector<uint32_t> where_;   // per cell of the box: number + 1 of its list, 0 for none
    std::vector<int64_t> hashKeys_; // -1: free slot
    std::vector<uint32_t> hashSlots_;
    std::size_t hashUsed_ = 0;
    std::vector<Cell> lists_;       // distinct member lists, then an end
    std::unique_ptr<uint32_t[]> entries_; // surface numbers of every list, list after list
    std::size_t entryCount_ = 0;    // cell entries the surfaces fill (shared lists count once per cell)
    std::size_t occupied_ = 0;
    Cell empty_[2];                 // an in-range cell without members
};
