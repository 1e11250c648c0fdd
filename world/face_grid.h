// The face grid: collidable surfaces indexed by cubic cells, so a box query looks at one cell's surfaces.
#pragma once

#include "core/vec3.h"

#include <cstdint>
#include <memory>
#include <vector>

struct WorldSurface;

// Smallest of 2, 4, 8, ... not less than x.
int nextPowerOfTwo(float x);

class FaceGrid {
public:
    // The members of one cell, in surface-list order. Cells lie side by side in the grid's cell table and
    // their members side by side in one entry array, so a cell is only where its members start: they end
    // where the next cell's start.
    class Cell {
    public:
        using const_iterator = WorldSurface* const*;
        const_iterator begin() const { return first_; }
        const_iterator end() const { return (this + 1)->first_; }
        std::size_t size() const { return static_cast<std::size_t>(end() - begin()); }
        bool empty() const { return begin() == end(); }
        WorldSurface* operator[](std::size_t i) const { return first_[i]; }
        operator std::vector<WorldSurface*>() const { return {begin(), end()}; }

        Cell() = default;

    private:
        friend class FaceGrid;
        explicit Cell(std::size_t counted) : counted_(counted) {}
        union {
            WorldSurface* const* first_ = nullptr;
            std::size_t counted_; // while the grid is built: members counted, then where the next one goes
        };
    };

    // Indexes the collidable surfaces of the list. A surface belongs to every cell whose box, grown by one
    // cell on every side, overlaps the box of its vertices. Coordinates are bounded first, so a stray far
    // vertex cannot make the grid huge; only cells holding surfaces cost memory when the grid is sparse.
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
    // Cells that hold at least one surface, and the entries of all cells together.
    std::size_t storedCells() const { return occupied_; }
    std::size_t storedEntries() const { return entryCount_; }
    // Heap bytes of the cell table, the entries and the lookup of a sparse grid.
    std::size_t storageBytes() const;

    Vec3d origin;
    float cellSize = 100;
    int dims[3] = {0, 0, 0};
    int top = 2;               // cells per axis of the enclosing power-of-two cube
    bool hasBounds = false;    // false for a map without a surface of three vertices
    const Cell* lastCell = nullptr;

    // Coordinates beyond this are clamped before they are indexed (maps lie well inside).
    static constexpr double kCoordinateLimit = 65536;
    // A map whose surfaces would fill more cell entries than this is refused at load (a Limit error), before
    // any is stored. The dense 37,000-face block world fills 1.15 million.
    static constexpr std::size_t kMaxEntries = std::size_t(1) << 23;

private:
    int64_t key(int i, int j, int k) const { return (int64_t(i) * dims[1] + j) * dims[2] + k; }
    // Position in cells_ of the cell with this key, or -1 when it holds nothing.
    int64_t slotOf(int64_t key) const;
    // Sparse grids: the place in cells_ of a key, added when new (open addressing, linear probing).
    uint32_t sparseSlot(int64_t key);

    std::vector<Cell> cells_; // one per cell of the box (dense) or per occupied cell (sparse), then an end
    std::unique_ptr<WorldSurface*[]> entries_; // every cell's members, cell after cell
    std::size_t entryCount_ = 0;
    bool dense_ = true;                // cells_ indexed by key; otherwise through the table below
    std::vector<int64_t> hashKeys_;    // -1: free slot
    std::vector<uint32_t> hashSlots_;
    std::size_t hashUsed_ = 0;
    std::size_t occupied_ = 0;
    Cell empty_[2];                    // an in-range cell without members
};
