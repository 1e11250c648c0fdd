// A coarse depth grid of the window filled by opaque faces taken nearest first: a face whose every pixel
// lies behind faces already taken is left out of the draw without changing a pixel of the frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class OcclusionGrid {
public:
    // A face's vertices after the transform: window x and y, normalised depth, clip w.
    struct Vertex {
        float x, y, z, w;
    };

    // clip: projection times modelview, column-major as GL keeps matrices. viewport: x, y, width, height.
    // drawnWinding: +1 when the GL draws faces winding counter-clockwise on the window, -1 clockwise, 0 both.
    void begin(const float clip[16], const int viewport[4], int drawnWinding);

    // Transforms `count` points (x, y, z each) into `out`; false when one lies on or behind the eye plane,
    // where the window position means nothing and the face is drawn without a judgement.
    bool project(const float* xyz, int count, Vertex* out) const;

    // A projected face: true when no pixel of it can pass the depth test against the faces added so far.
    // Judged from the nearest vertex, over every cell its window box touches (with a pixel of margin).
    bool hidden(const Vertex* v, int count) const;

    // Adds a drawn opaque face. Its pixels are those whose centres lie inside its edges by the transform's
    // error; an edge flagged in `sharedEdges` (bit k: from vertex k to k+1) borders a face of the same
    // plane that is drawn too, and the GL gives every pixel on it to one of the two, so it needs no margin.
    // A cell whose pixels are all taken keeps the farthest depth of the faces that took them. A face the GL
    // would cull, that crosses the near or far plane, or that is not convex on the window adds nothing.
    void add(const Vertex* v, int count, uint64_t sharedEdges, float transformError);

    // Window pixels a vertex may be off by between the GL's transform and project's, for a face whose
    // coordinates are at most `extent` in size and whose nearest vertex has clip w `nearestW`.
    float pixelError(float extent, float nearestW) const;

    int columns() const { return columns_; }
    int rows() const { return rows_; }

private:
    // The cells of a window size and the pixels of the last row and column beyond it.
    void layOut(int width, int height);
    static constexpr int kCell = 8; // pixels per cell side, one bit each in a 64-bit mask
    struct Cell {
        uint64_t taken;   // pixels covered by the faces since the cell was last filled
        float takenDepth; // farthest depth of those faces
        float depth;      // no pixel of the cell is deeper; above every depth until it is first filled
        uint32_t stamp;   // the last face that took pixels of it
    };
    float clip_[16] = {};
    float matrixScale_ = 0, translation_ = 0;
    int vx_ = 0, vy_ = 0, vw_ = 0, vh_ = 0;
    int winding_ = 0;
    int columns_ = 0, rows_ = 0;
    std::vector<Cell> cells_;
    std::vector<uint64_t> outside_; // per cell: the bits of pixels beyond the window's edge, always taken
    std::vector<int> touched_; // cells the face being added took pixels of
    uint32_t stamp_ = 0;
};
