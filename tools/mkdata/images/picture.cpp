// Drawing surface, image encoders (TGA, BMP, PNG with zlib) and FreeType captions of the data generator.
#include "tools/mkdata/images/picture.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>

namespace mkdata {

namespace {

// Rounds to the nearest byte: the value is clamped to 0..255 and 0.5 added before truncation, so
// 127.6 gives 128 and -3 gives 0.
uint8_t clampByte(float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f) + 0.5f); }

// Linear interpolation of each channel, alpha included; t = 0 gives a and t = 1 gives b, and any
// overshoot is clamped per channel.
Rgba mix(Rgba a, Rgba b, float t)
{
    return {clampByte(a.r + (b.r - a.r) * t), clampByte(a.g + (b.g - a.g) * t), clampByte(a.b + (b.b - a.b) * t),
            clampByte(a.a + (b.a - a.a) * t)};
}

// Little-endian 16-bit write, the byte order of BMP header fields.
void put16(std::vector<uint8_t>& v, uint32_t x)
{
    v.push_back(x & 0xFF);
    v.push_back((x >> 8) & 0xFF);
}
// Little-endian 32-bit write: the low half first, then the high half.
void put32(std::vector<uint8_t>& v, uint32_t x)
{
    put16(v, x & 0xFFFF);
    put16(v, x >> 16);
}
// Big-endian 32-bit write, the byte order PNG uses for lengths, sizes and CRCs.
void putBe32(std::vector<uint8_t>& v, uint32_t x)
{
    v.push_back(x >> 24);
    v.push_back((x >> 16) & 0xFF);
    v.push_back((x >> 8) & 0xFF);
    v.push_back(x & 0xFF);
}

// Distance from point p to the segment a-b, found by projecting p onto the segment and clamping
// the projection to its ends.
float segmentDistance(float px, float py, float ax, float ay, float bx, float by)
{
    const float dx = bx - ax, dy = by - ay;
    const float len2 = dx * dx + dy * dy;
    // A zero-length segment has len2 = 0, so t falls back to 0 and the distance is measured to a.
    float t = len2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0;
    t = std::clamp(t, 0.0f, 1.0f);
    const float qx = ax + t * dx - px, qy = ay + t * dy - py;
    return std::sqrt(qx * qx + qy * qy);
}

// ---- FreeType ----------------------------------------------------------------------------------

struct FontCache {
    // Started once in the constructor and released after every cached face in the destructor.
    FT_Library lib = nullptr;
    // Faces opened so far, keyed by font path; each stays open until the cache is destroyed.
    std::map<std::string, FT_Face> faces;
    FontCache()
    {
        if (FT_Init_FreeType(&lib))
            throw std::runtime_error("FreeType cannot start");
    }
    ~FontCache()
    {
        for (auto& f : faces)
            FT_Done_Face(f.second);
        FT_Done_FreeType(lib);
    }
    // Returns the cached face for the path, or opens it with face index 0 and caches it; throws if
    // FreeType cannot open the file.
    FT_Face face(const std::string& path)
    {
        auto it = faces.find(path);
        if (it != faces.end())
            return it->second;
        FT_Face f = nullptr;
        if (FT_New_Face(lib, path.c_str(), 0, &f))
            throw std::runtime_error("cannot open font " + path);
        faces[path] = f;
        return f;
    }
};

// Function-local static: FreeType starts on the first text call and shuts down at program exit.
FontCache& fonts()
{
    static FontCache cache;
    return cache;
}

// Turns UTF-8 into code points; a bad lead byte, or a sequence cut short by the end of the string,
// yields U+FFFD and skips one byte.
std::vector<uint32_t> decodeUtf8(const std::string& s)
{
    std::vector<uint32_t> out;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = s[i];
        // Number of continuation bytes from the lead byte's high bits: 110xxxxx gives 1, 1110xxxx
        // gives 2, 11110xxx gives 3, anything else -1.
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        // For extra = 0 the added 1 keeps the test false, so ASCII is never rejected here.
        if (extra < 0 || i + extra >= s.size() + (extra == 0 ? 1 : 0)) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // Keeps the lead byte's payload bits: 0x1F, 0x0F or 0x07. Example: C3 A9 gives 0x03, then
        // (0x03 << 6) | 0x29 = 0xE9.
        uint32_t cp = extra == 0 ? c : c & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(cp);
        i += extra + 1;
    }
    return out;
}

// Shared by drawing and measuring: with p null, glyphs are only loaded to sum their advances.
// Returns the pen travel in pixels.
int renderText(Picture* p, const std::string& utf8, int x, int baseline, int pixelSize, Rgba colour,
               const std::string& fontPath)
{
    FT_Face face = fonts().face(fontPath);
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize));
    int penX = x;
    for (uint32_t cp : decodeUtf8(utf8)) {
        // A character the face cannot load is skipped and adds no advance.
        if (FT_Load_Char(face, cp, FT_LOAD_RENDER))
            continue;
        const FT_GlyphSlot g = face->glyph;
        if (p) {
            const FT_Bitmap& bm = g->bitmap;
            // The glyph bitmap holds one coverage byte per pixel, rows pitch bytes apart;
            // bitmap_top is the height above the baseline, hence baseline - bitmap_top + row.
            for (unsigned row = 0; row < bm.rows; ++row)
                for (unsigned col = 0; col < bm.width; ++col) {
                    const uint8_t cover = bm.buffer[row * bm.pitch + col];
                    if (cover)
                        p->blend(penX + g->bitmap_left + static_cast<int>(col), baseline - g->bitmap_top + static_cast<int>(row),
                                 colour, cover / 255.0f);
                }
        }
        // advance.x is in 26.6 fixed point; the shift drops the fraction, so 10.75 pixels advances
        // 10.
        penX += static_cast<int>(g->advance.x >> 6);
    }
    return penX - x;
}

} // namespace

// ---- Picture -----------------------------------------------------------------------------------

Picture::Picture(int width, int height, Rgba fill) : w_(width), h_(height), px_(static_cast<size_t>(width) * height, fill) {}

// Source-over blend computed on straight (non-premultiplied) colours; out-of-range coordinates and
// zero coverage leave the picture unchanged.
void Picture::blend(int x, int y, Rgba c, float coverage)
{
    if (x < 0 || y < 0 || x >= w_ || y >= h_ || coverage <= 0)
        return;
    Rgba& d = at(x, y);
    // Coverage scales the source alpha and is capped at 1.
    const float sa = c.a / 255.0f * std::min(coverage, 1.0f);
    const float da = d.a / 255.0f;
    // Example: a half-covered opaque source over opaque white gives sa = 0.5, da = 1 and oa = 1,
    // so each channel becomes half source, half 255.
    const float oa = sa + da * (1 - sa);
    // Both source and destination fully transparent: the result is clear, and the division by oa
    // below is avoided.
    if (oa <= 0) {
        d = kClear;
        return;
    }
    // Mixes the premultiplied contributions and divides by the output alpha to return to straight
    // colour.
    auto ch = [&](uint8_t s, uint8_t dd) { return clampByte((s * sa + dd * da * (1 - sa)) / oa); };
    d = {ch(c.r, d.r), ch(c.g, d.g), ch(c.b, d.b), clampByte(oa * 255)};
}

void Picture::fill(Rgba c) { std::fill(px_.begin(), px_.end(), c); }

void Picture::rect(int x0, int y0, int x1, int y1, Rgba c)
{
    for (int y = std::max(y0, 0); y < std::min(y1, h_); ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, w_); ++x)
            blend(x, y, c);
}

// Top and bottom strips span the full width, while the side strips stop short of them, so no
// corner pixel is blended twice, which would show with translucent colours.
void Picture::frame(int x0, int y0, int x1, int y1, int t, Rgba c)
{
    rect(x0, y0, x1, y0 + t, c);
    rect(x0, y1 - t, x1, y1, c);
    rect(x0, y0 + t, x0 + t, y1 - t, c);
    rect(x1 - t, y0 + t, x1, y1 - t, c);
}

void Picture::verticalGradient(Rgba top, Rgba bottom) { verticalGradient(0, 0, w_, h_, top, bottom); }

void Picture::verticalGradient(int x0, int y0, int x1, int y1, Rgba top, Rgba bottom)
{
    // Divides by height - 1 so the last row gets exactly the bottom colour; max(1) avoids division
    // by zero for a one-row box. Example: y0 = 0, y1 = 5 gives t = 0, 0.25, 0.5, 0.75, 1.
    const int span = std::max(1, y1 - y0 - 1);
    for (int y = std::max(y0, 0); y < std::min(y1, h_); ++y) {
        const Rgba c = mix(top, bottom, static_cast<float>(y - y0) / span);
        for (int x = std::max(x0, 0); x < std::min(x1, w_); ++x)
            at(x, y) = c;
    }
}

// The box is widened by one pixel so the soft edge is inside it; coverage is sampled at pixel
// centres.
void Picture::disc(float cx, float cy, float radius, Rgba c, float inner, float softness)
{
    // A tiny minimum avoids dividing by zero and gives a hard edge.
    softness = std::max(softness, 0.001f);
    const int x0 = static_cast<int>(std::floor(cx - radius - 1)), x1 = static_cast<int>(std::ceil(cx + radius + 1));
    const int y0 = static_cast<int>(std::floor(cy - radius - 1)), y1 = static_cast<int>(std::ceil(cy + radius + 1));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
            // Coverage runs from 1 at radius - softness down to 0 at radius. Example: radius 10,
            // softness 1, centre distance 9.5 gives 0.5.
            float cover = std::clamp((radius - d) / softness, 0.0f, 1.0f);
            // For a ring, a second ramp fades pixels in from inner to inner + softness, and the
            // lower of the two coverages wins.
            if (inner > 0)
                cover = std::min(cover, std::clamp((d - inner) / softness, 0.0f, 1.0f));
            blend(x, y, c, cover);
        }
}

void Picture::line(float x0, float y0, float x1, float y1, float thick, Rgba c)
{
    // Draws a capsule of half-width r around the segment, with round ends coming from the clamped
    // projection.
    const float r = thick / 2;
    const int minX = static_cast<int>(std::floor(std::min(x0, x1) - r - 1)), maxX = static_cast<int>(std::ceil(std::max(x0, x1) + r + 1));
    const int minY = static_cast<int>(std::floor(std::min(y0, y1) - r - 1)), maxY = static_cast<int>(std::ceil(std::max(y0, y1) + r + 1));
    // Coverage is 1 within r - 0.5 of the segment and 0 beyond r + 0.5. Example: thick 2 with a
    // centre at distance 1 gives 0.5.
    for (int y = minY; y <= maxY; ++y)
        for (int x = minX; x <= maxX; ++x)
            blend(x, y, c, std::clamp(r + 0.5f - segmentDistance(x + 0.5f, y + 0.5f, x0, y0, x1, y1), 0.0f, 1.0f));
}

void Picture::triangle(float ax, float ay, float bx, float by, float cx, float cy, Rgba c)
{
    const int minX = static_cast<int>(std::floor(std::min({ax, bx, cx}))), maxX = static_cast<int>(std::ceil(std::max({ax, bx, cx})));
    const int minY = static_cast<int>(std::floor(std::min({ay, by, cy}))), maxY = static_cast<int>(std::ceil(std::max({ay, by, cy})));
    // Signed area (doubled) of the triangle formed by edge x0,y0 to x1,y1 and point p; its sign
    // tells which side of the edge p lies on.
    auto edge = [](float x0, float y0, float x1, float y1, float px, float py) { return (x1 - x0) * (py - y0) - (y1 - y0) * (px - x0); };
    // Dividing by this signed area normalises the weights, so either winding order fills; a
    // degenerate triangle draws nothing.
    const float area = edge(ax, ay, bx, by, cx, cy);
    if (area == 0)
        return;
    for (int y = minY; y <= maxY; ++y)
        for (int x = minX; x <= maxX; ++x) {
            const float px = x + 0.5f, py = y + 0.5f;
            const float w0 = edge(bx, by, cx, cy, px, py) / area, w1 = edge(cx, cy, ax, ay, px, py) / area,
                        w2 = edge(ax, ay, bx, by, px, py) / area;
            // Pixel centres inside or on an edge are blended at full strength; there is no
            // anti-aliasing.
            if (w0 >= 0 && w1 >= 0 && w2 >= 0)
                blend(x, y, c);
        }
}

void Picture::noise(int amount, uint32_t seed)
{
    // Xorshift stays at 0 forever once its state is 0, so a zero seed is replaced by 1.
    uint32_t s = seed ? seed : 1;
    for (Rgba& p : px_) {
        // Xorshift32 step with shifts 13, 17 and 5; the same seed always gives the same noise.
        s ^= s << 13, s ^= s >> 17, s ^= s << 5;
        // One offset in [-amount, amount] is added to r, g and b alike, so the noise is grey and
        // alpha is untouched.
        const int n = static_cast<int>(s % (2 * amount + 1)) - amount;
        p.r = clampByte(p.r + n), p.g = clampByte(p.g + n), p.b = clampByte(p.b + n);
    }
}

// ---- encoders ------------------------------------------------------------------------------------

std::vector<uint8_t> encodeTga(const Picture& p, int bpp, bool topLeft)
{
    if (bpp != 8 && bpp != 24 && bpp != 32)
        throw std::invalid_argument("TGA depth must be 8, 24 or 32");
    // The 18-byte header, zero by default: no ID field, no colour map.
    std::vector<uint8_t> v(18, 0);
    // Image type 3 is uncompressed grey, 2 is uncompressed true colour.
    v[2] = bpp == 8 ? 3 : 2;
    v[12] = p.width() & 0xFF, v[13] = p.width() >> 8;
    v[14] = p.height() & 0xFF, v[15] = p.height() >> 8;
    v[16] = static_cast<uint8_t>(bpp);
    // Descriptor byte: 8 alpha bits for 32-bit images, and bit 0x20 set when rows go top-down.
    v[17] = static_cast<uint8_t>((bpp == 32 ? 8 : 0) | (topLeft ? 0x20 : 0));
    v.reserve(18 + static_cast<size_t>(p.width()) * p.height() * (bpp / 8));
    for (int row = 0; row < p.height(); ++row) {
        // Without topLeft, rows are written bottom-up to match the bottom-left origin in the
        // header.
        const int y = topLeft ? row : p.height() - 1 - row;
        for (int x = 0; x < p.width(); ++x) {
            const Rgba c = p.at(x, y);
            if (bpp == 8) {
                // The grey image stores the alpha channel as its value.
                v.push_back(c.a);
                continue;
            }
            v.push_back(c.b), v.push_back(c.g), v.push_back(c.r);
            if (bpp == 32)
                v.push_back(c.a);
        }
    }
    return v;
}

std::vector<uint8_t> encodeBmp(const Picture& p, int bpp)
{
    if (bpp != 8 && bpp != 24 && bpp != 32)
        throw std::invalid_argument("BMP depth must be 8, 24 or 32");
    const int w = p.width(), h = p.height();
    std::vector<uint32_t> palette;
    std::vector<uint8_t> indices;
    // First pass collects the distinct RGB keys and stops once a 257th would be needed.
    if (bpp == 8) {
        std::map<uint32_t, uint8_t> lookup;
        auto key = [](Rgba c) { return (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | c.b; };
        bool fits = true;
        for (int y = 0; y < h && fits; ++y)
            for (int x = 0; x < w && fits; ++x) {
                const uint32_t k = key(p.at(x, y));
                if (!lookup.count(k)) {
                    if (lookup.size() == 256)
                        fits = false;
                    else
                        lookup[k] = 0;
                }
            }
        if (fits) {
            // The map is ordered by key, so palette indices follow ascending RGB values.
            for (auto& [k, idx] : lookup) {
                idx = static_cast<uint8_t>(palette.size());
                palette.push_back(k);
            }
        } else {
            // Too many colours: a fixed 3-3-2 cube is used instead, with the index bit layout
            // rrrgggbb.
            lookup.clear();
            for (uint32_t i = 0; i < 256; ++i) {
                const uint32_t r = (i >> 5) * 255 / 7, g = ((i >> 2) & 7) * 255 / 7, b = (i & 3) * 255 / 3;
                palette.push_back((r << 16) | (g << 8) | b);
            }
        }
        indices.resize(static_cast<size_t>(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const Rgba c = p.at(x, y);
                // Fallback index from the top 3 bits of red and green and the top 2 of blue,
                // matching the cube built above.
                indices[static_cast<size_t>(y) * w + x] =
                    fits ? lookup[key(c)] : static_cast<uint8_t>(((c.r >> 5) << 5) | ((c.g >> 5) << 2) | (c.b >> 6));
            }
    }
    const int bytes = bpp / 8;
    // Rows are padded to a multiple of 4 bytes. Example: width 3 at 24 bits gives 9 bytes, padded
    // to 12.
    const uint32_t stride = (static_cast<uint32_t>(w) * bytes + 3) & ~3u;
    const uint32_t paletteBytes = static_cast<uint32_t>(palette.size()) * 4;
    const uint32_t offset = 14 + 40 + paletteBytes;
    const uint32_t imageBytes = stride * h;
    std::vector<uint8_t> v;
    v.reserve(offset + imageBytes);
    // Written little-endian, 0x4D42 gives the bytes 'B','M'.
    put16(v, 0x4D42);
    put32(v, offset + imageBytes);
    put32(v, 0);
    put32(v, offset);
    put32(v, 40);
    put32(v, static_cast<uint32_t>(w));
    // A positive height marks bottom-up row order.
    put32(v, static_cast<uint32_t>(h));
    put16(v, 1);
    put16(v, static_cast<uint32_t>(bpp));
    put32(v, 0);
    put32(v, imageBytes);
    // Horizontal and vertical resolution in pixels per metre.
    put32(v, 2835);
    put32(v, 2835);
    put32(v, static_cast<uint32_t>(palette.size()));
    put32(v, 0);
    // Palette entries are stored blue, green, red, then a reserved zero byte.
    for (uint32_t c : palette) {
        v.push_back(c & 0xFF), v.push_back((c >> 8) & 0xFF), v.push_back((c >> 16) & 0xFF), v.push_back(0);
    }
    for (int row = 0; row < h; ++row) {
        const int y = h - 1 - row;
        const size_t start = v.size();
        for (int x = 0; x < w; ++x) {
            if (bpp == 8) {
                v.push_back(indices[static_cast<size_t>(y) * w + x]);
                continue;
            }
            const Rgba c = p.at(x, y);
            v.push_back(c.b), v.push_back(c.g), v.push_back(c.r);
            if (bpp == 32)
                v.push_back(c.a);
        }
        // Pads the row with zeros up to the stride.
        v.resize(start + stride, 0);
    }
    return v;
}

std::vector<uint8_t> encodePng(const Picture& p, bool withAlpha)
{
    const int channels = withAlpha ? 4 : 3;
    std::vector<uint8_t> raw;
    // Raw scanlines, each prefixed by a filter-type byte and not itself compressed yet.
    raw.reserve(static_cast<size_t>(p.height()) * (1 + p.width() * channels));
    for (int y = 0; y < p.height(); ++y) {
        raw.push_back(0); // filter: none
        for (int x = 0; x < p.width(); ++x) {
            const Rgba c = p.at(x, y);
            raw.push_back(c.r), raw.push_back(c.g), raw.push_back(c.b);
            if (withAlpha)
                raw.push_back(c.a);
        }
    }
    // compressBound gives a buffer big enough for the worst case; compress2 then shrinks
    // packedSize to the real length.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    // compress2 writes a zlib stream at level 6, the format PNG expects inside IDAT.
    if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 6) != Z_OK)
        throw std::runtime_error("zlib compression failed");
    packed.resize(packedSize);

    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto chunk = [&out](const char* type, const std::vector<uint8_t>& data) {
        putBe32(out, static_cast<uint32_t>(data.size()));
        // The CRC covers the chunk type and data but not the length, so the start of the type is
        // remembered.
        const size_t typeAt = out.size();
        out.insert(out.end(), type, type + 4);
        out.insert(out.end(), data.begin(), data.end());
        const uLong crc = crc32(0, out.data() + typeAt, static_cast<uInt>(4 + data.size()));
        putBe32(out, static_cast<uint32_t>(crc));
    };
    std::vector<uint8_t> ihdr;
    putBe32(ihdr, static_cast<uint32_t>(p.width()));
    putBe32(ihdr, static_cast<uint32_t>(p.height()));
    // Bit depth 8; colour type 6 (RGBA) or 2 (RGB); compression, filter and interlace methods all
    // 0.
    ihdr.insert(ihdr.end(), {8, static_cast<uint8_t>(withAlpha ? 6 : 2), 0, 0, 0});
    chunk("IHDR", ihdr);
    chunk("IDAT", packed);
    chunk("IEND", {});
    return out;
}

void writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    // A bare file name has no parent, and create_directories is skipped.
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream failed after write, so this test catches both failures.
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

// ---- captions ----------------------------------------------------------------------------------

std::string captionFontPath() { return "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf"; }

int drawText(Picture& p, const std::string& utf8, int x, int baseline, int pixelSize, Rgba colour, const std::string& fontPath)
{
    return renderText(&p, utf8, x, baseline, pixelSize, colour, fontPath);
}

int measureText(const std::string& utf8, int pixelSize, const std::string& fontPath)
{
    // A null picture makes renderText only add up advances.
    return renderText(nullptr, utf8, 0, 0, pixelSize, {}, fontPath);
}

void drawCaption(Picture& p, const std::string& utf8, int x0, int y0, int x1, int y1, int pixelSize, Rgba colour,
                 const std::string& fontPath)
{
    int size = pixelSize;
    // Steps the size down one pixel at a time, never below 6, until the text fits the width less 2
    // pixels on each side; at 6 it may still overflow.
    while (size > 6 && measureText(utf8, size, fontPath) > x1 - x0 - 4)
        --size;
    const int width = measureText(utf8, size, fontPath);
    const int x = x0 + (x1 - x0 - width) / 2;
    // Cap height of the face is about 0.72 of the pixel size: centre that band in the box.
    const int baseline = y0 + (y1 - y0 + static_cast<int>(size * 0.72f)) / 2;
    // A translucent black copy one pixel down-right is drawn first, so the text lies over its
    // shadow.
    drawText(p, utf8, x + 1, baseline + 1, size, {0, 0, 0, 160}, fontPath);
    drawText(p, utf8, x, baseline, size, colour, fontPath);
}

} // namespace mkdata
