// The depth grid that leaves hidden faces out of the world draw.
#include "world/occlusion_grid.h"

#include <algorithm>
#include <cmath>

namespace {

// Normalised depth kept between a face and what hides it: many steps of a 24-bit depth buffer, so that the
// GL's own rounding of either face never lets the hidden one through.
constexpr float kDepthMargin = 4e-6f;
// Window pixels kept between a face's edges and the cells it is said to cover or touch: the GL places
// vertices to a fraction of a pixel, the transform here is not bit for bit the GL's.
constexpr float kPixelMargin = 1.0f;
constexpr float kNothing = 3.0f; // deeper than any normalised depth
// Window pixels an edge is moved outward by when asking whether the GL may draw a pixel: its vertices land
// on a sub-pixel grid, on top of the transform's error.
constexpr float kSnapMargin = 0.125f;
// Depth a plane's value at a pixel may be off by when stepped in floats across a cell (a few ulps near 1).
constexpr float kFloatSlack = 4e-7f;

using Edge = OcclusionGrid::Edge;
constexpr int kMaxEdges = OcclusionGrid::kMaxEdges;

// A face's edges on the window as distances in pixels, positive inside. 0 when the face is not convex on
// the window: then the triangles it is drawn with need not cover what lies inside all its edges.
int windowEdges(const OcclusionGrid::Vertex* v, int count, float side, Edge* edges)
{
    int n = 0;
    for (int k = 0; k < count && k < kMaxEdges; ++k) {
        const OcclusionGrid::Vertex& a = v[k];
        const OcclusionGrid::Vertex& b = v[(k + 1) % count];
        const float dx = b.x - a.x, dy = b.y - a.y;
        const float len = std::sqrt(dx * dx + dy * dy);
        Edge e{-dy * side / len, dx * side / len, 0};
        if (!(len >= 1e-4f))
            e = {0, 0, 1}; // a repeated vertex: an edge everything lies inside
        else
            e.c = -(e.nx * a.x + e.ny * a.y);
        for (int j = 0; j < count; ++j)
            if (e.nx * v[j].x + e.ny * v[j].y + e.c < -0.01f)
                return 0;
        edges[n++] = e;
    }
    return n;
}

// The window x range [lo, hi] inside every edge on the row at height py, starting from [lo, hi].
void rowSpan(const Edge* edges, int n, float py, float& lo, float& hi)
{
    for (int i = 0; i < n; ++i) {
        const Edge& e = edges[i];
        const float rest = e.ny * py + e.c; // inside: nx * px + rest >= 0
        if (e.nx > 1e-6f)
            lo = std::max(lo, -rest / e.nx);
        else if (e.nx < -1e-6f)
            hi = std::min(hi, -rest / e.nx);
        else if (rest < 0)
            hi = lo - 1;
    }
}

} // namespace

void OcclusionGrid::begin(const float clip[16], const int viewport[4], int drawnWinding)
{
    std::copy(clip, clip + 16, clip_);
    matrixScale_ = 0;
    for (int c = 0; c < 3; ++c)
        for (int r : {0, 1, 3})
            matrixScale_ = std::max(matrixScale_, std::fabs(clip[c * 4 + r]));
    translation_ = std::fabs(clip[12]) + std::fabs(clip[13]) + std::fabs(clip[15]);
    vx_ = viewport[0], vy_ = viewport[1];
    winding_ = drawnWinding;
    const int width = std::max(viewport[2], 0), height = std::max(viewport[3], 0);
    const std::size_t n = static_cast<std::size_t>((width + kCell - 1) / kCell) * static_cast<std::size_t>((height + kCell - 1) / kCell);
    if (width != vw_ || height != vh_ || outside_.size() != n)
        layOut(width, height);
    cells_.assign(n, Cell{kNothing, false, false});
    pixels_.resize(n * kCellPixels);
}

void OcclusionGrid::layOut(int width, int height)
{
    vw_ = width, vh_ = height;
    columns_ = (vw_ + kCell - 1) / kCell;
    rows_ = (vh_ + kCell - 1) / kCell;
    const std::size_t n = static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_);
    outside_.assign(n, 0);
    for (int r = 0; r < rows_; ++r)
        for (int c = 0; c < columns_; ++c) {
            uint64_t bits = 0;
            for (int y = 0; y < kCell; ++y)
                for (int x = 0; x < kCell; ++x)
                    if (c * kCell + x >= vw_ || r * kCell + y >= vh_)
                        bits |= uint64_t{1} << (y * kCell + x);
            outside_[static_cast<std::size_t>(r) * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(c)] = bits;
        }
}

float* OcclusionGrid::fillCell(std::size_t cell)
{
    float* px = pixels_.data() + cell * kCellPixels;
    cells_[cell].filled = true;
    const uint64_t outside = outside_[cell];
    for (int k = 0; k < kCellPixels; ++k)
        px[k] = (outside >> k) & 1u ? -2.0f : kNothing; // beyond the window: never the farthest
    return px;
}

float OcclusionGrid::pixelError(float extent, float nearestW) const
{
    // Some ulps of the largest term of each clip coordinate, through the division by w, in pixels.
    const float clipError = 2e-6f * (matrixScale_ * extent + translation_);
    return 0.02f + clipError * static_cast<float>(std::max(vw_, vh_)) / nearestW;
}

bool OcclusionGrid::project(const float* xyz, int count, Vertex* out) const
{
    const float* m = clip_;
    for (int k = 0; k < count; ++k) {
        const float x = xyz[3 * k], y = xyz[3 * k + 1], z = xyz[3 * k + 2];
        const float cw = m[3] * x + m[7] * y + m[11] * z + m[15];
        if (!(cw > 1e-3f))
            return false;
        const float cx = m[0] * x + m[4] * y + m[8] * z + m[12];
        const float cy = m[1] * x + m[5] * y + m[9] * z + m[13];
        const float cz = m[2] * x + m[6] * y + m[10] * z + m[14];
        Vertex& v = out[k];
        v.x = static_cast<float>(vx_) + (cx / cw + 1.0f) * 0.5f * static_cast<float>(vw_);
        v.y = static_cast<float>(vy_) + (cy / cw + 1.0f) * 0.5f * static_cast<float>(vh_);
        v.z = cz / cw;
        v.w = cw;
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
            return false;
    }
    return true;
}

bool OcclusionGrid::depthPlane(const Vertex* v, int count, float transformError, DepthPlane& out)
{
    if (count < 3 || !(transformError >= 0))
        return false;
    // The widest triangle of the fan gives the best conditioned plane.
    double best = 0;
    int at = 0;
    for (int k = 1; k + 1 < count; ++k) {
        const double area = std::fabs((double(v[k].x) - v[0].x) * (double(v[k + 1].y) - v[0].y) -
                                      (double(v[k + 1].x) - v[0].x) * (double(v[k].y) - v[0].y));
        if (area > best)
            best = area, at = k;
    }
    if (!(best > 4.0))
        return false;
    const double x1 = double(v[at].x) - v[0].x, y1 = double(v[at].y) - v[0].y, z1 = double(v[at].z) - v[0].z;
    const double x2 = double(v[at + 1].x) - v[0].x, y2 = double(v[at + 1].y) - v[0].y, z2 = double(v[at + 1].z) - v[0].z;
    const double det = x1 * y2 - x2 * y1;
    out.a = (z1 * y2 - z2 * y1) / det;
    out.b = (x1 * z2 - x2 * z1) / det;
    out.c = v[0].z - out.a * v[0].x - out.b * v[0].y;
    // The other vertices' distance from the plane, plus how far the GL's vertices may lie from these.
    double off = 0;
    for (int k = 0; k < count; ++k)
        off = std::max(off, std::fabs(out.a * v[k].x + out.b * v[k].y + out.c - v[k].z));
    const double error = off + (std::fabs(out.a) + std::fabs(out.b)) * transformError + 1e-7;
    if (!std::isfinite(error) || error > 1.0)
        return false;
    out.error = static_cast<float>(error);
    return true;
}

OcclusionGrid::Face::Face(const Vertex* v, int count, float transformError)
    : v_(v), count_(std::max(count, 0)), error_(transformError)
{
    x0_ = x1_ = y0_ = y1_ = zmin_ = zmax_ = 0;
    if (count_ == 0)
        return;
    x0_ = x1_ = v[0].x, y0_ = y1_ = v[0].y, zmin_ = zmax_ = v[0].z;
    for (int k = 1; k < count_; ++k) {
        x0_ = std::min(x0_, v[k].x), x1_ = std::max(x1_, v[k].x);
        y0_ = std::min(y0_, v[k].y), y1_ = std::max(y1_, v[k].y);
        zmin_ = std::min(zmin_, v[k].z), zmax_ = std::max(zmax_, v[k].z);
    }
}

void OcclusionGrid::Face::shape()
{
    if (shaped_)
        return;
    shaped_ = true;
    if (count_ < 3 || count_ > kMaxEdges)
        return;
    for (int k = 0; k < count_; ++k)
        area_ += v_[k].x * v_[(k + 1) % count_].y - v_[(k + 1) % count_].x * v_[k].y;
    edgeCount_ = windowEdges(v_, count_, area_ > 0 ? 1.0f : -1.0f, edges_);
    planar_ = depthPlane(v_, count_, error_, plane_);
}

bool OcclusionGrid::hidden(const Vertex* v, int count, float transformError) const
{
    Face face(v, count, transformError);
    return hidden(face);
}

bool OcclusionGrid::hidden(Face& face) const
{
    if (face.count_ == 0 || columns_ == 0 || rows_ == 0)
        return false;
    const float transformError = face.error_;
    float x0 = face.x0_, x1 = face.x1_, y0 = face.y0_, y1 = face.y1_;
    const float zmin = face.zmin_, zmax = face.zmax_;
    // Wholly beyond the far plane or before the near one: clipped away.
    if (zmin > 1.0f || zmax < -1.0f)
        return true;
    x0 -= kPixelMargin, x1 += kPixelMargin, y0 -= kPixelMargin, y1 += kPixelMargin;
    const float left = static_cast<float>(vx_), bottom = static_cast<float>(vy_);
    if (x1 < left || y1 < bottom || x0 > left + static_cast<float>(vw_) || y0 > bottom + static_cast<float>(vh_))
        return true; // off the window
    // Pixels whose centres lie in the box, in window pixels from the viewport's corner.
    auto pixel = [](float p, int pixels) {
        return static_cast<int>(std::clamp(p, 0.0f, static_cast<float>(pixels - 1)));
    };
    const int xa = pixel(std::ceil(x0 - left - 0.5f), vw_), xb = pixel(std::floor(x1 - left - 0.5f), vw_);
    const int ya = pixel(std::ceil(y0 - bottom - 0.5f), vh_), yb = pixel(std::floor(y1 - bottom - 0.5f), vh_);
    const float limit = zmin - kDepthMargin;
    // Most hidden faces lie behind cells whose every pixel is nearer than their nearest vertex.
    bool allNearer = true;
    for (int r = ya / kCell; allNearer && r <= yb / kCell; ++r)
        for (int c = xa / kCell; c <= xb / kCell; ++c)
            if (!(cells_[static_cast<std::size_t>(r) * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(c)].depth < limit)) {
                allNearer = false;
                break;
            }
    if (allNearer)
        return true;
    // Only pixels whose centres the GL may find inside the face matter: its edges moved outward by the
    // error of its vertices (or, without edges, the whole box).
    if (transformError >= 0)
        face.shape();
    const DepthPlane& plane = face.plane_;
    const bool planar = face.planar_;
    Edge edges[kMaxEdges];
    int n = 0;
    if (transformError >= 0) {
        n = face.edgeCount_;
        for (int k = 0; k < n; ++k) {
            edges[k] = face.edges_[k];
            edges[k].c += transformError + kSnapMargin;
        }
    }
    for (int y = ya; y <= yb; ++y) {
        const float py = bottom + static_cast<float>(y) + 0.5f;
        const double rowNearest = plane.b * py + plane.c - plane.error; // the plane's part that the row holds
        int xFirst = xa, xLast = xb;
        if (n > 0) {
            float lo = x0, hi = x1;
            rowSpan(edges, n, py, lo, hi);
            if (!(lo <= hi))
                continue;
            xFirst = std::max(xa, static_cast<int>(std::ceil(lo - left - 0.5f)));
            xLast = std::min(xb, static_cast<int>(std::floor(hi - left - 0.5f)));
        }
        const int r = y / kCell, row = y % kCell;
        const std::size_t rowStart = static_cast<std::size_t>(r) * static_cast<std::size_t>(columns_);
        for (int c = xFirst / kCell; xFirst <= xLast && c <= xLast / kCell; ++c) {
            const std::size_t i = rowStart + static_cast<std::size_t>(c);
            Cell& cell = cells_[i];
            if (cell.depth < limit)
                continue;
            if (!cell.filled)
                return false;
            if (cell.stale) {
                // Column by column over the rows, eight at once, then across the eight.
                const float* all = pixels_.data() + i * kCellPixels;
                float deepest[kCell];
                for (int x = 0; x < kCell; ++x)
                    deepest[x] = all[x];
                for (int y = 1; y < kCell; ++y)
                    for (int x = 0; x < kCell; ++x)
                        deepest[x] = all[y * kCell + x] > deepest[x] ? all[y * kCell + x] : deepest[x];
                cell.depth = *std::max_element(deepest, deepest + kCell);
                cell.stale = false;
                if (cell.depth < limit)
                    continue;
            }
            // Or every such pixel of the row in the cell nearer than this face there.
            const int ca = std::max(xFirst - c * kCell, 0), cb = std::min(xLast - c * kCell, kCell - 1);
            const float* px = pixels_.data() + i * kCellPixels + row * kCell;
            const float first = static_cast<float>(plane.a * (left + c * kCell + 0.5) + rowNearest) - kDepthMargin - kFloatSlack;
            const float step = static_cast<float>(plane.a);
            // All eight pixels of the row at once (the compiler makes vector code of a fixed count).
            bool through = false;
            for (int x = 0; x < kCell; ++x) {
                const float at = first + step * static_cast<float>(x);
                const float nearest = planar && at > limit ? at : limit;
                through |= (x >= ca) & (x <= cb) & !(px[x] < nearest);
            }
            if (through)
                return false;
        }
    }
    return true;
}

void OcclusionGrid::add(const Vertex* v, int count, uint64_t sharedEdges, float transformError)
{
    Face face(v, count, transformError);
    add(face, sharedEdges);
}

void OcclusionGrid::add(Face& face, uint64_t sharedEdges)
{
    const Vertex* v = face.v_;
    const int count = face.count_;
    const float transformError = face.error_;
    if (count < 3 || count > kMaxEdges || columns_ == 0 || rows_ == 0)
        return;
    // Cut by the near or far plane, the face covers less than its outline.
    for (int k = 0; k < count; ++k)
        if (!(v[k].z > -1.0f + kDepthMargin && v[k].z < 1.0f - kDepthMargin))
            return;
    face.shape();
    const float zmax = face.zmax_, area = face.area_ * 0.5f;
    const float x0 = face.x0_, x1 = face.x1_, y0 = face.y0_, y1 = face.y1_;
    if (!(std::fabs(area) > 1e-4f) || (winding_ != 0 && (area > 0 ? 1 : -1) != winding_))
        return; // culled by the GL, or too thin to cover a pixel

    // Edges less the margin each needs.
    Edge edges[kMaxEdges];
    const int n = face.edgeCount_;
    if (n == 0)
        return;
    for (int k = 0; k < n; ++k) {
        edges[k] = face.edges_[k];
        if (!((sharedEdges >> k) & 1u))
            edges[k].c -= transformError;
    }

    DepthPlane plane = face.planar_ ? face.plane_ : DepthPlane{0, 0, zmax, 0};
    const float left = static_cast<float>(vx_), bottom = static_cast<float>(vy_);
    // Rows of pixel centres inside the window and the face's box.
    const int yFirst = std::max(0, static_cast<int>(std::ceil(std::max(y0 - bottom, -1.0f) - 0.5f)));
    const int yLast = std::min(vh_ - 1, static_cast<int>(std::floor(std::min(y1 - bottom, static_cast<float>(vh_)) - 0.5f)));
    for (int y = yFirst; y <= yLast; ++y) {
        const float py = bottom + static_cast<float>(y) + 0.5f;
        const double rowFarthest = plane.b * py + plane.c + plane.error; // the plane's part that the row holds
        float lo = x0 - 1, hi = x1 + 1;
        rowSpan(edges, n, py, lo, hi);
        if (!(lo <= hi))
            continue;
        const int xFirst = std::max(0, static_cast<int>(std::ceil(std::max(lo - left, -1.0f) - 0.5f)));
        const int xLast = std::min(vw_ - 1, static_cast<int>(std::floor(std::min(hi - left, static_cast<float>(vw_)) - 0.5f)));
        if (xFirst > xLast)
            continue;
        const int r = y / kCell, shift = (y % kCell) * kCell;
        const std::size_t rowStart = static_cast<std::size_t>(r) * static_cast<std::size_t>(columns_);
        for (int c = xFirst / kCell; c <= xLast / kCell; ++c) {
            const int a = std::max(xFirst, c * kCell) - c * kCell, b = std::min(xLast, c * kCell + kCell - 1) - c * kCell;
            const std::size_t i = rowStart + static_cast<std::size_t>(c);
            Cell& cell = cells_[i];
            float* px = pixelsOf(i) + shift;
            cell.stale = true;
            // In floats from the cell's first centre: the rounding is within kFloatSlack. All eight pixels
            // of the row at once, those outside [a, b] kept.
            const float first = static_cast<float>(plane.a * (left + c * kCell + 0.5) + rowFarthest) + kFloatSlack;
            const float step = static_cast<float>(plane.a);
            for (int x = 0; x < kCell; ++x) {
                const float at = first + step * static_cast<float>(x);
                const float depth = at < zmax ? at : zmax;
                const float kept = px[x] < depth ? px[x] : depth;
                px[x] = x >= a && x <= b ? kept : px[x];
            }
        }
    }

}

