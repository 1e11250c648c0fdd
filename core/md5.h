// MD5 message digest (RFC 1321) of memory and of files, as 16 bytes or 32 lower-case hex digits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct MD5Context {
    uint32_t count[2];  // bit count, low word first
    uint32_t state[4];  // A, B, C, D
    uint8_t buffer[64]; // the block being filled
};

// Stateless: all state is in the caller's MD5Context.
class MD5Hasher {
public:
    static void init(MD5Context& ctx);
    // A length of 0 or less does nothing.
    static void update(MD5Context& ctx, const void* data, int64_t length);
    static void transform(MD5Context& ctx, const uint8_t block[64]);
    static void final(MD5Context& ctx, uint8_t digest[16]);

    // Writes the file's digest as 32 lower-case hex digits and a NUL into out and returns true. When
    // the file cannot be opened or read, writes the empty string and returns false, so a missing file
    // never compares equal to a published digest.
    static bool fileDigest(const char* path, char out[33]);

    // Conveniences over the four steps above.
    static std::string hexDigest(const void* data, std::size_t length);
    static std::string toHex(const uint8_t digest[16]);
};
