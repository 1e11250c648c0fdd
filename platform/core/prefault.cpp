// prefaultForWrite through mincore and madvise(MADV_POPULATE_WRITE); keepFreedMemoryMapped through mallopt.
#include "platform/core/prefault.h"

#include <algorithm>
#include <cstdint>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

void prefaultForWrite(void* p, std::size_t bytes)
{
#ifdef MADV_POPULATE_WRITE
    static const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(p) + page - 1) / page * page;
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(p) + bytes) / page * page;
    // Memory the process freed and took back is mostly mapped already, and asking to populate a mapped
    // page costs nearly what its fault would: only the runs that are not mapped yet are populated. Asking
    // which pages are there reads the page tables and nothing more.
    constexpr std::size_t kChunkPages = 1024;
    unsigned char there[kChunkPages];
    for (std::uintptr_t at = begin; at < end;) {
        const std::size_t pages = std::min<std::size_t>(kChunkPages, (end - at) / page);
        if (mincore(reinterpret_cast<void*>(at), pages * page, there) != 0) {
            (void)madvise(reinterpret_cast<void*>(at), end - at, MADV_POPULATE_WRITE);
            return;
        }
        for (std::size_t i = 0; i < pages;) {
            if (there[i] & 1) {
                ++i;
                continue;
            }
            std::size_t j = i + 1;
            while (j < pages && !(there[j] & 1))
                ++j;
            (void)madvise(reinterpret_cast<void*>(at + i * page), (j - i) * page, MADV_POPULATE_WRITE);
            i = j;
        }
        at += pages * page;
    }
#else
    (void)p;
    (void)bytes;
#endif
}

void keepFreedMemoryMapped()
{
#ifdef __GLIBC__
    // Blocks below 32 MB come from the heap, and up to 128 MB free at its top stay mapped.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024 * 1024);
#endif
}
