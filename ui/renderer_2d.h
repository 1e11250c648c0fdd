// Renderer2D: the few 2D drawing operations the menu widgets and overlays use, so their state machines
// run without a window (tests record the calls) and the GL version stays one small file.
#pragma once

#include <cstdint>
#include <memory>
#include <initializer_list>
#include <string>
#include <string_view>

class TextRenderer;

struct Rgba {
    uint8_t r = 255, g = 255, b = 255, a = 255;
};
inline bool operator==(Rgba a, Rgba b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

// Colour of a float RGBA quad colour, as the widgets give them.
inline Rgba rgbaOf(float r, float g, float b, float a)
{
    auto c = [](float v) { return uint8_t(v <= 0.f ? 0 : v >= 1.f ? 255 : int(v * 255.f + 0.5f)); };
    return {c(r), c(g), c(b), c(a)};
}

// A texture made from an image file. width/height are the loaded image's (0 when it failed to load).
class UiTexture {
public:
    virtual ~UiTexture() = default;
    int width = 0;
    int height = 0;
    std::string path;
};

enum class UiTexFormat { Rgb, Rgba };
enum class UiFilter { Default, Nearest, Linear };

// Four corners in window pixels (origin bottom-left) and their texture coordinates.
struct Quad {
    float x[4], y[4];
    float s[4] = {0, 1, 1, 0};
    float t[4] = {0, 0, 1, 1};
};
// An axis-aligned quad from (x1, y1) to (x2, y2), corners bottom-left, bottom-right, top-right, top-left.
Quad rectQuad(float x1, float y1, float x2, float y2);

class Renderer2D {
public:
    virtual ~Renderer2D() = default;
    // Loads an image file into a texture; canvasW/H > 0 places it on a zero-filled canvas first.
    virtual std::unique_ptr<UiTexture> loadTexture(const std::string& path, UiTexFormat format, int canvasW = 0,
                                                   int canvasH = 0) = 0;
    virtual void setBlend(bool on) = 0;
    virtual void setDepthWrite(bool on) = 0;
    // Textured quad (tex may be null: then a plain coloured quad).
    virtual void quad(const UiTexture* tex, const Quad& q, Rgba colour, UiFilter filter = UiFilter::Default) = 0;
    virtual void lineLoop(const Quad& q, Rgba colour) = 0;
    virtual void triangle(const float x[3], const float y[3], Rgba colour) = 0;
    // TrueType text at the font's current draw size; y counts up from the window's bottom.
    virtual void text(TextRenderer* font, int x, int y, const std::string& text, Rgba colour) = 0;
    // Small bitmap text (8x13) at a raster position from the bottom-left; a newline starts a line below.
    virtual void bitmapText(int x, int y, const std::string& text) = 0;
    // Several bitmap texts in the current colour, with the pixels and the final raster position of
    // bitmapText called for each in turn; the GL version draws them with one state set-up and one draw.
    struct BitmapLine {
        int x, y;
        std::string_view text;
    };
    virtual void bitmapTexts(std::initializer_list<BitmapLine> lines)
    {
        for (const BitmapLine& l : lines)
            bitmapText(l.x, l.y, std::string(l.text));
    }
    // Untextured shapes drawn back to back while a PlainShapes scope is open leave texturing off
    // between them, so the GL draws them as one; the scope's end turns texturing back on.
    virtual void beginPlainShapes() {}
    virtual void endPlainShapes() {}
};

class PlainShapes {
public:
    explicit PlainShapes(Renderer2D& r) : r_(r) { r_.beginPlainShapes(); }
    ~PlainShapes() { r_.endPlainShapes(); }
    PlainShapes(const PlainShapes&) = delete;
    PlainShapes& operator=(const PlainShapes&) = delete;

private:
    Renderer2D& r_;
};

// The GL implementation on the current context (textures through RawImage and GLTexture).
std::unique_ptr<Renderer2D> makeGlRenderer2D();
