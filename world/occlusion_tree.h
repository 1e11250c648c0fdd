// Boxes around the faces under each node of the map's tree, walked from the eye nearest first: a subtree
// whose box lies behind faces already drawn is passed over without reading any of its faces.
#pragma once

#include "world/bsp_file.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class OcclusionTree {
public:
    struct Box {
        float mins[3], maxs[3];
        bool empty() const { return !(mins[0] <= maxs[0]); }
        // The eight corners, x y z each.
        void corners(float out[24]) const;
    };

    // Boxes of the faces each leaf lists (face f's `count` vertices, x y z each, from `faceVertices`), and
    // of every node as the union of its children. Faces no leaf lists are left to the caller (see listed).
    void build(const bsp_file_t& bsp, std::size_t faceCount, const std::function<const float*(std::size_t, int&)>& faceVertices);
    bool built() const { return root_ != kNone; }
    std::size_t faceCount() const { return listed_.size(); }
    // Whether a leaf reached from the root lists face f: a face under a passed-over subtree lies in its box.
    bool listed(std::size_t f) const { return f < listed_.size() && listed_[f]; }

    // Leaves under the root, nearest the eye first, less those under a node or leaf whose box `boxHidden`
    // says is hidden (or that hold no face); `leaf` receives each one's index. Each node is seen once.
    template <class BoxHidden, class Leaf>
    void walk(const float eye[3], BoxHidden&& boxHidden, Leaf&& leaf)
    {
        if (!built())
            return;
        ++stamp_;
        stack_.clear();
        stack_.push_back(root_);
        while (!stack_.empty()) {
            const int32_t at = stack_.back();
            stack_.pop_back();
            const std::size_t slot = at >= 0 ? static_cast<std::size_t>(at) : nodes_.size() + static_cast<std::size_t>(-1 - at);
            if (slot >= seen_.size() || seen_[slot] == stamp_)
                continue;
            seen_[slot] = stamp_;
            const Box& box = at >= 0 ? nodes_[static_cast<std::size_t>(at)].box : leaves_[static_cast<std::size_t>(-1 - at)];
            if (box.empty() || boxHidden(box))
                continue;
            if (at < 0) {
                leaf(-1 - at);
                continue;
            }
            const Node& n = nodes_[static_cast<std::size_t>(at)];
            const bool front = n.normal[0] * eye[0] + n.normal[1] * eye[1] + n.normal[2] * eye[2] >= n.dist;
            stack_.push_back(n.child[front ? 1 : 0]); // the far side waits under the near one
            stack_.push_back(n.child[front ? 0 : 1]);
        }
    }

private:
    static constexpr int32_t kNone = INT32_MIN;
    struct Node {
        Box box;
        int32_t child[2]; // a node, or -1 - leaf
        float normal[3], dist;
    };
    std::vector<Node> nodes_;
    std::vector<Box> leaves_;
    std::vector<uint8_t> listed_;
    std::vector<uint32_t> seen_; // nodes, then leaves: the walk that last saw each
    std::vector<int32_t> stack_;
    uint32_t stamp_ = 0;
    int32_t root_ = kNone;
};
