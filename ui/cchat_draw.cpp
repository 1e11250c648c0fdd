// Drawing of the message panels: lines rise 10 pixels a second of age from the panel's anchor.
#include "core/text_renderer.h"
#include "ui/cchat.h"

#include <SFML/OpenGL.hpp>

std::shared_ptr<TextRenderer> makePanelFont(sf::RenderWindow* window)
{
    auto font = std::make_shared<TextRenderer>("data/polices/arialbd.ttf", window);
    font->size = 12;
    return font;
}

void Cchat::draw(float dt, int screenHeight, int)
{
    glEnable(GL_BLEND);
    if (!lines_.empty() && lines_.front().age > lifetime)
        lines_.erase(lines_.begin());
    {
        const TextRenderer::Batch lines(font_.get());
        for (auto& l : lines_) {
            float yy = float(screenHeight) - y + 10.f * l.age;
            if (ageing)
                l.age += dt;
            if (font_) {
                MessageRgba c = messageColourRgba(l.colour);
                font_->draw(int(x), int(yy), l.text.c_str(), c.r, c.g, c.b, c.a);
            }
        }
    }
    glDisable(GL_BLEND);
}
