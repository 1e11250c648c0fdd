// Mapping the pages of a fresh buffer in one call before it is filled.
#pragma once

#include <cstddef>

// Maps the whole pages inside [p, p + bytes) for writing now: one call instead of a page fault per page
// while the buffer is filled. Only a speed hint: does nothing where the system lacks it.
void prefaultForWrite(void* p, std::size_t bytes);
