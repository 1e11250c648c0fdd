// The world's small query API over the loaded map.
#include "world/world_query.h"

#include "world/world_map.h"

#include <algorithm>

namespace world {

namespace {
constexpr int kContentsSolid = -2;
}

int leafOf(const WorldMap& map, const Vec3f& p) { return map.findLeaf(p); }

int contentsAt(const WorldMap& map, const Vec3f& p)
{
    // Without BSP data there are no leafs to index, so every point reads as solid.
    if (!map.bsp)
        return kContentsSolid;
    int leaf = map.findLeaf(p);
    int c = map.bsp->leafs[static_cast<std::size_t>(leaf)].leaf.contents;
    // Leaf 0 whose stored contents is 0 reads as solid; any other leaf returns its own value
    // unchanged.
    return (leaf == 0 && c == 0) ? kContentsSolid : c;
}

bool leafSees(const WorldMap& map, int from, int to)
{
    if (from < 0 || to < 0 || static_cast<std::size_t>(from) >= map.visibleLeaves.size())
        return false;
    const LeafList& row = map.visibleLeaves[static_cast<std::size_t>(from)];
    // The binary search needs each visibleLeaves row sorted ascending.
    return std::binary_search(row.begin(), row.end(), to);
}

bool pointsSee(const WorldMap& map, const Vec3f& a, const Vec3f& b)
{
    int la = map.findLeaf(a), lb = map.findLeaf(b);
    // A point in leaf 0 sees nothing, without consulting the lists.
    return la != 0 && lb != 0 && leafSees(map, la, lb);
}

} // namespace world
