// The face grid: collidable surfaces indexed by cubic cells, so a box query looks at one cell's surfaces.
#pragma once

#include "core/vec3.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

struct WorldSurface;

// Smallest of 2, 4, 8, ... not less than x.
int nextPowerOfTwo(float x);

class FaceGrid {
public:
    using Cell = std::vector<WorldSurface*>;

    // Indexes the collidable surfaces of the list. A surface belongs to every cell whose box, grown by one
    // cell on every side, overlaps the box of its vertices. Only cells holding surfaces are stored, and
    // coordinates are bounded first, so a stray far vertex cannot make the grid huge.
    FaceGrid(const std::vector<std::unique_ptr<WorldSurface>>& surfaces, float cellSize);

    // The cell holding p (indexes truncated toward zero); outside the grid, the cell of the previous in-range
    // lookup, or null when there was none.
    const Cell* cellAt(const Vec3f& p);

    // The cell holding p without touching lastCell; null outside the grid or for a cell without members.
    const Cell* cellNear(const Vec3f& p) const;
    // Members of cell (i, j, k), or null when the cell holds none (or lies outside).
    const Cell* cell(int i, int j, int k) const;
    // Cells that hold at least one surface.
    std::size_t storedCells() const { return cells_.size(); }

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
    std::unordered_map<int64_t, Cell> cells_;
    Cell empty_;
};
