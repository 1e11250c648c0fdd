// A depth per window pixel, filled by opaque faces as they are drawn, with the farthest depth of each 8 x 8
// cell kept for a quick answer: a face whose every pixel lies behind faces already drawn is left out of the
// draw without changing a pixel of the frame.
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

    // A projected face asked about and then added: its window box at once, its edges and depth plane when a
    // question first needs them, so that hidden and add work them out once between them.
    struct Edge {
        float nx, ny, c; // distance in pixels from the edge, positive inside: nx x + ny y + c
    };
    struct DepthPlane {
        double a, b, c; // window depth over the face: z = a x + b y + c (x, y window pixels)
        float error;    // within it of the GL's own at any pixel centre inside the face
    };
    static constexpr int kMaxEdges = 64;
    class Face {
    public:
        Face(const Vertex* v, int count, float transformError);

    private:
        friend class OcclusionGrid;
        // Edges, area and plane, worked out on first use.
        void shape();
        const Vertex* v_;
        int count_;
        float error_;
        float x0_, x1_, y0_, y1_, zmin_, zmax_;
        bool shaped_ = false, planar_ = false;
        float area_ = 0; // twice the signed window area
        int edgeCount_ = 0; // 0 when not convex on the window
        DepthPlane plane_{0, 0, 0, 0};
        Edge edges_[kMaxEdges];
    };

    // A projected face: true when no pixel of it can pass the depth test against the faces added so far.
    // Judged over every pixel of its window box (with a pixel of margin), at each from the face's depth at
    // the pixel less what `transformError` (see pixelError) may make it differ from the GL's, but never
    // nearer than its nearest vertex; a negative error judges every pixel from the nearest vertex (for a
    // box's corners, which are no plane).
    bool hidden(const Vertex* v, int count, float transformError) const;
    bool hidden(Face& face) const;

    // Adds a drawn opaque face. Its pixels are those whose centres lie inside its edges by the transform's
    // error; an edge flagged in `sharedEdges` (bit k: from vertex k to k+1) borders a face of the same
    // plane that is drawn too, and the GL gives every pixel on it to one of the two, so it needs no margin.
    // Each of its pixels keeps the face's farthest depth unless a nearer one is there already. A face the GL
    // would cull, that crosses the near or far plane, or that is not convex on the window adds nothing.
    void add(const Vertex* v, int count, uint64_t sharedEdges, float transformError);
    void add(Face& face, uint64_t sharedEdges);

    // Window pixels a vertex may be off by between the GL's transform and project's, for a face whose
    // coordinates are at most `extent` in size and whose nearest vertex has clip w `nearestW`.
    float pixelError(float extent, float nearestW) const;

    int columns() const { return columns_; }
    int rows() const { return rows_; }

private:
    // The plane of a face seen not edge on, whose depth is else taken from its vertices.
    static bool depthPlane(const Vertex* v, int count, float transformError, DepthPlane& out);
    // The cells of a window size and the pixels of the last row and column beyond it.
    void layOut(int width, int height);
    static constexpr int kCell = 8; // pixels per cell side
    static constexpr int kCellPixels = kCell * kCell;
    struct Cell {
        float depth;    // no pixel of the cell is deeper
        bool filled;    // pixels_ holds the cell's depths; until then each is above every depth
        bool stale;     // pixels nearer since depth was taken: it may now be lowered
    };
    // The cell's pixel depths, row by row, set up (fillCell) on the first face that takes one.
    float* pixelsOf(std::size_t cell) { return cells_[cell].filled ? pixels_.data() + cell * kCellPixels : fillCell(cell); }
    float* fillCell(std::size_t cell);
    float clip_[16] = {};
    float matrixScale_ = 0, translation_ = 0;
    int vx_ = 0, vy_ = 0, vw_ = 0, vh_ = 0;
    int winding_ = 0;
    int columns_ = 0, rows_ = 0;
    mutable std::vector<Cell> cells_; // a stale depth is lowered when a question needs it
    std::vector<float> pixels_;     // kCellPixels per cell
    std::vector<uint64_t> outside_; // per cell: the bits of pixels beyond the window's edge, never looked at
};
