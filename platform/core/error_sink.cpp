// Error sink: one line on stderr per report, plus an optional hook for tests.
#include "platform/core/error_sink.h"

#include <cstdio>
#include <mutex>

namespace platform {
namespace {
std::mutex g_lock;
std::function<void(const std::string&, const std::string&)> g_hook;
} // namespace

void messageBox(const std::string& caption, const std::string& text)
{
    std::function<void(const std::string&, const std::string&)> hook;
    {
        std::lock_guard<std::mutex> g(g_lock);
        hook = g_hook;
    }
    std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
    if (hook)
        hook(caption, text);
}

void setErrorHook(std::function<void(const std::string&, const std::string&)> hook)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_hook = std::move(hook);
}

} // namespace platform
