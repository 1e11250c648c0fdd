// Surface slots carved from 64 KB blocks whose pages are mapped in one call, not faulted in one at a time.
#include "world/surface_pool.h"

#include "platform/core/prefault.h"

#include <cstdint>
#include <cstdlib>
#include <new>

namespace surfacepool {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Sanitizer builds keep one allocation per surface, so overruns and races stay visible per object.
void* allocate(std::size_t bytes) { return ::operator new(bytes); }
void release(void* p) noexcept { ::operator delete(p); }
#else
namespace {

constexpr std::size_t kBlockBytes = 64 * 1024; // blocks are aligned to their size: a slot finds its block
constexpr std::size_t kAlign = 16;

struct BlockHeader {
    std::size_t used = 0; // bytes handed out, header included
    std::size_t live = 0; // slots not yet returned
};
constexpr std::size_t kHeaderBytes = (sizeof(BlockHeader) + kAlign - 1) / kAlign * kAlign;

BlockHeader* g_current = nullptr;

BlockHeader* blockOf(void* p)
{
    return reinterpret_cast<BlockHeader*>(reinterpret_cast<std::uintptr_t>(p) & ~(kBlockBytes - 1));
}

} // namespace

void* allocate(std::size_t bytes)
{
    if (bytes == 0 || bytes > kMaxSlotBytes)
        throw std::bad_alloc();
    const std::size_t slot = (bytes + kAlign - 1) / kAlign * kAlign;
    if (!g_current || g_current->used + slot > kBlockBytes) {
        void* mem = std::aligned_alloc(kBlockBytes, kBlockBytes);
        if (!mem)
            throw std::bad_alloc();
        prefaultForWrite(mem, kBlockBytes); // a load fills every slot
        if (g_current && g_current->live == 0)
            std::free(g_current);
        g_current = new (mem) BlockHeader{kHeaderBytes, 0};
    }
    void* p = reinterpret_cast<char*>(g_current) + g_current->used;
    g_current->used += slot;
    ++g_current->live;
    return p;
}

void release(void* p) noexcept
{
    if (!p)
        return;
    BlockHeader* b = blockOf(p);
    if (--b->live > 0)
        return;
    if (b == g_current)
        b->used = kHeaderBytes; // the block being filled is reused from its start
    else
        std::free(b);
}
#endif

} // namespace surfacepool
