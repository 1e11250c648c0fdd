// Message panel lines: add with burst spreading and a 20-line cap; expiry happens while drawing.
#include "ui/cchat.h"

#include "platform/core/event_trace.h"

// Keeps a panel's message lines: add trims each text to 255 characters and appends it, and the
// list is capped at 20 by dropping the oldest. When a line arrives less than a second after the
// previous one, every shown line is aged 1.5 seconds at once, so a burst spreads apart on screen
// instead of overlapping; draw then expires lines past the lifetime.
MessageRgba messageColourRgba(int code)
{
    switch (code) {
    case 0: return {0, 255, 0, 255};
    case 1: return {255, 0, 0, 255};
    case 3: return {128, 128, 255, 255};
    default: return {255, 255, 255, 255};
    }
}

Cchat::Cchat(float x_, float y_, float lifetime_, sf::RenderWindow* window) : x(x_), y(y_), lifetime(lifetime_), window_(window)
{
    if (window)
        font_ = makePanelFont(window);
}

Cchat::~Cchat() = default;

void Cchat::setFont(std::shared_ptr<TextRenderer> font)
{
    font_ = std::move(font);
}

void Cchat::add(const std::string& text, int colour)
{
    platform::traceEvent("panel", text);
    // Example: the newest line is 0.4 s old, so every line gains 1.5 s and, rising 10 pixels a
    // second of age, moves 15 pixels up.
    if (!lines_.empty() && lines_.back().age < 1.0f)
        for (auto& l : lines_)
            l.age += 1.5f;
    lines_.push_back({text.substr(0, kMaxText), colour, 0.f});
    // Only one line is ever added per call, so removing a single oldest line is enough to keep the
    // cap.
    if (lines_.size() > kMaxLines)
        lines_.erase(lines_.begin());
}

void Cchat::clear()
{
    lines_.clear();
}

std::vector<CchatLine> Cchat::snapshot() const
{
    return lines_;
}

size_t Cchat::lineCount() const
{
    return lines_.size();
}
