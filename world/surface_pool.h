// Storage of map surfaces in large blocks: a map has tens of thousands of them, all made in one load.
// Not locked: the frame's thread alone loads and frees maps.
#pragma once

#include <cstddef>

namespace surfacepool {

// Room for one surface of `bytes` (at most kMaxSlotBytes) from a block of slots; throws std::bad_alloc.
void* allocate(std::size_t bytes);
// Returns a slot; its block goes back to the system once all its slots are returned.
void release(void* p) noexcept;

constexpr std::size_t kMaxSlotBytes = 512;

} // namespace surfacepool
