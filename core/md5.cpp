// RFC 1321 MD5, written from the RFC's description: four rounds of sixteen steps over 64-byte blocks.
#include "core/md5.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Added once per step in transform, indexed by the step number 0..63.
constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// Left-rotation amounts, one row per round, picked by the step's position i & 3 within it.
constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// n is always a kShift value, 4 to 23, so neither shift reaches 32.
inline uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

} // namespace

void MD5Hasher::init(MD5Context& ctx)
{
    // count holds the number of bits hashed so far, low word first.
    ctx.count[0] = ctx.count[1] = 0;
    ctx.state[0] = 0x67452301;
    ctx.state[1] = 0xefcdab89;
    ctx.state[2] = 0x98badcfe;
    ctx.state[3] = 0x10325476;
    std::memset(ctx.buffer, 0, sizeof ctx.buffer);
}

void MD5Hasher::transform(MD5Context& ctx, const uint8_t block[64])
{
    uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = uint32_t(block[i * 4]) | uint32_t(block[i * 4 + 1]) << 8 | uint32_t(block[i * 4 + 2]) << 16 |
               uint32_t(block[i * 4 + 3]) << 24;
    uint32_t a = ctx.state[0], b = ctx.state[1], c = ctx.state[2], d = ctx.state[3];
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int g;
        // g picks the message word for the step: i = 16 gives 81 & 15 = 1, i = 32 gives 101 & 15 =
        // 5, i = 48 gives 336 & 15 = 0.
        switch (i / 16) {
        case 0: f = (b & c) | (~b & d); g = i; break;
        case 1: f = (d & b) | (~d & c); g = (5 * i + 1) & 15; break;
        case 2: f = b ^ c ^ d; g = (3 * i + 5) & 15; break;
        default: f = c ^ (b | ~d); g = (7 * i) & 15; break;
        }
        // The four words shift one place each step and only b takes a new value; all sums wrap
        // modulo 2^32.
        const uint32_t t = d;
        d = c;
        c = b;
        b = b + rotl(a + f + kSine[i] + x[g], kShift[i / 16][i & 3]);
        a = t;
    }
    // The block's result is added to the state carried in from earlier blocks.
    ctx.state[0] += a;
    ctx.state[1] += b;
    ctx.state[2] += c;
    ctx.state[3] += d;
}

void MD5Hasher::update(MD5Context& ctx, const void* data, int64_t length)
{
    if (length <= 0 || !data)
        return;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // Bytes already waiting in the buffer, from the bit count: after 40 bytes, 320 bits give used
    // = 40.
    std::size_t used = (ctx.count[0] >> 3) & 63;
    const uint64_t bits = (uint64_t(ctx.count[1]) << 32 | ctx.count[0]) + uint64_t(length) * 8;
    ctx.count[0] = uint32_t(bits);
    ctx.count[1] = uint32_t(bits >> 32);
    std::size_t n = std::size_t(length);
    if (used) {
        // With 40 waiting and 30 new bytes, 24 complete the block, it is transformed, and the 6
        // left go to the buffer's start.
        const std::size_t take = std::min<std::size_t>(64 - used, n);
        std::memcpy(ctx.buffer + used, p, take);
        used += take;
        p += take;
        n -= take;
        if (used < 64)
            return;
        transform(ctx, ctx.buffer);
    }
    for (; n >= 64; n -= 64, p += 64)
        transform(ctx, p);
    std::memcpy(ctx.buffer, p, n);
}

void MD5Hasher::final(MD5Context& ctx, uint8_t digest[16])
{
    uint8_t length[8];
    for (int i = 0; i < 4; ++i) {
        // The length is read before padding, since the padding's own update raises the count.
        length[i] = uint8_t(ctx.count[0] >> (8 * i));
        length[4 + i] = uint8_t(ctx.count[1] >> (8 * i));
    }
    const std::size_t used = (ctx.count[0] >> 3) & 63;
    static const uint8_t padding[64] = {0x80};
    // Pads with 0x80 then zeros until 56 bytes mod 64 are waiting: used 0 takes 56 bytes, used 56
    // takes 64, used 60 takes 60; the 8 length bytes then complete a block.
    update(ctx, padding, int64_t(used < 56 ? 56 - used : 120 - used));
    update(ctx, length, 8);
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k)
            digest[i * 4 + k] = uint8_t(ctx.state[i] >> (8 * k));
    // The context is wiped, so it needs init again before reuse.
    std::memset(&ctx, 0, sizeof ctx);
}

std::string MD5Hasher::toHex(const uint8_t digest[16])
{
    static const char hex[] = "0123456789abcdef";
    std::string s(32, '0');
    for (int i = 0; i < 16; ++i) {
        s[i * 2] = hex[digest[i] >> 4];
        s[i * 2 + 1] = hex[digest[i] & 15];
    }
    return s;
}

std::string MD5Hasher::hexDigest(const void* data, std::size_t length)
{
    MD5Context ctx;
    init(ctx);
    update(ctx, data, int64_t(length));
    uint8_t digest[16];
    final(ctx, digest);
    return toHex(digest);
}

bool MD5Hasher::fileDigest(const char* path, char out[33])
{
    // out is the empty string on every failure, including a null path or a read error.
    out[0] = '\0';
    std::FILE* f = path ? std::fopen(path, "rb") : nullptr;
    if (!f)
        return false;
    MD5Context ctx;
    init(ctx);
    // Larger reads than the original 16-byte chunks; the digest does not depend on the chunking.
    static thread_local uint8_t chunk[1 << 16];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        update(ctx, chunk, int64_t(n));
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed)
        return false;
    uint8_t digest[16];
    final(ctx, digest);
    // Copies the 32 hex characters and their terminator, so out must hold 33 bytes.
    std::memcpy(out, toHex(digest).c_str(), 33);
    return true;
}
