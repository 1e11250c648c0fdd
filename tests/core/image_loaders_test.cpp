// Image readers on byte fixtures: orientation, channel order, the pure-blue key, hostile headers, canvas.
#include "core/raw_image.h"
#include "core/text_renderer.h"
#include "core/tga_texture.h"
#include "tools/mkdata/images/picture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Writes v little-endian, low byte first: 0x1234 stores 0x34 at at and 0x12 at at + 1; bits above
// 16 are dropped.
void put16(Bytes& b, size_t at, uint32_t v)
{
    b[at] = v & 0xFF;
    b[at + 1] = (v >> 8) & 0xFF;
}
// Two 16-bit halves with the low half first, so the 32-bit value is also little-endian.
void put32(Bytes& b, size_t at, uint32_t v)
{
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}

// 18-byte TGA header followed by pixels.
Bytes tga(int type, int w, int h, int bpp, int descriptor, const Bytes& pixels, int idLength = 0)
{
    // Header bytes used: 0 is the ID length, 2 the image type, 12 and 14 the width and height, 16
    // the bits per pixel and 17 the descriptor. The colour-map fields stay zero, and idLength zero
    // bytes of ID field come before the pixels.
    Bytes b(18 + idLength, 0);
    b[0] = static_cast<uint8_t>(idLength);
    b[2] = static_cast<uint8_t>(type);
    put16(b, 12, w);
    put16(b, 14, h);
    b[16] = static_cast<uint8_t>(bpp);
    b[17] = static_cast<uint8_t>(descriptor);
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

// BMP with a 40-byte information header; palette entries are B, G, R, 0.
Bytes bmp(int32_t w, int32_t h, int bpp, uint32_t paletteCount, const Bytes& palette, const Bytes& pixels,
          uint32_t compression = 0)
{
    // A 14-byte file header plus a 40-byte information header gives 54 bytes. Offset 10 holds
    // where the pixels start, 54 plus the palette size, so the pixels follow the palette. Offset
    // 26 holds one plane and offset 46 the palette count. Negative sizes are stored as their
    // two's-complement bits.
    Bytes b(54, 0);
    b[0] = 'B', b[1] = 'M';
    put32(b, 10, static_cast<uint32_t>(54 + palette.size()));
    put32(b, 14, 40);
    put32(b, 18, static_cast<uint32_t>(w));
    put32(b, 22, static_cast<uint32_t>(h));
    put16(b, 26, 1);
    put16(b, 28, bpp);
    put32(b, 30, compression);
    put32(b, 46, paletteCount);
    b.insert(b.end(), palette.begin(), palette.end());
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

struct GoodCase {
    const char* name;
    Bytes file;
    bool isBmp;
    int width, height, bpp;
    Bytes pixels; // expected, bottom row first
};

TEST(RawImageLoaders, ReadValidFilesIntoBottomUpRgb)
{
    // Case two uses descriptor 8 with a bottom-left origin, so its rows stay in place and only B
    // and R swap. Case three has a 5-byte ID field that must be skipped. In the 8-bit BMP, palette
    // index 0 is pure blue and becomes 0,0,0,0, while index 1 is green and becomes 0,255,0,255.
    // The output is 32-bit even though the file is 8-bit.
    const std::vector<GoodCase> cases = {
        // Top-left origin: the file's first row (B,G,R = 1,2,3 / 4,5,6) ends up last, red first.
        {"tga 24-bit top-left", tga(2, 2, 2, 24, 0x20, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}), false, 2, 2, 24,
         {9, 8, 7, 12, 11, 10, 3, 2, 1, 6, 5, 4}},
        {"tga 32-bit bottom-left", tga(2, 1, 2, 32, 8, {1, 2, 3, 4, 5, 6, 7, 8}), false, 1, 2, 32, {3, 2, 1, 4, 7, 6, 5, 8}},
        {"tga 8-bit grey with id field", tga(3, 2, 1, 8, 0, {9, 200}, 5), false, 2, 1, 8, {9, 200}},
        // Palette: 0 = pure blue (transparent key), 1 = green.
        {"bmp 8-bit pure blue key", bmp(4, 1, 8, 2, {255, 0, 0, 0, 0, 255, 0, 0}, {0, 1, 1, 0}), true, 4, 1, 32,
         {0, 0, 0, 0, 0, 255, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0}},
        // 24-bit rows of 3 pixels are 9 bytes padded to 12.
        {"bmp 24-bit padded rows", bmp(3, 2, 24, 0, {}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 11, 12, 13, 14, 15, 16, 17, 18, 19, 0, 0, 0}),
         true, 3, 2, 24, {3, 2, 1, 6, 5, 4, 9, 8, 7, 13, 12, 11, 16, 15, 14, 19, 18, 17}},
        {"bmp 32-bit keeps alpha", bmp(1, 1, 32, 0, {}, {10, 20, 30, 40}), true, 1, 1, 32, {30, 20, 10, 40}},
    };
    for (const GoodCase& c : cases) {
        SCOPED_TRACE(c.name);
        RawImage img;
        // Each case goes to its own reader on an exact byte span.
        ASSERT_TRUE(c.isBmp ? img.loadBmp(c.file.data(), c.file.size()) : img.loadTga(c.file.data(), c.file.size()));
        EXPECT_EQ(img.width, c.width);
        EXPECT_EQ(img.height, c.height);
        EXPECT_EQ(img.bpp, c.bpp);
        // The bytes are compared in full, so any kept row padding or wrong channel order shows up
        // here.
        EXPECT_EQ(img.pixels, c.pixels);
    }
}

TEST(RawImageLoaders, RefuseHostileOrMalformedFilesAndStayEmpty)
{
    // Sixteen bytes are far fewer than any size declared with them, so those cases must fail on
    // their headers alone.
    const Bytes small(16, 7);
    Bytes noMagic = bmp(1, 1, 24, 0, {}, {1, 2, 3, 0});
    Bytes longId = tga(2, 1, 1, 8, 0, {5});
    // The file is 19 bytes long, so an ID field of 200 bytes would run past its end.
    longId[0] = 200; // identification field longer than the whole file
    // Only the first magic byte is broken and the rest of the header stays valid.
    noMagic[0] = 'X';
    const struct {
        const char* name;
        Bytes file;
        bool isBmp;
        ErrorKind kind;
    } cases[] = {
        {"tga rle", tga(10, 2, 2, 24, 0, Bytes(12, 1)), false, ErrorKind::Format},
        {"tga colour-mapped", tga(1, 2, 2, 8, 0, Bytes(4, 1)), false, ErrorKind::Format},
        {"tga 16-bit", tga(2, 2, 2, 16, 0, Bytes(8, 1)), false, ErrorKind::Format},
        {"tga 65535 squared", tga(2, 65535, 65535, 32, 0, small), false, ErrorKind::Limit},
        {"tga zero width", tga(2, 0, 4, 24, 0, small), false, ErrorKind::Format},
        {"tga truncated pixels", tga(2, 4, 4, 24, 0, Bytes(47, 1)), false, ErrorKind::Format},
        {"tga id field past the end", longId, false, ErrorKind::Format},
        {"tga short header", Bytes(10, 0), false, ErrorKind::Format},
        {"bmp negative height", bmp(2, -2, 24, 0, {}, Bytes(16, 1)), true, ErrorKind::Format},
        {"bmp negative width", bmp(-2, 2, 24, 0, {}, Bytes(16, 1)), true, ErrorKind::Format},
        {"bmp 65535 squared", bmp(65535, 65535, 32, 0, {}, small), true, ErrorKind::Limit},
        {"bmp palette count 1000", bmp(1, 1, 8, 1000, Bytes(4000, 0), {0, 0, 0, 0}), true, ErrorKind::Format},
        {"bmp index past the palette", bmp(4, 1, 8, 2, Bytes(8, 0), {0, 1, 5, 0}), true, ErrorKind::Format},
        {"bmp palette past the end", bmp(4, 1, 8, 200, Bytes(40, 0), {}), true, ErrorKind::Format},
        {"bmp truncated pixels", bmp(4, 4, 24, 0, {}, Bytes(40, 1)), true, ErrorKind::Format},
        {"bmp rle compression", bmp(4, 1, 8, 2, Bytes(8, 0), {0, 1, 1, 0}, 1), true, ErrorKind::Format},
        {"bmp 16-bit", bmp(2, 2, 16, 0, {}, Bytes(8, 1)), true, ErrorKind::Format},
        {"bmp without magic", noMagic, true, ErrorKind::Format},
        {"bmp short header", Bytes(30, 'B'), true, ErrorKind::Format},
    };
    // Limit marks declared sizes that are too large, for example 65535 squared. Format marks every
    // other refusal, from unsupported types to truncation.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An exact-size copy, so a read past the end is caught by the sanitizers.
        Bytes exact(c.file);
        RawImage img;
        EXPECT_FALSE(c.isBmp ? img.loadBmp(exact.data(), exact.size()) : img.loadTga(exact.data(), exact.size()));
        // On a mismatch the kind is printed by name.
        EXPECT_EQ(img.failure, c.kind) << errorKindName(img.failure);
        // After any failure the image is empty and has zero sizes, so callers can test either one.
        EXPECT_TRUE(img.empty());
        EXPECT_EQ(img.width, 0);
        EXPECT_EQ(img.height, 0);
        EXPECT_EQ(img.bpp, 0);
    }
    RawImage img;
    const Bytes garbage(64, 0x5A);
    // Sixty-four bytes matching no known signature give Format. A null path or a missing file
    // gives MissingFile, whatever the extension.
    EXPECT_FALSE(img.loadOther(garbage.data(), garbage.size()));
    EXPECT_EQ(img.failure, ErrorKind::Format);
    EXPECT_FALSE(img.load(nullptr));
    EXPECT_EQ(img.failure, ErrorKind::MissingFile);
    EXPECT_FALSE(img.load("no/such/file.png"));
    EXPECT_EQ(img.failure, ErrorKind::MissingFile);
    EXPECT_FALSE(img.load("no/such/file.bmp"));
    EXPECT_EQ(img.failure, ErrorKind::MissingFile);
}

// Headers that declare huge images in a few bytes are refused before SDL_image allocates for them; the
// same headers with a sane size still reach the decoder.
TEST(RawImageLoaders, DeclaredSizesAreCheckedBeforeSdlDecodes)
{
    mkdata::Picture p(5, 3, mkdata::kPureBlue);
    Bytes png = mkdata::encodePng(p);
    ASSERT_GE(png.size(), 24u);
    // After the 8-byte signature and the 8-byte chunk length and type, bytes 16 to 23 of a PNG
    // hold the big-endian width and height. This lambda overwrites only those bytes.
    auto withPngSize = [&](uint32_t w, uint32_t h) {
        Bytes b = png;
        for (int i = 0; i < 4; ++i) {
            b[16 + i] = static_cast<uint8_t>(w >> (24 - 8 * i));
            b[20 + i] = static_cast<uint8_t>(h >> (24 - 8 * i));
        }
        return b;
    };
    // A 69-byte PNG declaring 16383 x 65535, and one within the sides but far above the area.
    Bytes tiny = withPngSize(16383, 65535);
    // Truncated to 69 bytes: far too few to hold the image the header declares.
    tiny.resize(69);
    // A JPEG whose frame header declares 65535 x 65535 after an application segment.
    const Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 0x00, 0x00, 0xFF, 0xC0, 0x00, 0x11, 0x08,
                        0xFF, 0xFF, 0xFF, 0xFF, 0x03, 0x01, 0x22, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01};
    // Formats other than PNG and JPEG never reach SDL_image (our own readers take TGA and BMP).
    const Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 0x02, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00};
    const Bytes bmp = mkdata::encodeBmp(p, 24);
    // Every file here must be refused and leave the image empty.
    for (const Bytes& b : {tiny, withPngSize(16000, 16000), jpeg, gif, bmp}) {
        RawImage img;
        EXPECT_FALSE(img.loadOther(b.data(), b.size()));
        EXPECT_TRUE(img.empty());
    }
    RawImage ok;
    // The unpatched 5 x 3 PNG still decodes, so the size checks do not reject small valid files.
    EXPECT_TRUE(ok.loadOther(png.data(), png.size()));
    EXPECT_EQ(ok.width, 5);
}

TEST(RawImageLoaders, WritersAndReadersAgreeOnOddSizes)
{
    // Column 0 stays pure blue and columns 1 to 4 get r = x * 40, g = y * 60, b = 7 and a = 100 +
    // x. No pixel outside column 0 is pure blue. A width of 5 also makes 24-bit BMP rows 15 bytes,
    // padded to 16.
    mkdata::Picture p(5, 3, mkdata::kPureBlue);
    for (int y = 0; y < 3; ++y)
        for (int x = 1; x < 5; ++x)
            p.at(x, y) = {static_cast<uint8_t>(x * 40), static_cast<uint8_t>(y * 60), 7, static_cast<uint8_t>(100 + x)};
    struct Case {
        const char* name;
        Bytes file;
        int bpp;
        bool keyed, alpha;
    };
    // An 8-bit BMP loads as 32-bit because of its transparent key, and 24-bit files stay at 24.
    // PNG loads as 32-bit and keeps alpha.
    const Case cases[] = {
        {"bmp 8", mkdata::encodeBmp(p, 8), 32, true, false},
        {"bmp 24", mkdata::encodeBmp(p, 24), 24, false, false},
        {"bmp 32", mkdata::encodeBmp(p, 32), 32, false, true},
        {"tga 24", mkdata::encodeTga(p, 24), 24, false, false},
        {"tga 32 top-left", mkdata::encodeTga(p, 32, true), 32, false, true},
        {"png", mkdata::encodePng(p), 32, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawImage img;
        const std::string n = c.name;
        // rfind(prefix, 0) == 0 is a starts-with test, so the name picks the reader.
        const bool ok = n.rfind("bmp", 0) == 0   ? img.loadBmp(c.file.data(), c.file.size())
                        : n.rfind("tga", 0) == 0 ? img.loadTga(c.file.data(), c.file.size())
                                                 : img.loadOther(c.file.data(), c.file.size());
        ASSERT_TRUE(ok);
        ASSERT_EQ(img.width, 5);
        ASSERT_EQ(img.height, 3);
        ASSERT_EQ(img.bpp, c.bpp);
        const int bytes = img.bytesPerPixel();
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) {
                const mkdata::Rgba want = p.at(x, 2 - y); // loaded rows are bottom first
                const uint8_t* got = img.pixels.data() + (y * 5 + x) * bytes;
                // Only the 8-bit BMP applies the key. In every other format the pure blue column
                // keeps its colour.
                const bool transparentKey = c.keyed && x == 0;
                EXPECT_EQ(got[0], transparentKey ? 0 : want.r) << x << "," << y;
                EXPECT_EQ(got[1], transparentKey ? 0 : want.g);
                EXPECT_EQ(got[2], transparentKey ? 0 : want.b);
                if (bytes == 4) {
                    // A 4-byte result without source alpha, which here is only the keyed BMP,
                    // reads alpha 255 on pixels that are not the key.
                    EXPECT_EQ(got[3], transparentKey ? 0 : (c.alpha ? want.a : 255));
                }
            }
    }
}

TEST(RawImageCanvas, CropsPadsAndNeverLeavesAShortBuffer)
{
    RawImage img;
    // Descriptor 0 means bottom-left, so the rows stay in place: the bottom row is 3,2,1,6,5,4 and
    // the top row 9,8,7,12,11,10.
    const Bytes file = tga(2, 2, 2, 24, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    ASSERT_TRUE(img.loadTga(file.data(), file.size()));

    RawImage padded;
    padded.copyFrom(img);
    // Padding to 3 x 3 keeps each pixel at its place from the bottom-left. Each row gets a zero
    // pixel on the right, and a zero row is added on top.
    padded.resizeCanvas(3, 3);
    EXPECT_EQ(padded.pixels, (Bytes{3, 2, 1, 6, 5, 4, 0, 0, 0, 9, 8, 7, 12, 11, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

    RawImage cropped;
    cropped.copyFrom(img);
    // Cropping to 1 x 1 keeps only the bottom-left pixel.
    cropped.resizeCanvas(1, 1);
    EXPECT_EQ(cropped.pixels, (Bytes{3, 2, 1}));
    EXPECT_EQ(img.pixels.size(), 12u) << "copyFrom made a deep copy";

    // A failed load padded like the splash: a transparent RGBA canvas large enough for its upload.
    RawImage failed;
    EXPECT_FALSE(failed.load("missing/splash.png"));
    failed.resizeCanvas(1024, 1024);
    // A failed load has no depth of its own, yet padding yields 32-bit zeros filling the full 1024
    // * 1024 * 4 bytes. The last byte is read to show the buffer reaches its end.
    EXPECT_EQ(failed.bpp, 32);
    ASSERT_EQ(failed.pixels.size(), 1024u * 1024 * 4);
    EXPECT_EQ(failed.pixels[1024 * 1024 * 4 - 1], 0);

    // Swapping the two rows puts the former top row first.
    img.flipVertical();
    EXPECT_EQ(img.pixels, (Bytes{9, 8, 7, 12, 11, 10, 3, 2, 1, 6, 5, 4}));
}

TEST(TgaTexture, ParseResultCodesAndNoFlip)
{
    const struct {
        const char* name;
        Bytes file;
        int result;
    } cases[] = {
        {"ok, top-left bit ignored", tga(2, 1, 2, 24, 0x20, {1, 2, 3, 4, 5, 6}), TGA_OK},
        {"colour-mapped", tga(1, 1, 1, 8, 0, {0}), TGA_BAD_TYPE},
        {"rle", tga(10, 1, 1, 24, 0, {1, 2, 3}), TGA_BAD_TYPE},
        {"16-bit", tga(2, 1, 1, 16, 0, {1, 2}), TGA_BAD_DEPTH},
        {"truncated", tga(2, 64, 64, 32, 0, Bytes(100, 1)), TGA_NO_DATA},
        {"header only", Bytes(17, 0), TGA_NO_DATA},
    };
    // tga_t reports result codes, not ErrorKind. A 64 x 64 32-bit image needs 16384 bytes against
    // 100 given, and 17 bytes are one short of the 18-byte header.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes exact(c.file);
        tga_t t;
        EXPECT_EQ(t.parse(exact.data(), exact.size()), c.result);
    }
    const Bytes file = tga(2, 1, 2, 24, 0x20, {1, 2, 3, 4, 5, 6});
    glTga_t t;
    ASSERT_EQ(t.parse(file.data(), file.size()), TGA_OK);
    // The parser swaps B and R but keeps the file's row order even with the top-left bit set, so
    // the first file row stays first.
    EXPECT_EQ(t.pixels, (Bytes{3, 2, 1, 6, 5, 4}));
    EXPECT_EQ(t.pixelCount, 2);
    t.setFormatFromDepth();
    EXPECT_EQ(t.format, static_cast<GLenum>(GL_RGB));

    // 2048 is a power of two yet is refused, as are 0 and negative sides.
    for (int side : {1, 2, 64, 1024})
        EXPECT_TRUE(glTga_t::isPowerOfTwo(side)) << side;
    for (int side : {0, 3, 1000, 2048, -4})
        EXPECT_FALSE(glTga_t::isPowerOfTwo(side)) << side;
    glTga_t empty;
    // Uploading with no pixels and loading a missing file each give their own code.
    EXPECT_EQ(empty.upload(false), TGA_NO_PIXELS);
    EXPECT_EQ(empty.loadFile("no/such.tga"), TGA_NO_FILE);
}

TEST(TextRendererText, Cp1252BytesKeepTheirAccents)
{
    // The literal is split after \xE9 because a hex escape would otherwise also swallow the
    // following e. The bytes then stand at indices 11, 14 and 15 of 16 characters, each one mapped
    // to a single character.
    const sf::String s = cp1252ToSfString("Partie priv\xE9" "e \x80\x9C");
    ASSERT_EQ(s.getSize(), 16u);
    EXPECT_EQ(s[11], 0x00E9u);
    EXPECT_EQ(s[14], 0x20ACu);
    EXPECT_EQ(s[15], 0x0153u);
}

} // namespace
