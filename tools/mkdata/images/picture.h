// Picture: an RGBA drawing surface for the generated images, with TGA, BMP and PNG writers and
// caption rendering through FreeType. Tests use the writers to make small image fixtures.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace mkdata {

struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 255;
};

constexpr Rgba kPureBlue{0, 0, 255, 255};
constexpr Rgba kClear{0, 0, 0, 0};

// Pixels are stored top row first; (0, 0) is the top-left corner.
class Picture {
public:
    Picture() = default;
    Picture(int width, int height, Rgba fill = kClear);

    int width() const { return w_; }
    int height() const { return h_; }
    Rgba& at(int x, int y) { return px_[static_cast<size_t>(y) * w_ + x]; }
    const Rgba& at(int x, int y) const { return px_[static_cast<size_t>(y) * w_ + x]; }

    // Source-over blend of one pixel; coordinates outside the picture are ignored.
    void blend(int x, int y, Rgba c, float coverage = 1.0f);
    void fill(Rgba c);
    void rect(int x0, int y0, int x1, int y1, Rgba c);             // filled, x1/y1 exclusive
    void frame(int x0, int y0, int x1, int y1, int thick, Rgba c); // outline
    void verticalGradient(Rgba top, Rgba bottom);
    void verticalGradient(int x0, int y0, int x1, int y1, Rgba top, Rgba bottom);
    // Anti-aliased disc; with inner > 0 a ring. softness > 0 fades the edge over that many pixels.
    void disc(float cx, float cy, float radius, Rgba c, float inner = 0, float softness = 1);
    void line(float x0, float y0, float x1, float y1, float thick, Rgba c);
    void triangle(float ax, float ay, float bx, float by, float cx, float cy, Rgba c);
    // Deterministic value noise added to every channel in [-amount, amount].
    void noise(int amount, uint32_t seed);

private:
    int w_ = 0, h_ = 0;
    std::vector<Rgba> px_;
};

// Uncompressed TGA (type 2 for 24/32 bits, type 3 grey for 8 bits), bottom-left origin unless topLeft.
std::vector<uint8_t> encodeTga(const Picture& p, int bpp, bool topLeft = false);
// Uncompressed BMP, bottom-up rows padded to 4 bytes. bpp 8 builds a palette of the picture's colours
// (alpha ignored; more than 256 colours are reduced to a 3-3-2 cube), bpp 24 drops alpha, bpp 32 keeps it.
std::vector<uint8_t> encodeBmp(const Picture& p, int bpp);
// PNG, 8-bit RGBA (or RGB when withAlpha is false), zlib-compressed.
std::vector<uint8_t> encodePng(const Picture& p, bool withAlpha = true);

// Writes bytes to a file, creating its folder; throws std::runtime_error on failure.
void writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

// The bold face captions are drawn with (Liberation Sans Bold from the system fonts).
std::string captionFontPath();

// Draws UTF-8 text with its baseline's left end at (x, baseline), glyphs pixelSize high.
// Returns the advance width in pixels. Throws std::runtime_error when the font cannot be opened.
int drawText(Picture& p, const std::string& utf8, int x, int baseline, int pixelSize, Rgba colour,
             const std::string& fontPath = captionFontPath());
int measureText(const std::string& utf8, int pixelSize, const std::string& fontPath = captionFontPath());
// Centres a caption in the box, shrinking the size until it fits the box's width.
void drawCaption(Picture& p, const std::string& utf8, int x0, int y0, int x1, int y1, int pixelSize, Rgba colour,
                 const std::string& fontPath = captionFontPath());

} // namespace mkdata
