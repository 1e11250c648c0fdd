// Errors reported through the platform error sink, shown to the player in red until dismissed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TextRenderer;

// Advance of one character of the face the error lines are drawn in (DejaVu Sans Mono Bold at the text
// renderer's size 16: 9.6 pixels), rounded up, so that a line never runs past the window's edge.
inline constexpr int kErrorCharPixels = 10;
// Pixels kept free at the window's edges, and the distance between two lines.
inline constexpr int kErrorMargin = 6;
inline constexpr int kErrorLineHeight = 18;

// How many characters of a line fit across the window, margins kept.
int errorLineColumns(int screenWidth);

// The newest reported error, in the place a message box took: it stays until the player presses a key or
// a mouse button after it appeared, and a newer error takes its place instead of piling up (every error
// also went to the terminal).
class ErrorLines {
public:
    // Main thread, once a frame: takes the errors reported since the last call, broken into lines that fit
    // the window (CP1252, as the panels draw), or drops the shown one when `presses` (the window's count of
    // key and button presses) moved since it appeared.
    void update(int screenWidth, uint32_t presses);
    // Draws the lines along the window's top edge, above every menu's widgets (the news ticker has the
    // bottom edge); nothing without a font.
    void draw(TextRenderer* font, int screenWidth, int screenHeight) const;
    const std::vector<std::string>& lines() const { return lines_; }

private:
    std::vector<std::string> lines_;
    uint32_t pressesWhenShown_ = 0;
};
