// TextRenderer on sf::Font / sf::Text, wrapped in SFML's GL state save so the game's own state survives.
#include "core/text_renderer.h"

#include "platform/core/cp1252.h"

#include <SFML/Graphics/Text.hpp>

sf::String cp1252ToSfString(const char* text)
{
    sf::String out;
    if (!text)
        return out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        out += sf::String(static_cast<sf::Uint32>(platform::cp1252ToUnicode(*p)));
    return out;
}

TextRenderer::TextRenderer(const char* fontPath, sf::RenderWindow* win) : window(win)
{
    loaded_ = fontPath && font.loadFromFile(fontPath);
}

void TextRenderer::draw(int x, int y, const char* text, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    if (!loaded_ || !window || !text)
        return;
    sf::Text t(cp1252ToSfString(text), font, kRasterSize);
    const float scale = static_cast<float>(size) / kRasterSize;
    t.setScale(scale, scale);
    // SFML measures y downward from the top of the window.
    t.setPosition(static_cast<float>(x), static_cast<float>(static_cast<int>(window->getSize().y) - y - size));
    t.setFillColor(sf::Color(r, g, b, a));
    window->pushGLStates();
    window->draw(t);
    window->popGLStates();
}
