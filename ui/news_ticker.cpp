// Ticker: the panel slides at 500 px/s, the text scrolls at 10 characters/s, the colour blinks every 0.4 s.
#include "ui/news_ticker.h"

#include "core/text_renderer.h"
#include "ui/ui_context.h"

#include <algorithm>

// The background is loaded as RGBA through the shared UI renderer. The font pointer is only
// stored.
NewsTicker::NewsTicker(const std::string& backgroundImage, TextRenderer* font) : font_(font)
{
    background_ = uiRenderer().loadTexture(backgroundImage, UiTexFormat::Rgba);
    // The dashes pad the welcome line on both sides, so it scrolls in from blank and out to blank.
    welcomeText = std::string(113, '-') +
                  "Bienvenue sur vantorelle ---- jeu multijoueur gratuit ------ SVP - Si vous n'avez pas de compte, "
                  "veuillez en creer un sur le site ." +
                  std::string(55, '-');
}

NewsTicker::~NewsTicker() = default;

void NewsTicker::setText(const std::string& text)
{
    // Resets the scroll so the news starts at its leading blanks. For example, a 20-character text
    // becomes a 121-character line.
    newsText = std::string(50, ' ') + text.substr(0, kMaxText - 101) + std::string(51, ' ');
    scroll = 0.f;
}

Rgba NewsTicker::textColour() const
{
    // scroll advances 10 per second, so n changes every 0.4 s and its parity selects the colour.
    // For example, scroll 5.3 gives n 1 (bright green) and scroll 8.0 gives n 2 (dark green).
    const int n = int(std::max(scroll, -1.f)) / 4;
    return n % 2 != 0 ? Rgba{0, 255, 0, 255} : Rgba{0, 128, 0, 255};
}

void NewsTicker::draw(int x, int y, int W, int H, float dt, MenuState)
{
    const float h = float(H);
    // Slides 500 px per second. For example, with H 768 and dt 0.016 the slide grows 8 px a frame
    // and the panel is fully down after 96 frames.
    if (slideState == 0 && slide < h)
        slide += 500.f * dt;
    if (slideState == 0 && slide >= h)
        slideState = 3;
    if (slideState == 1 && slide > 0.f)
        slide -= 500.f * dt;
    if (slideState == 1 && slide <= 0.f)
        slideState = 3;
    // Clamping stops the last step from overshooting past 0 or H.
    slide = std::clamp(slide, 0.f, h);

    scroll += 10.f * dt;
    if (scroll < -1.f)
        scroll = -1.f;
    const float L = float(currentText().size());
    // Once the scroll reaches the line's length minus 50, the scroll restarts. Clearing newsText
    // drops back to the welcome line, so each news text passes exactly once while the welcome line
    // loops.
    if (scroll >= L - 50.f) {
        scroll = 0.f;
        newsText.clear();
    }
    // cycleTimer wraps to 0 once it reaches 6.28.
    cycleTimer = cycleTimer < 6.28f ? cycleTimer + dt : 0.f;

    Renderer2D& r = uiRenderer();
    r.setBlend(true);
    if (slide > 0.f) {
        // With slide 0 the panel spans y+H to y+2H, above the window. With slide H it spans y to
        // y+H. The corners are rounded down to whole pixels.
        const float top = float(int(float(y) + 2.f * h - slide)), bottom = float(int(float(y) + h - slide));
        r.quad(background_.get(), rectQuad(float(x), bottom, float(x + W), top), rgbaOf(0.9f, 0.9f, 0.9f, 0.5f));
        // The visible window of the scrolling line, along the panel's bottom edge once it is down.
        if (font_) {
            const std::string& t = currentText();
            const size_t from = std::min(t.size(), size_t(std::max(0.f, scroll)));
            // The number of characters that fit is the width divided by half the font size. For
            // example, W 1024 with size 12 gives 170 characters; with no size set, 80 characters
            // are used.
            const size_t chars = font_->size > 0 ? size_t(std::max(1, W / std::max(1, font_->size / 2))) : 80;
            r.text(font_, x + 4, int(bottom) + 4, t.substr(from, chars), textColour());
        }
    }
    r.setBlend(true);
}
