// User-message queue guarded by one mutex; posting never blocks for long.
#include "platform/core/user_messages.h"

#include <deque>
#include <mutex>

namespace platform {
namespace {
std::mutex g_messageBoxLock;
std::deque<uint32_t> g_queue;
} // namespace

void postUserMessage(uint32_t code)
{
    std::lock_guard<std::mutex> g(g_messageBoxLock);
    g_queue.push_back(code);
}

bool takeUserMessage(uint32_t& code)
{
    std::lock_guard<std::mutex> g(g_messageBoxLock);
    if (g_queue.empty())
        return false;
    code = g_queue.front();
    g_queue.pop_front();
    return true;
}

} // namespace platform
