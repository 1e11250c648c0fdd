// The node and leaf boxes of the occlusion walk, built once per map from the faces the leaves list.
#include "world/occlusion_tree.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Starts inverted, with mins at +inf and maxs at -inf, so the first widen takes the other box's
// values exactly; Box::empty reports it as empty.
OcclusionTree::Box emptyBox()
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    return {{inf, inf, inf}, {-inf, -inf, -inf}};
}

OcclusionTree::Box everything()
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    return {{-inf, -inf, -inf}, {inf, inf, inf}};
}

// Grows b in place to the union of both boxes; widening with emptyBox leaves b unchanged.
void widen(OcclusionTree::Box& b, const OcclusionTree::Box& o)
{
    for (int i = 0; i < 3; ++i) {
        b.mins[i] = std::min(b.mins[i], o.mins[i]);
        b.maxs[i] = std::max(b.maxs[i], o.maxs[i]);
    }
}

} // namespace

// Bits 0, 1 and 2 of k pick max or min on x, y and z; for example k = 5 (binary 101) gives (maxs
// x, mins y, maxs z).
void OcclusionTree::Box::corners(float out[24]) const
{
    for (int k = 0; k < 8; ++k) {
        out[3 * k] = (k & 1) ? maxs[0] : mins[0];
        out[3 * k + 1] = (k & 2) ? maxs[1] : mins[1];
        out[3 * k + 2] = (k & 4) ? maxs[2] : mins[2];
    }
}

void OcclusionTree::build(const bsp_file_t& bsp, std::size_t faceCount, const std::function<const float*(std::size_t, int&)>& faceVertices)
{
    // Everything is reset before any early return, so a build that stops leaves built() false and
    // walk does nothing.
    root_ = kNone;
    nodes_.assign(bsp.nodes.size(), Node{emptyBox(), {0, 0}, {0, 0, 0}, 0});
    leaves_.assign(bsp.leafs.size(), emptyBox());
    listed_.assign(faceCount, 0);
    // One slot per node, then one per leaf, matching walk's indexing. stamp_ starts at 0 and walk
    // increments it first, so a fresh zero entry never reads as already seen.
    seen_.assign(nodes_.size() + leaves_.size(), 0);
    stamp_ = 0;
    if (bsp.models.empty() || nodes_.empty())
        return;
    // Model 0's first head node is the root; any node not reachable from it keeps an empty box.
    const int32_t head = bsp.models[0].headnode[0];
    if (head < 0 || static_cast<std::size_t>(head) >= nodes_.size())
        return;

    // Children before parents, iteratively; the reader refused cycles, and a shared subtree is summed once.
    std::vector<uint8_t> state(nodes_.size(), 0); // 0 new, 1 children pending, 2 done
    std::vector<int32_t> stack{head};
    while (!stack.empty()) {
        const int32_t at = stack.back();
        const std::size_t i = static_cast<std::size_t>(at);
        const bsp_node_t& d = bsp.nodes[i];
        Node& n = nodes_[i];
        // A subtree shared by two parents is pushed again after it is finished; it is popped
        // without being summed twice.
        if (state[i] == 2) {
            stack.pop_back();
            continue;
        }
        // First visit: the node stays on the stack under its pending children, so it is met again
        // only once they are done, which gives post-order.
        if (state[i] == 0) {
            state[i] = 1;
            for (int c = 0; c < 2; ++c) {
                const int32_t ch = d.children[c];
                if (ch >= 0 && static_cast<std::size_t>(ch) < nodes_.size() && state[static_cast<std::size_t>(ch)] == 0)
                    stack.push_back(ch);
                else if (ch >= 0 && static_cast<std::size_t>(ch) < nodes_.size() && state[static_cast<std::size_t>(ch)] == 1)
                    return; // a cycle: no tree to walk, every face is judged on its own
            }
            continue;
        }
        // Second visit: every in-range child node already holds its final box.
        stack.pop_back();
        state[i] = 2;
        n.box = emptyBox();
        // With a plane index out of range, normal and dist stay zero, so walk's front test (0 >=
        // 0) always picks child 1 as near.
        if (d.planenum >= 0 && static_cast<std::size_t>(d.planenum) < bsp.planes.size()) {
            const bsp_plane_t& p = bsp.planes[static_cast<std::size_t>(d.planenum)];
            std::copy(p.normal, p.normal + 3, n.normal);
            n.dist = p.dist;
        }
        for (int c = 0; c < 2; ++c) {
            const int32_t ch = d.children[c];
            n.child[c] = ch;
            if (ch >= 0) {
                if (static_cast<std::size_t>(ch) < nodes_.size())
                    widen(n.box, nodes_[static_cast<std::size_t>(ch)].box);
                continue;
            }
            // A negative child encodes leaf -1 - ch: -1 is leaf 0 and -3 is leaf 2. The int64 cast
            // keeps INT32_MIN from overflowing.
            const std::size_t l = static_cast<std::size_t>(-1 - static_cast<int64_t>(ch));
            if (l >= leaves_.size())
                continue;
            const bsp_dleaf_t& leaf = bsp.leafs[l].leaf;
            const std::size_t first = leaf.firstmarksurface;
            // Clamped to the marksurface list; a first index past its end leaves last below first,
            // so no face is read.
            const std::size_t last = std::min<std::size_t>(first + leaf.nummarksurfaces, bsp.marksurfaces.size());
            // A leaf under two parents is widened again by the same vertices, which leaves its box
            // unchanged.
            Box& box = leaves_[l];
            for (std::size_t m = first; m < last; ++m) {
                const std::size_t f = bsp.marksurfaces[m];
                int count = 0;
                // Faces out of range, or with no vertices, are skipped and are not marked listed.
                const float* v = f < faceCount ? faceVertices(f, count) : nullptr;
                if (!v)
                    continue;
                listed_[f] = 1;
                for (int k = 0; k < count; ++k) {
                    const float* p = v + 3 * k;
                    if (std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]))
                        widen(box, Box{{p[0], p[1], p[2]}, {p[0], p[1], p[2]}});
                    else // a box that holds it cannot be projected, so it is never said to be hidden
                        widen(box, everything());
                }
            }
            widen(n.box, box);
        }
    }
    // The root is set only after a full pass without a cycle.
    root_ = head;
}
