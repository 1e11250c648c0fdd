// TextLabel: a block of static text in the menus, '*' breaking lines, rows of at most 56 characters,
// its font size following the window width.
#pragma once

#include <string>
#include <vector>

class TextRenderer;

class TextLabel {
public:
    // The text keeps at most 499 characters: longer texts (service texts, rules) are cut, never overflowed.
    static constexpr size_t kMaxText = 499;

    void setText(const std::string& text);
    void setGeometry(int x, int y, int size, int height);
    void setFont(TextRenderer* f) { font = f; }
    // Sets the font's draw size (shown or not), then draws when visible.
    void draw(int screenWidth, int screenHeight, bool showCaption, float dt);

    // The rows the text is cut into: '*' ends a row, a row holds at most 56 characters.
    static std::vector<std::string> splitRows(const std::string& text);
    // The font size of a label of this size on a window this wide: size*sx/35 rounded up to even.
    static int fontSizeFor(int size, int screenWidth);

    // Seconds of drawing, wrapped to 0..20; the weapon boxes start theirs at their weapon index so their
    // captions do not all move in step.
    float clock = 0.f;
    int charsPerLine = 100;
    std::string text;
    bool visible = false;
    // A secret (a password): drawn as one '*' a character on a single row, never as its text.
    bool masked = false;
    TextRenderer* font = nullptr;
    int x = 0, y = 0;
    int size = 0;
    int height = 0;
};
