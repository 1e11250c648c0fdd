// Chat server double: one thread accepts and reads every client; pushes are written from the test's thread.
#include "support/chat_server/chat_server_double.h"

#include <algorithm>
#include <chrono>

using namespace std::chrono_literals;
namespace net = platform::net;

ChatServerDouble::ChatServerDouble()
{
    // Port 0 lets the system pick a free loopback port, which port() reads back; the listener is
    // opened before the thread starts because run() accepts on it at once.
    listener_.listenLoopback(0);
    thread_ = std::thread([this] { run(); });
}

// Sets stop_ and shuts every connection down under the lock so that run() ends its loop, then
// joins; the listener is closed only after the join because run() accepts on it up to then.
ChatServerDouble::~ChatServerDouble()
{
    stop_.store(true);
    {
        std::lock_guard<std::mutex> g(lock_);
        for (auto& c : clients_)
            c->conn.shutdown();
    }
    thread_.join();
    listener_.close();
}

void ChatServerDouble::onFrame(std::function<void(int, const std::string&)> f)
{
    // The lock is needed because run() calls onFrame_ while holding lock_, so the callback must
    // not call this double's locking methods (std::mutex is not recursive).
    std::lock_guard<std::mutex> g(lock_);
    onFrame_ = std::move(f);
}

// Reads what one client sent; false once its connection has ended.
bool ChatServerDouble::readClient(Client& c, std::vector<std::pair<int, std::string>>& complete)
{
    // Drains the connection without waiting (timeout 0) until WouldBlock, so one call empties what
    // has arrived; any status other than Data or WouldBlock ends the client.
    char buf[4096];
    for (;;) {
        net::RecvResult r = c.conn.receive(buf, sizeof buf, 0);
        if (r.status == net::RecvStatus::WouldBlock)
            return true;
        if (r.status != net::RecvStatus::Data)
            return false;
        // Frames are cut at zero bytes and the tail is kept in partial across calls: "ab\0c"
        // yields frame "ab" now and leaves "c" to be joined with the next read.
        for (std::size_t i = 0; i < r.size; ++i) {
            if (buf[i] == '\0') {
                complete.emplace_back(c.number, std::move(c.partial));
                // A moved-from string is valid but its contents are unspecified, so it is cleared
                // before the next frame starts.
                c.partial.clear();
            } else {
                c.partial.push_back(buf[i]);
            }
        }
    }
}

void ChatServerDouble::run()
{
    std::vector<std::pair<int, std::string>> complete;
    while (!stop_.load()) {
        // Waits up to 50 ms for a connection only while nobody is connected; with clients present,
        // accept must not delay their reads.
        net::TcpConnection fresh = listener_.accept(clients_.empty() ? 50 : 0);
        if (fresh.isOpen()) {
            auto c = std::make_unique<Client>();
            c->conn = std::move(fresh);
            std::lock_guard<std::mutex> g(lock_);
            // Client numbers are assigned under the lock, counting from 1 in order of connection,
            // and the notify wakes waitForClients.
            c->number = nextNumber_++;
            clients_.push_back(std::move(c));
            changed_.notify_all();
        }
        // Reads are made without the lock: only this thread adds or drops clients.
        complete.clear();
        std::vector<Client*> ended;
        for (auto& c : clients_)
            if (!readClient(*c, complete))
                ended.push_back(c.get());
        // The 5 ms pause applies only with clients present, since with none the accept above has
        // already waited.
        if (complete.empty() && ended.empty()) {
            if (!clients_.empty())
                std::this_thread::sleep_for(5ms);
            continue;
        }
        std::lock_guard<std::mutex> g(lock_);
        for (auto& [from, frame] : complete) {
            frames_.push_back(frame);
            if (onFrame_)
                onFrame_(from, frame);
            // Only frames beginning with "<racine>" are relayed, each re-terminated with its zero
            // byte and sent to every client except the sender, matched by number.
            if (relay_.load() && frame.rfind("<racine>", 0) == 0) {
                const std::string bytes = frame + std::string(1, '\0');
                for (auto& c : clients_)
                    if (c->number != from)
                        c->conn.sendAll(bytes.data(), bytes.size(), kWaitMs);
            }
        }
        // Ended clients are dropped only after their frames are recorded, so a final frame sent
        // just before closing is not lost.
        for (Client* e : ended) {
            e->conn.close();
            clients_.erase(std::remove_if(clients_.begin(), clients_.end(), [e](auto& c) { return c.get() == e; }),
                           clients_.end());
        }
        changed_.notify_all();
    }
}

bool ChatServerDouble::waitForClients(std::size_t n, int timeoutMs)
{
    std::unique_lock<std::mutex> g(lock_);
    // Returns the predicate's last result: false when fewer than n clients connected before the
    // timeout.
    return changed_.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] { return clients_.size() >= n; });
}

std::size_t ChatServerDouble::clientCount()
{
    std::lock_guard<std::mutex> g(lock_);
    return clients_.size();
}

std::vector<std::string> ChatServerDouble::waitForFrames(std::size_t n, int timeoutMs)
{
    std::unique_lock<std::mutex> g(lock_);
    // The result of the wait is ignored, so the caller must check the size of the returned copy to
    // know whether n frames arrived.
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
    // With no clients nothing is sent and the result is false; sendAll sits on the left of && so
    // every client is written even after one fails.
    bool sent = !clients_.empty();
    for (auto& c : clients_)
        sent = c->conn.sendAll(bytes.data(), bytes.size(), kWaitMs) && sent;
    return sent;
}

bool ChatServerDouble::pushByteByByte(const std::string& text)
{
    // Each byte goes out as its own write, with a 200 µs gap, and the first failed write stops the
    // rest.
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
    if (clients_.empty())
        return;
    for (auto& c : clients_)
        c->conn.shutdown();
    // The wait releases the lock, letting run() notice the shut-down connections and erase them;
    // it does not report whether the list emptied in time.
    changed_.wait_for(g, std::chrono::milliseconds(kWaitMs), [this] { return clients_.empty(); });
}
