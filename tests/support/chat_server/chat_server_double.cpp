// Chat server double: one accept-and-read thread, pushes written from the test's thread.
#include "support/chat_server/chat_server_double.h"

#include <chrono>

using namespace std::chrono_literals;
namespace net = platform::net;

ChatServerDouble::ChatServerDouble()
{
    listener_.listenLoopback(0);
    thread_ = std::thread([this] { run(); });
}

ChatServerDouble::~ChatServerDouble()
{
    stop_.store(true);
    {
        std::lock_guard<std::mutex> g(lock_);
        client_.shutdown();
    }
    thread_.join();
    listener_.close();
}

void ChatServerDouble::run()
{
    std::string partial;
    char buf[4096];
    while (!stop_.load()) {
        bool has = false;
        {
            std::lock_guard<std::mutex> g(lock_);
            has = hasClient_;
        }
        if (!has) {
            net::TcpConnection c = listener_.accept(50);
            if (c.isOpen()) {
                std::lock_guard<std::mutex> g(lock_);
                client_ = std::move(c);
                hasClient_ = true;
                partial.clear();
                changed_.notify_all();
            }
            continue;
        }
        // Reads are made without the lock: the connection object stays put until this thread drops it.
        net::RecvResult r = client_.receive(buf, sizeof buf, 50);
        if (r.status == net::RecvStatus::WouldBlock)
            continue;
        std::lock_guard<std::mutex> g(lock_);
        if (r.status != net::RecvStatus::Data) {
            client_.close();
            hasClient_ = false;
            changed_.notify_all();
            continue;
        }
        for (std::size_t i = 0; i < r.size; ++i) {
            if (buf[i] == '\0') {
                frames_.push_back(partial);
                partial.clear();
            } else {
                partial.push_back(buf[i]);
            }
        }
        changed_.notify_all();
    }
}

bool ChatServerDouble::waitForClient(int timeoutMs)
{
    std::unique_lock<std::mutex> g(lock_);
    return changed_.wait_for(g, std::chrono::milliseconds(timeoutMs), [this] { return hasClient_; });
}

std::vector<std::string> ChatServerDouble::waitForFrames(std::size_t n, int timeoutMs)
{
    std::unique_lock<std::mutex> g(lock_);
    changed_.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] { return frames_.size() >= n; });
    return frames_;
}

std::vector<std::string> ChatServerDouble::frames()
{
    std::lock_guard<std::mutex> g(lock_);
    return frames_;
}

bool ChatServerDouble::pushRaw(const std::string& bytes)
{
    std::lock_guard<std::mutex> g(lock_);
    return hasClient_ && client_.sendAll(bytes.data(), bytes.size(), 5000);
}

bool ChatServerDouble::pushByteByByte(const std::string& text)
{
    for (char c : text) {
        if (!pushRaw(std::string(1, c)))
            return false;
        std::this_thread::sleep_for(200us);
    }
    return true;
}

void ChatServerDouble::closeClient()
{
    std::unique_lock<std::mutex> g(lock_);
    if (!hasClient_)
        return;
    client_.shutdown();
    changed_.wait_for(g, 2s, [this] { return !hasClient_; });
}
