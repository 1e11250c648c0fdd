// WAD3 archives: lookups by name, decoding of plain and transparent textures, archive order, bad archives.
#include "core/exceptions.h"
#include "world/wad_file.h"
#include "world/world_map.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// One texture described as palette indices plus an RGB palette, which makeWad turns into a miptex
// entry. The indices must hold at least width times height bytes, because mip level 0 copies them
// by position.
struct Lump {
    std::string name;
    int width, height;
    std::vector<uint8_t> indices;      // width x height
    std::vector<uint8_t> palette;      // 768 bytes
};

// Writes x in host byte order at offset `at`. There is no bounds check, so the caller must keep at
// + 4 within v.size().
void put32(std::vector<uint8_t>& v, std::size_t at, uint32_t x) { std::memcpy(v.data() + at, &x, 4); }

// A WAD3 archive as the format lays it out: header, miptex lumps (4 mips, palette count, palette), directory.
std::vector<uint8_t> makeWad(const std::vector<Lump>& lumps)
{
    // The 12-byte header holds the magic, then the lump count at offset 4 and the directory offset
    // at offset 8. Both are filled in at the end, once all lumps are written and the directory
    // position is known.
    std::vector<uint8_t> out(12, 0);
    std::memcpy(out.data(), "WAD3", 4);
    std::vector<wad_entry_t> dir;
    for (const Lump& l : lumps) {
        const uint32_t w = static_cast<uint32_t>(l.width), h = static_cast<uint32_t>(l.height);
        // A miptex header is 40 bytes: a 16-byte name, width at 16, height at 20, and four mip
        // offsets at 24..36, each counted from the start of this entry.
        std::vector<uint8_t> m(40, 0);
        std::strncpy(reinterpret_cast<char*>(m.data()), l.name.c_str(), 15);
        put32(m, 16, w);
        put32(m, 20, h);
        uint32_t ofs = 40;
        // Each level halves both sides. For 8x8 the levels take 64, 16, 4 and 1 bytes at offsets
        // 40, 104, 120 and 124, so the palette count lands at 125 and the whole entry is 125 + 2 +
        // 768 = 895 bytes. Only level 0 carries real indices; the smaller levels are zeros.
        for (int level = 0; level < 4; ++level) {
            put32(m, 24 + 4 * static_cast<std::size_t>(level), ofs);
            const uint32_t lw = w >> level, lh = h >> level;
            for (uint32_t i = 0; i < lw * lh; ++i)
                m.push_back(level == 0 ? l.indices[i] : 0);
            ofs += lw * lh;
        }
        m.push_back(0);
        m.push_back(1); // 256 colours
        m.insert(m.end(), l.palette.begin(), l.palette.end());
        wad_entry_t e{};
        // The entry's offset is taken before m is appended, so it points at m's first byte in the
        // archive.
        e.filepos = static_cast<int32_t>(out.size());
        e.disksize = e.size = static_cast<int32_t>(m.size());
        e.type = 0x43;
        std::strncpy(e.name, l.name.c_str(), 15);
        dir.push_back(e);
        out.insert(out.end(), m.begin(), m.end());
    }
    // The directory goes after the last lump, so its offset is the archive size at this moment,
    // before the directory bytes are added.
    put32(out, 4, static_cast<uint32_t>(dir.size()));
    put32(out, 8, static_cast<uint32_t>(out.size()));
    // Entries are copied as raw struct bytes. The malformed-archive test relies on each entry
    // being 32 bytes, with filepos at +0, disksize at +4 and the name at +16.
    const uint8_t* d = reinterpret_cast<const uint8_t*>(dir.data());
    out.insert(out.end(), d, d + dir.size() * sizeof(wad_entry_t));
    return out;
}

// 8 x 8 texture: index 0 is pure blue, index 1 is `other`; the left half uses 0, the right half 1.
Lump blueAndColour(const std::string& name, uint8_t r, uint8_t g, uint8_t b)
{
    // Palette entry i occupies bytes 3i..3i+2, so index 0 is (0, 0, 255). Indices are row-major
    // with columns 0..3 set to 0, so pixel 4 is the first one in the second colour: byte 12 in
    // RGB, byte 16 in RGBA.
    Lump l{name, 8, 8, std::vector<uint8_t>(64), std::vector<uint8_t>(768, 0)};
    for (int i = 0; i < 64; ++i)
        l.indices[static_cast<std::size_t>(i)] = (i % 8) < 4 ? 0 : 1;
    l.palette[2] = 255;
    l.palette[3] = r;
    l.palette[4] = g;
    l.palette[5] = b;
    return l;
}

} // namespace

TEST(WadFile, DecodesPlainTexturesToRgbAndTransparentOnesToRgbaWithBlueHoles)
{
    const auto bytes = makeWad({blueAndColour("wall", 10, 20, 30), blueAndColour("{grille", 40, 50, 60)});
    wad_file_t wad(bytes.data(), bytes.size());
    ASSERT_EQ(wad.lumpCount(), 2);

    WadTexture plain;
    ASSERT_TRUE(wad.findTexture("WALL", plain)); // names match ignoring case
    EXPECT_EQ(plain.width, 8);
    EXPECT_EQ(plain.bytesPerPixel, 3);
    ASSERT_EQ(plain.pixels.size(), 64u * 3);
    EXPECT_EQ(std::vector<uint8_t>(plain.pixels.begin(), plain.pixels.begin() + 3), (std::vector<uint8_t>{0, 0, 255}));
    EXPECT_EQ(std::vector<uint8_t>(plain.pixels.begin() + 12, plain.pixels.begin() + 15), (std::vector<uint8_t>{10, 20, 30}));

    WadTexture grille;
    ASSERT_TRUE(wad.findTexture("{grille", grille));
    // The leading "{" selects RGBA output. Pixels with index 0 become all zeros, alpha included,
    // while other pixels get alpha 255.
    EXPECT_EQ(grille.bytesPerPixel, 4);
    ASSERT_EQ(grille.pixels.size(), 64u * 4);
    EXPECT_EQ(std::vector<uint8_t>(grille.pixels.begin(), grille.pixels.begin() + 4), (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(grille.pixels.begin() + 16, grille.pixels.begin() + 20), (std::vector<uint8_t>{40, 50, 60, 255}));

    // A failed lookup must leave the output untouched; the width set to 7 is the sentinel checked
    // afterwards.
    WadTexture untouched;
    untouched.width = 7;
    EXPECT_FALSE(wad.findTexture("nothing", untouched));
    EXPECT_EQ(untouched.width, 7);
}

TEST(WadFile, TheArchiveAddedFirstAnswers)
{
    WorldMap world;
    const auto first = makeWad({blueAndColour("floor", 1, 1, 1)});
    const auto second = makeWad({blueAndColour("floor", 2, 2, 2), blueAndColour("only2", 3, 3, 3)});
    world.addWad(std::make_unique<wad_file_t>(first.data(), first.size()));
    world.addWad(std::make_unique<wad_file_t>(second.data(), second.size()));
    WadTexture t;
    // Both archives hold "floor". Pixel byte 12 is 1 only if the first-added archive answered, yet
    // "only2" is still found in the second one.
    ASSERT_TRUE(world.findWadTexture("floor", t));
    EXPECT_EQ(t.pixels[12], 1);
    ASSERT_TRUE(world.findWadTexture("only2", t));
    EXPECT_EQ(t.pixels[12], 3);
}

TEST(WadFile, EmptyArchiveOpensAndFindsNothing)
{
    // The header reports zero lumps and a directory offset of 12, the archive's full length.
    const auto bytes = makeWad({});
    wad_file_t wad(bytes.data(), bytes.size());
    WadTexture t;
    EXPECT_EQ(wad.lumpCount(), 0);
    EXPECT_FALSE(wad.findTexture("wall", t));
}

TEST(WadFile, MalformedArchivesAreRefused)
{
    const auto good = makeWad({blueAndColour("wall", 1, 2, 3)});
    // With a single lump the directory is its last 32 bytes. That lump's miptex starts at offset
    // 12, so 12 + 16 is its width and 12 + 36 its last mip offset.
    const std::size_t dirAt = good.size() - 32;
    auto with = [&](std::size_t at, uint32_t value) {
        auto b = good;
        put32(b, at, value);
        return b;
    };
    struct Bad {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* lookup; // nullptr: refused when opened
        std::string error;
    } table[] = {
        {"short header", std::vector<uint8_t>(good.begin(), good.begin() + 11), nullptr, "wad header"},
        {"negative numlumps", with(4, 0xffffffffu), nullptr, "wad lumps"},
        {"huge numlumps", with(4, 0x7fffffffu), nullptr, "wad lumps"},
        {"directory past the end", with(8, static_cast<uint32_t>(good.size() - 16)), nullptr, "wad lumps"},
        {"entry past the end", with(dirAt + 4, 0x7ffffff0u), nullptr, "wad entry 0 lies past the end of the archive"},
        {"negative filepos", with(dirAt, 0xffffffffu), nullptr, "wad entry 0 lies past the end of the archive"},
        {"zero width", with(12 + 16, 0), "wall", "wad texture wall: size 0x8 out of range"},
        {"huge height", with(12 + 20, 0x40000000u), "wall", "wad texture wall: size 8x1073741824 out of range"},
        {"mip 0 past the entry", with(12 + 24, 0x7fffffffu), "wall", "wad texture wall: pixels or palette past its entry"},
        {"palette past the entry", with(12 + 36, 0xfffffff0u), "wall", "wad texture wall: pixels or palette past its entry"},
        {"header past the entry", with(dirAt + 4, 39), "wall", "wad texture wall: header past its entry"},
    };
    for (const Bad& b : table) {
        SCOPED_TRACE(b.name);
        try {
            wad_file_t wad(b.bytes.data(), b.bytes.size());
            // Rows with a null lookup must throw in the constructor; reaching this line fails the
            // row.
            ASSERT_NE(b.lookup, nullptr) << "opened";
            WadTexture t;
            wad.findTexture(b.lookup, t);
            ADD_FAILURE() << "no exception";
        } catch (const basic_exception& e) {
            EXPECT_EQ(std::string(e.what()), b.error);
            EXPECT_EQ(e.kind(), ErrorKind::Format) << errorKindName(e.kind());
        }
    }

    auto unterminated = good;
    // Fills the entry's whole 16-byte name with no terminating zero.
    std::memset(unterminated.data() + dirAt + 16, 'a', 16);
    EXPECT_THROW(wad_file_t(unterminated.data(), unterminated.size()), basic_exception);
}

TEST(WadFile, MissingFileNamesThePath)
{
    try {
        wad_file_t wad("no/such/file.wad");
        FAIL();
    } catch (const basic_exception& e) {
        // A missing file is reported as MissingFile, not as a Format error.
        EXPECT_STREQ(e.what(), "wad cannot be read:no/such/file.wad");
        EXPECT_EQ(e.kind(), ErrorKind::MissingFile);
    }
}

// Visibility rows: run-length decoding, the last leaf, padding bits and truncated rows.
TEST(Visibility, RowsDecodeEveryLeafUpToVisLeafs)
{
    // Expected leaves are 1-based: bit k of row byte j is leaf 8j + k + 1, so 0x05 gives leaves 1
    // and 3. A zero byte followed by a count skips count times 8 leaves. In "zero run", 16 leaves
    // are skipped and 0x81 then gives 17 and 24. A visofs of -1 yields an empty row, and leaf
    // numbers of numLeafs or more are dropped.
    struct Row {
        const char* name;
        std::vector<uint8_t> vis;
        int visofs, visLeafs, numLeafs;
        std::vector<int> leaves;
        bool truncated;
    } table[] = {
        {"no data", {}, -1, 8, 9, {}, false},
        {"one byte", {0x05}, 0, 8, 9, {1, 3}, false},
        // visLeafs % 8 == 1: leaf 9 sits alone in the second byte and must not be dropped.
        {"last leaf alone in its byte", {0xff, 0x01}, 0, 9, 10, {1, 2, 3, 4, 5, 6, 7, 8, 9}, false},
        {"zero run", {0x00, 0x02, 0x81}, 0, 24, 25, {17, 24}, false},
        {"row at an offset", {0xaa, 0x03}, 1, 8, 9, {1, 2}, false},
        {"padding bits beyond visLeafs dropped", {0xff}, 0, 3, 4, {1, 2, 3}, false},
        {"leaf numbers beyond the leaf count dropped", {0xff}, 0, 8, 5, {1, 2, 3, 4}, false},
        {"row ends early", {0xff}, 0, 9, 10, {}, true},
        {"zero byte without its count", {0xff, 0x00}, 0, 17, 18, {}, true},
    };
    for (const Row& r : table) {
        SCOPED_TRACE(r.name);
        if (r.truncated) {
            // These rows run out of bytes before visLeafs is covered, so decoding must throw
            // rather than return a partial list.
            EXPECT_THROW(decompressVisRow(r.vis, r.visofs, r.visLeafs, r.numLeafs), basic_exception);
        } else {
            EXPECT_EQ(decompressVisRow(r.vis, r.visofs, r.visLeafs, r.numLeafs), r.leaves);
        }
    }
}

TEST(Visibility, HugeVisLeafsEndsAtTheLumpEnd)
{
    // Zero runs of 255 bytes cover 2040 leaves per pair: a hostile count cannot make the walk run on.
    std::vector<uint8_t> vis(64, 0);
    // The 32 zero-and-count pairs cover at most 65280 leaves, far short of the requested count, so
    // the decoder must reach the end of the lump and throw.
    for (std::size_t i = 1; i < vis.size(); i += 2)
        vis[i] = 255;
    EXPECT_THROW(decompressVisRow(vis, 0, 0x7fffffff, 10), basic_exception);
}
