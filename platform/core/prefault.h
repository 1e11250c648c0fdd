// Mapping the pages of a fresh buffer in one call before it is filled, and keeping freed pages mapped for reuse.
#pragma once

#include <cstddef>

// Maps the whole pages inside [p, p + bytes) for writing now: one call instead of a page fault per page
// while the buffer is filled. Only a speed hint: does nothing where the system lacks it.
void prefaultForWrite(void* p, std::size_t bytes);

// Keeps memory the process frees mapped for its next allocations instead of giving it back at once: a map
// load fills tens of megabytes, and the next load then writes into pages already mapped rather than into
// fresh ones, which cost a fault each (and far more under a virtual machine's shadow page tables). Called
// once, early, by the game (and by the benches that stand for it).
void keepFreedMemoryMapped();
