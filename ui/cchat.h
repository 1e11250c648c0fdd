// Cchat: an on-screen panel of short timed text lines (messages, radio, kills) that rise as they age.
#pragma once

#include <memory>
#include <string>
#include <vector>

class TextRenderer;
namespace sf {
class RenderWindow;
}

struct CchatLine {
    std::string text; // at most 255 bytes (CP1252)
    int colour = 2;   // MessageColour
    float age = 0.f;  // seconds
};

// RGBA of a MessageColour code: 0 green, 1 red, 3 light blue, anything else white.
struct MessageRgba {
    unsigned char r, g, b, a;
};
MessageRgba messageColourRgba(int code);

// The panels' own face: "data/polices/arialbd.ttf" at size 12 on the window.
std::shared_ptr<TextRenderer> makePanelFont(sf::RenderWindow* window);

class Cchat {
public:
    // The panel draws with "data/polices/arialbd.ttf" at size 12 when a window is given.
    Cchat(float x, float y, float lifetime, sf::RenderWindow* window);
    virtual ~Cchat();

    // Adds a line (cut to 255 characters); a burst is spread apart at once. The frame alone uses a panel.
    void add(const std::string& text, int colour);
    // Expires the oldest line when due, then ages and draws every line (through uiRenderer(), ui/ui_context.h).
    void draw(float dt, int screenHeight, int screenWidth);
    // Removes every line (owners rewrite the information panel this way).
    void clear();
    // A copy of the lines, oldest first.
    std::vector<CchatLine> snapshot() const;
    size_t lineCount() const;

    // Replaces the panel's font (the information panel draws with another face).
    void setFont(std::shared_ptr<TextRenderer> font);

    static constexpr size_t kMaxLines = 20;
    static constexpr size_t kMaxText = 255;

    float x, y, lifetime;
    bool ageing = true;

private:
    std::vector<CchatLine> lines_;
    std::shared_ptr<TextRenderer> font_;
    sf::RenderWindow* window_ = nullptr;
};
