// Drawing of the message panels through the 2D renderer: lines rise 10 pixels a second of age from the panel's
// anchor.
#include "core/text_renderer.h"
#include "ui/cchat.h"
#include "ui/renderer_2d.h"
#include "ui/ui_context.h"

std::shared_ptr<TextRenderer> makePanelFont(sf::RenderWindow* window)
{
    auto font = std::make_shared<TextRenderer>("data/polices/arialbd.ttf", window);
    font->size = 12;
    return font;
}

void Cchat::draw(float dt, int screenHeight, int)
{
    Renderer2D& r = uiRenderer();
    r.setBlend(true);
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
                r.text(font_.get(), int(x), int(yy), l.text, {c.r, c.g, c.b, c.a});
            }
        }
    }
    r.setBlend(false);
}
