// Reading the game's event trace while the game appends to it.
#include "support/road/event_log.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace road {

// Opens the file anew on each call and reads only the bytes past offset_, so a trace not made yet
// returns quietly and a later poll starts where this one stopped.
void EventLog::poll()
{
    std::ifstream in(file_, std::ios::binary);
    if (!in)
        return;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // Nothing new, or a file shorter than what was already read, adds no lines.
    if (size <= std::streamoff(offset_))
        return;
    in.seekg(std::streamoff(offset_));
    std::string chunk(size_t(size) - offset_, '\0');
    in.read(chunk.data(), std::streamsize(chunk.size()));
    chunk.resize(size_t(in.gcount()));
    offset_ += chunk.size();
    partial_ += chunk;
    size_t start = 0;
    for (size_t end; (end = partial_.find('\n', start)) != std::string::npos; start = end + 1)
        take(partial_.substr(start, end - start));
    // The tail after the last newline waits in partial_: "5 state 3\n6 wid" takes one line and
    // keeps "6 wid".
    partial_.erase(0, start);
}

// Updates the running state, focus, box texts or shown widgets from a line, then keeps the line
// itself whatever its kind.
void EventLog::take(const std::string& line)
{
    TraceLine t;
    std::istringstream in(line);
    in >> t.ms >> t.kind;
    std::getline(in >> std::ws, t.text);
    if (t.kind == "state") {
        state_ = std::atoi(t.text.c_str());
    } else if (t.kind == "focus") {
        focus_ = std::atol(t.text.c_str());
    } else if (t.kind == "box_text" || t.kind == "box_length") {
        // "<index> <text>": the text may be empty or hold blanks.
        const size_t blank = t.text.find(' ');
        // "2 ab c" makes box 2 hold "ab c"; a bare "2" makes it empty.
        boxTexts_[size_t(std::strtoul(t.text.c_str(), nullptr, 10))] =
            blank == std::string::npos ? std::string() : t.text.substr(blank + 1);
    } else if (t.kind == "widget") {
        char kind[16] = {};
        char how[16] = {};
        unsigned long index = 0;
        PixelRect r;
        const int n = std::sscanf(t.text.c_str(), "%15s %lu %15s %d %d %d %d", kind, &index, how, &r.x0, &r.y0, &r.x1, &r.y1);
        // Fewer than three fields change nothing; "shown" with all four corners records the
        // rectangle, and any other word drops it, so widgetPlace then answers false.
        if (n >= 3) {
            if (std::string(how) == "shown" && n == 7)
                shown_[{kind, index}] = r;
            else
                shown_.erase({kind, index});
        }
    }
    lines_.push_back(std::move(t));
}

// A linear scan, so a `from` at or past the end gives -1.
long EventLog::find(const std::function<bool(const TraceLine&)>& match, size_t from) const
{
    for (size_t i = from; i < lines_.size(); ++i)
        if (match(lines_[i]))
            return long(i);
    return -1;
}

std::string EventLog::boxText(size_t box) const
{
    auto it = boxTexts_.find(box);
    return it == boxTexts_.end() ? std::string() : it->second;
}

bool EventLog::widgetPlace(const std::string& kind, size_t index, PixelRect& place) const
{
    auto it = shown_.find({kind, index});
    if (it == shown_.end())
        return false;
    place = it->second;
    return true;
}

} // namespace road
