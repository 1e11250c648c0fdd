// Error sink: one line on stderr per report, a short queue for the game window, an optional hook for tests.
#include "platform/core/error_sink.h"

#include <cstdio>
#include <deque>
#include <mutex>

namespace platform {
namespace {
// This one lock guards both the hook and the queue.
std::mutex g_sinkLock;
std::function<void(const std::string&, const std::string&)> g_hook;
std::deque<std::string> g_pending;
} // namespace

void messageBox(const std::string& caption, const std::string& text)
{
    std::string line = caption + " : " + text;
    // Line breaks are blanked only in the queued line; stderr and the hook receive the original
    // text.
    for (char& c : line)
        if (c == '\n' || c == '\r')
            c = ' ';
    std::function<void(const std::string&, const std::string&)> hook;
    {
        std::lock_guard<std::mutex> g(g_sinkLock);
        hook = g_hook;
        g_pending.push_back(std::move(line));
        // Example: with 16 lines already waiting, a 17th report drops the oldest one.
        while (g_pending.size() > kPendingErrorLimit)
            g_pending.pop_front();
    }
    // Printing and the hook call happen outside the lock, so a hook may report again or take
    // pending errors without deadlock.
    std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
    if (hook)
        hook(caption, text);
}

std::vector<std::string> takePendingErrors()
{
    std::lock_guard<std::mutex> g(g_sinkLock);
    // Returns a copy and empties the queue, so each line is handed out once.
    std::vector<std::string> lines(g_pending.begin(), g_pending.end());
    g_pending.clear();
    return lines;
}

void setErrorHook(std::function<void(const std::string&, const std::string&)> hook)
{
    std::lock_guard<std::mutex> g(g_sinkLock);
    g_hook = std::move(hook);
}

} // namespace platform
