// TextRenderer: TrueType text drawn in the 2D overlay through SFML, from the game's CP1252 texts.
#pragma once

#include <SFML/Graphics/Font.hpp>
#include <SFML/Graphics/RenderWindow.hpp>
#include <SFML/System/String.hpp>

#include <cstdint>

// Decodes CP1252 bytes (the game's own texts) into an SFML string, accents and the 0x80-0x9F
// punctuation included.
sf::String cp1252ToSfString(const char* text);

class TextRenderer {
public:
    // Glyphs are rasterised once at this size and scaled to the draw size.
    static constexpr unsigned kRasterSize = 18;

    TextRenderer(const char* fontPath, sf::RenderWindow* window);
    TextRenderer(const TextRenderer&) = delete;
    TextRenderer& operator=(const TextRenderer&) = delete;

    // Draws text with its lower-left corner at (x, y) in overlay pixels (origin bottom-left).
    // A font that failed to load draws nothing.
    void draw(int x, int y, const char* text, uint8_t r, uint8_t g, uint8_t b, uint8_t a);

    bool loaded() const { return loaded_; }

    int size = 16;
    sf::Font font;
    sf::RenderWindow* window = nullptr;

private:
    bool loaded_ = false;
};
