// The game's event trace read from another process: lines as they are appended, with what they say of the
// menu's state, its clickable widgets and the players.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace road {

struct TraceLine {
    unsigned long long ms = 0; // the game's clock
    std::string kind;          // "state", "panel", "widget", "player", ...
    std::string text;
};

// A rectangle of window pixels, y from the top.
struct PixelRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int centreX() const { return (x0 + x1) / 2; }
    int centreY() const { return (y0 + y1) / 2; }
};

class EventLog {
public:
    explicit EventLog(std::filesystem::path file) : file_(std::move(file)) {}

    // Reads what was appended since the last call (a partial last line waits for its end).
    void poll();
    const std::vector<TraceLine>& lines() const { return lines_; }
    // Index of the first line at or after `from` that matches, or -1.
    long find(const std::function<bool(const TraceLine&)>& match, size_t from = 0) const;
    // The menu state last traced (INT32_MIN before any).
    int state() const { return state_; }
    // Where a shown button or input box can be clicked; false while hidden.
    bool widgetPlace(const std::string& kind, size_t index, PixelRect& place) const;
    // The input box that takes the keys, as last traced (-1 before any).
    long focus() const { return focus_; }
    // Each input box's text as last traced (a password box's length in digits); a box never traced is absent.
    const std::map<size_t, std::string>& boxTexts() const { return boxTexts_; }
    std::string boxText(size_t box) const;

private:
    void take(const std::string& line);

    std::filesystem::path file_;
    size_t offset_ = 0;
    std::string partial_;
    std::vector<TraceLine> lines_;
    int state_ = -2147483647 - 1;
    std::map<std::pair<std::string, size_t>, PixelRect> shown_;
    long focus_ = -1;
    std::map<size_t, std::string> boxTexts_;
};

} // namespace road
