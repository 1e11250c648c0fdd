// NewsTicker: the menus' sliding backdrop and the ticker text (welcome line, or one pass of news).
#pragma once

#include "core/menu_state.h"
#include "ui/renderer_2d.h"

#include <memory>
#include <string>

class TextRenderer;

class NewsTicker {
public:
    // font is shared, not owned (the zepto face at size 12).
    NewsTicker(const std::string& backgroundImage, TextRenderer* font);
    ~NewsTicker();

    // One pass of a news text framed by 50 and 51 blanks; texts are kept to 898 characters, as the frame
    // must fit the ticker's 1000-byte line.
    void setText(const std::string& text);
    void close() { slideState = 1; }
    void open() { slideState = 0; }
    void restart() { cycleTimer = 0.f; }
    // Slides, scrolls and draws; the text line is drawn along the panel's bottom edge.
    void draw(int x, int y, int screenWidth, int screenHeight, float dt, MenuState menuState);

    // The text being scrolled: the news while one passes, else the welcome text.
    const std::string& currentText() const { return newsText.empty() ? welcomeText : newsText; }
    Rgba textColour() const;

    static constexpr size_t kMaxText = 999;
    float cycleTimer = 0.f;
    float slide = 0.f;
    float scroll = 0.f;
    std::string welcomeText;
    std::string newsText;
    int slideState = 0; // 0 coming down, 1 going up, 3 at rest

private:
    TextRenderer* font_ = nullptr;
    std::unique_ptr<UiTexture> background_;
};
