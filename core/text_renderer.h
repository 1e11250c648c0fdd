// TextRenderer: TrueType text drawn in the 2D overlay from the game's CP1252 texts, as glyph quads cut
// from the font's glyph texture and laid out once per string; a string drawn again is one quad from
// its image, composited once into a string atlas.
#pragma once

#include <SFML/Graphics/Font.hpp>
#include <SFML/Graphics/RenderWindow.hpp>
#include <SFML/System/String.hpp>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

// Decodes CP1252 bytes (the game's own texts) into an SFML string, accents and the 0x80-0x9F
// punctuation included.
sf::String cp1252ToSfString(const char* text);

// One glyph of a laid-out string: its box in raster-size pixels (y down from the line's top) and its
// rectangle in the glyph texture, in texture pixels.
struct GlyphQuad {
    float left, top, right, bottom;
    float u1, v1, u2, v2;
};

class TextRenderer {
public:
    // Glyphs are rasterised once at this size and scaled to the draw size.
    static constexpr unsigned kRasterSize = 18;
    // Laid-out strings kept at most; past it the cache starts again (scrolling and counting texts
    // make new strings every frame).
    static constexpr size_t kLayoutCacheCap = 512;
    // Side of the texture that keeps the images of strings drawn again and again.
    static constexpr int kStringAtlasSize = 1024;
    // Draws of a string (at one size) before it gets its image. Making an image interrupts the frame's
    // rasterisation (another framebuffer), so a line that scrolls on after a few frames, or a counter
    // that changes, stays glyph by glyph; a menu's labels get theirs after a few frames.
    static constexpr int kDrawsBeforeImage = 8;

    TextRenderer(const char* fontPath, sf::RenderWindow* window);
    ~TextRenderer();
    TextRenderer(const TextRenderer&) = delete;
    TextRenderer& operator=(const TextRenderer&) = delete;

    // Draws text with its lower-left corner at (x, y) in overlay pixels (origin bottom-left).
    // A font that failed to load draws nothing. The GL state the caller had is left as it was.
    // While a Batch is open the text is kept and drawn when the batch closes.
    void draw(int x, int y, const char* text, uint8_t r, uint8_t g, uint8_t b, uint8_t a);

    // Texts drawn one after another with nothing else in between (a list, a score table, a message
    // panel) go to the GL as one draw with one state set-up: per-draw work, not pixels, is what a
    // software rasteriser spends most on for small glyph quads. The picture is the same as drawing
    // them one by one, as long as nothing else is drawn while the batch is open.
    class Batch {
    public:
        explicit Batch(TextRenderer* font);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        TextRenderer* font_;
    };

    // The glyph quads of a CP1252 string at the raster size, laid out once and kept.
    const std::vector<GlyphQuad>& layout(const std::string& text);
    size_t cachedLayouts() const { return layouts_.size(); }
    // Strings (at a draw size) whose glyphs are composited in the string atlas, so that a draw is one
    // quad; a string gets there on its kDrawsBeforeImage-th draw at that size.
    size_t stringImages() const { return placedImages_; }
    // Off, every string is drawn glyph by glyph: the frame benches' same-run baseline.
    static inline bool stringImagesOn = true;

    bool loaded() const { return loaded_; }

    int size = 16;
    // The font file's bytes, read whole with a cap: the font reads them for as long as it lives (declared
    // first, so they are freed after it).
    std::vector<uint8_t> fontFile;
    sf::Font font;
    sf::RenderWindow* window = nullptr;

private:
    // A glyph placed in overlay pixels, with its texture rectangle in texture pixels (normalised when
    // drawn: the glyph texture may grow before then) and its colour.
    struct PlacedGlyph {
        float x1, y1, x2, y2;
        float u1, v1, u2, v2;
        uint8_t r, g, b, a;
        bool fromAtlas; // a whole string's image in the string atlas (else a glyph of the glyph texture)
    };
    // A string at one draw size: its draws so far and, once placed, its pixel box around the text
    // origin (x, y + size) and the box's place in the string atlas.
    struct StringImage {
        int draws = 0;
        bool placed = false;
        bool tooBig = false;
        int left = 0, bottom = 0, width = 0, height = 0;
        int atlasX = 0, atlasY = 0;
    };
    std::vector<GlyphQuad> layOut(const std::string& text);
    const StringImage* stringImage(const std::vector<GlyphQuad>& quads, float scale);
    bool makeAtlas();
    void startAtlasAgain();
    void wipeAtlas();
    void composite(const std::vector<GlyphQuad>& quads, float scale, float originX, float originY);
    // The GL draw of placed quads [begin, end) from the bound texture (size 1/su x 1/sv), each in its colour.
    static void drawQuads(const std::vector<PlacedGlyph>& quads, size_t begin, size_t end, float su, float sv);
    void flush();

    bool loaded_ = false;
    int batchDepth_ = 0;
    std::vector<PlacedGlyph> pending_;
    std::unordered_map<std::string, std::vector<GlyphQuad>> layouts_;

    // The string atlas: filled shelf by shelf, emptied when a string no longer fits.
    unsigned atlasTexture_ = 0, atlasFramebuffer_ = 0;
    uint64_t atlasContext_ = 0; // the GL context the framebuffer was made in
    bool atlasUnusable_ = false;
    bool atlasToWipe_ = true;
    int shelfX_ = 0, shelfY_ = 0, shelfHeight_ = 0;
    size_t placedImages_ = 0;
    std::string imageKey_;
    std::unordered_map<std::string, StringImage> images_;
};
