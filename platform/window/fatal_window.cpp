// Fatal error window: SFML window, system monospaced font, wrapped lines, waits for the player.
#include "platform/window/fatal_window.h"

#include "platform/core/text_wrap.h"

#include <SFML/Graphics/Font.hpp>
#include <SFML/Graphics/RenderWindow.hpp>
#include <SFML/Graphics/Text.hpp>
#include <SFML/System/Clock.hpp>
#include <SFML/Window/Event.hpp>

#include <algorithm>
#include <cstdlib>

namespace platform {
namespace {

constexpr unsigned kTextSize = 15;
constexpr int kWidth = 720;
constexpr int kMargin = 16;
constexpr std::size_t kMaxLines = 30;

// An unset, empty, non-numeric (atof gives 0) or non-positive value means no cap; larger values
// are clamped to one hour, so "7200" gives 3600.
double secondsCap()
{
    const char* value = std::getenv("VT_FATAL_WINDOW_SECONDS");
    if (!value || !*value)
        return 0.0;
    double s = std::atof(value);
    return s > 0.0 ? std::min(s, 3600.0) : 0.0;
}

} // namespace

bool showFatalErrorWindow(const std::string& caption, const std::string& text)
{
    // Without DISPLAY no window can open, so the function gives up before loading the font.
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        return false;
    sf::Font font;
    if (!font.loadFromFile(kFatalWindowFont))
        return false;
    // The width of 'M' serves as the cell width, at least 1 so the division cannot be by zero.
    // With an advance of 9, (720 - 32) / 9 truncates to 76 columns.
    const float advance = std::max(1.f, font.getGlyph(U'M', kTextSize, false).advance);
    const float lineHeight = font.getLineSpacing(kTextSize);
    const auto columns = static_cast<std::size_t>((kWidth - 2 * kMargin) / advance);
    std::vector<std::string> lines = wrapText(text, columns);
    // Past 30 lines the text is cut to 30 and the last one becomes "..."; the blank line and the
    // prompt then make at most 32 lines.
    if (lines.size() > kMaxLines) {
        lines.resize(kMaxLines);
        lines.back() = "...";
    }
    lines.emplace_back();
    lines.emplace_back("Appuyez sur une touche pour fermer.");
    // The height fits every line plus top and bottom margins, rounded to the nearest pixel.
    const int height = 2 * kMargin + int(float(lines.size()) * lineHeight + 0.5f);

    sf::RenderWindow window(sf::VideoMode(kWidth, unsigned(height)), sf::String::fromUtf8(caption.begin(), caption.end()),
                            sf::Style::Titlebar | sf::Style::Close);
    if (!window.isOpen())
        return false;
    window.setFramerateLimit(20);
    std::vector<sf::Text> drawn;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        sf::Text t(sf::String::fromUtf8(lines[i].begin(), lines[i].end()), font, kTextSize);
        t.setPosition(float(kMargin), float(kMargin) + float(i) * lineHeight);
        // Only the last line, the prompt, is grey; every other line, the blank one included, is
        // red.
        t.setFillColor(i + 1 == lines.size() ? sf::Color(170, 170, 170) : sf::Color(255, 90, 90));
        drawn.push_back(t);
    }
    const double cap = secondsCap();
    sf::Clock clock;
    while (window.isOpen()) {
        sf::Event event;
        while (window.pollEvent(event))
            if (event.type == sf::Event::Closed || event.type == sf::Event::KeyPressed ||
                event.type == sf::Event::MouseButtonPressed)
                window.close();
        if (!window.isOpen())
            break;
        window.clear(sf::Color(16, 16, 24));
        for (const sf::Text& t : drawn)
            window.draw(t);
        window.display();
        // The cap is checked after a frame is drawn, so the window shows at least one frame even
        // with a tiny cap.
        if (cap > 0.0 && clock.getElapsedTime().asSeconds() >= cap)
            window.close();
    }
    // True once the window was shown, however it was then closed.
    return true;
}

} // namespace platform
