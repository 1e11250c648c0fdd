// Label rows and drawing: the 56-column cut, then pieces of charsPerLine characters a row.
#include "ui/text_label.h"

#include "core/text_renderer.h"
#include "ui/renderer_2d.h"
#include "ui/ui_context.h"

#include <algorithm>
#include <cmath>

void TextLabel::setText(const std::string& t) { text = t.substr(0, kMaxText); }

void TextLabel::setGeometry(int x_, int y_, int size_, int height_)
{
    x = x_;
    y = y_;
    size = size_;
    height = height_;
}

std::vector<std::string> TextLabel::splitRows(const std::string& t)
{
    std::vector<std::string> rows(1);
    int column = 0;
    const size_t n = t.size() < 500 ? t.size() : 500;
    // The terminator is scanned too, so the last row always ends (an empty text gives one empty row).
    for (size_t i = 0; i <= n; ++i) {
        const bool end = i == n;
        const char c = end ? '\0' : t[i];
        if (!end && c != '*' && column < 55) {
            rows.back() += c;
            ++column;
            continue;
        }
        if (column == 55 && !end)
            rows.back() += c;
        if (end)
            break;
        rows.emplace_back();
        column = 0;
    }
    return rows;
}

int TextLabel::fontSizeFor(int size_, int screenWidth)
{
    const float sx = float(screenWidth) / 1000.f;
    const int u = int(float(size_) * sx);
    int f = u / 35;
    if (f % 2 != 0)
        ++f;
    return f;
}

void TextLabel::draw(int W, int H, bool, float dt)
{
    clock += dt;
    if (clock > 20.f)
        clock = std::fmod(clock, 20.f);
    const float sx = float(W) / 1000.f, sy = float(H) / 1000.f;
    const int px = int(float(x) * sx), py = int(float(y) * sy);
    const int fontSize = fontSizeFor(size, W);
    if (font)
        font->size = fontSize;
    Renderer2D& r = uiRenderer();
    if (!visible) {
        r.setBlend(false);
        return;
    }
    if (!font)
        return;
    r.setDepthWrite(false);
    r.setBlend(true);
    if (masked) {
        // The text is CP1252, one byte a character. '*' breaks rows elsewhere: the stars go out as one row.
        r.text(font, px, H - py, std::string(std::min(text.size(), kMaxText), '*'), Rgba{});
    } else {
        const TextRenderer::Batch rows(font);
        int k = 0;
        for (const std::string& row : splitRows(text)) {
            size_t start = 0;
            const size_t per = charsPerLine > 0 ? size_t(charsPerLine) : row.size() + 1;
            for (;;) {
                std::string piece = row.substr(start, per);
                r.text(font, px, H - py - k * fontSize, piece, Rgba{});
                ++k;
                if (piece.size() < per)
                    break;
                start += per;
            }
        }
    }
    r.setDepthWrite(true);
    r.setBlend(false);
}
