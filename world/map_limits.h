// Bounds on what one map load may hold, so a crafted file costs time and memory in proportion to its size.
// Each is far above what real maps of this format use (the largest generated block world and third-party
// maps of a few thousand faces stay well below every one of them).
#pragma once

#include <cstddef>
#include <cstdint>

namespace maplimits {

// Map files larger than this are not maps of this format.
constexpr std::size_t kMaxMapBytes = 64u << 20;
// Faces of one map, and the face vertices they put into the world arrays (faces x edges).
constexpr std::size_t kMaxFaces = 256u << 10;
constexpr std::size_t kMaxWorldVertices = 1u << 20;
// Face vertices may exceed the surfedges lump by at most this many (compilers give each face its own run).
constexpr std::size_t kSharedSurfedgeSlack = 4096;
// Longest descent from any node to a leaf, in the node tree and in the clip-node trees: every leaf search
// and every trace walks at most this many nodes.
constexpr int kMaxTreeDepth = 256;
// Entity text: the lump plus every included file, in bytes; key/value pairs of one entity.
constexpr std::size_t kMaxEntityTextBytes = 2u << 20;
constexpr std::size_t kMaxPairsPerEntity = 256;
// Texels decoded from the archives for one load (every texture entry counts, aliases included).
constexpr uint64_t kMaxTexelsPerLoad = 32u << 20;
// Entity-to-leaf linking: model face vertices walked, and entity entries put into leaves.
constexpr std::size_t kMaxLinkPoints = 8u << 20;
constexpr std::size_t kMaxLeafLinks = 2u << 20;
// Visibility: leaf numbers listed by the decoded rows, and row bytes walked.
constexpr std::size_t kMaxVisibleListed = 8u << 20;
constexpr std::size_t kMaxVisRowBytes = 32u << 20;

} // namespace maplimits
