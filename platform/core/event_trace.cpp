// The test-only event trace: opened on first use from VT_TRACE_FILE, each line flushed so a test reading the
// file from another process sees it at once.
#include "platform/core/event_trace.h"

#include "platform/core/clock.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace platform {

namespace {

struct TraceFile {
    std::mutex lock;
    FILE* file = nullptr;
    TraceFile()
    {
        const char* path = std::getenv("VT_TRACE_FILE");
        if (path && *path)
            file = std::fopen(path, "a");
    }
    ~TraceFile()
    {
        if (file)
            std::fclose(file);
    }
};

TraceFile& traceFile()
{
    static TraceFile t;
    return t;
}

} // namespace

bool eventTraceOn() { return traceFile().file != nullptr; }

void traceEvent(std::string_view kind, std::string_view text)
{
    TraceFile& t = traceFile();
    if (!t.file)
        return;
    std::string line = std::to_string(clockMs64()) + " " + std::string(kind) + " ";
    for (char c : text)
        line += (c == '\n' || c == '\r') ? ' ' : c;
    line += '\n';
    std::lock_guard lk(t.lock);
    std::fwrite(line.data(), 1, line.size(), t.file);
    std::fflush(t.file);
}

} // namespace platform
