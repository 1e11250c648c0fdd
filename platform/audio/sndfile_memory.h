// libsndfile's virtual I/O over bytes in memory, shared by the whole-file decoder and the music decoder.
#pragma once

#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace platform::sndmem {

// Position within a byte block the caller owns and keeps alive while libsndfile reads through it;
// seek keeps pos within 0..size.
struct Cursor {
    const unsigned char* data = nullptr;
    sf_count_t size = 0;
    sf_count_t pos = 0;
};

inline sf_count_t length(void* user) { return static_cast<Cursor*>(user)->size; }

inline sf_count_t seek(sf_count_t offset, int whence, void* user)
{
    auto* m = static_cast<Cursor*>(user);
    // An unknown whence is treated as SEEK_SET. For example, with size 100 and pos 40, SEEK_CUR by
    // -50 targets -10, so the call returns -1 and pos stays 40. Seeking exactly to size is
    // allowed.
    sf_count_t base = whence == SEEK_CUR ? m->pos : whence == SEEK_END ? m->size : 0;
    sf_count_t target = base + offset;
    if (target < 0 || target > m->size)
        return -1;
    m->pos = target;
    return m->pos;
}

inline sf_count_t read(void* ptr, sf_count_t count, void* user)
{
    auto* m = static_cast<Cursor*>(user);
    if (count <= 0)
        return 0;
    // Copies no more than the bytes left, and returns 0 once pos has reached size.
    sf_count_t n = std::min(count, m->size - m->pos);
    if (n <= 0)
        return 0;
    std::memcpy(ptr, m->data + m->pos, size_t(n));
    m->pos += n;
    return n;
}

// The block is read-only, so every write reports zero bytes written.
inline sf_count_t write(const void*, sf_count_t, void*) { return 0; }
inline sf_count_t tell(void* user) { return static_cast<Cursor*>(user)->pos; }

inline SF_VIRTUAL_IO io() { return SF_VIRTUAL_IO{length, seek, read, write, tell}; }

} // namespace platform::sndmem
