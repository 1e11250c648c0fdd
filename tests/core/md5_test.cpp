// MD5 against the RFC 1321 test suite, and file digests of empty, 17-byte and missing files.
#include "core/md5.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

TEST(MD5, Rfc1321Suite)
{
    const struct { const char* text; const char* digest; } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MD5Hasher::hexDigest(c.text, std::strlen(c.text)), c.digest) << '"' << c.text << '"';
        // Fed one byte at a time, across every block boundary, the digest is the same.
        MD5Context ctx;
        MD5Hasher::init(ctx);
        for (const char* p = c.text; *p; ++p)
            MD5Hasher::update(ctx, p, 1);
        MD5Hasher::update(ctx, c.text, 0);
        MD5Hasher::update(ctx, c.text, -5);
        uint8_t digest[16];
        MD5Hasher::final(ctx, digest);
        EXPECT_EQ(MD5Hasher::toHex(digest), c.digest) << "bytewise " << c.text;
    }
}

TEST(MD5, FileDigest)
{
    char tmpl[] = "/tmp/vt_md5_XXXXXX";
    const std::filesystem::path dir = ::mkdtemp(tmpl);
    const std::string seventeen = "0123456789abcdefg";
    std::ofstream(dir / "empty.bin", std::ios::binary).flush();
    std::ofstream(dir / "seventeen.bin", std::ios::binary) << seventeen;

    char out[33];
    EXPECT_TRUE(MD5Hasher::fileDigest((dir / "empty.bin").c_str(), out));
    EXPECT_STREQ(out, "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_TRUE(MD5Hasher::fileDigest((dir / "seventeen.bin").c_str(), out));
    EXPECT_EQ(std::string(out), MD5Hasher::hexDigest(seventeen.data(), seventeen.size()));

    // A missing file (or a folder) must not leave the previous digest in place to compare equal.
    EXPECT_FALSE(MD5Hasher::fileDigest((dir / "missing.bsp").c_str(), out));
    EXPECT_STREQ(out, "");
    std::strcpy(out, "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_FALSE(MD5Hasher::fileDigest(dir.c_str(), out));
    EXPECT_STREQ(out, "");
    std::filesystem::remove_all(dir);
}

} // namespace
