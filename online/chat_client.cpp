// Chat connection: connect, receive thread with frame splitting and filtering, senders.
#include "online/chat_client.h"

#include "online/chat_protocol.h"

#include <system_error>

ChatConnection::ChatConnection(ChatOptions options) : options_(options) {}

ChatConnection::~ChatConnection() { close(); }

bool ChatConnection::sendMessage(std::string_view text)
{
    if (!connected_.load() || text.size() > kChatMaxMessage)
        return false;
    std::string frame(text);
    frame.push_back('\0');
    std::lock_guard<std::mutex> g(sendLock_);
    if (!socket_.sendAll(frame.data(), frame.size(), options_.sendTimeoutMs)) {
        connected_.store(false);
        return false;
    }
    return true;
}

std::vector<std::string> ChatConnection::takePushes()
{
    std::lock_guard<std::mutex> g(queueLock_);
    std::vector<std::string> out(std::make_move_iterator(queue_.begin()), std::make_move_iterator(queue_.end()));
    queue_.clear();
    queuedBytes_ = 0;
    return out;
}

void ChatConnection::receiveLoop()
{
    ChatFrameSplitter splitter;
    std::vector<char> buffer(16384);
    std::vector<std::string> frames;
    for (;;) {
        platform::net::RecvResult r = socket_.receive(buffer.data(), buffer.size(), -1);
        if (r.status == platform::net::RecvStatus::WouldBlock)
            continue;
        if (r.status != platform::net::RecvStatus::Data)
            break;
        frames.clear();
        splitter.feed(buffer.data(), r.size, frames);
        if (frames.empty())
            continue;
        std::lock_guard<std::mutex> g(queueLock_);
        for (std::string& f : frames) {
            queuedBytes_ += f.size();
            queue_.push_back(sanitizeChatText(f));
        }
        while (queuedBytes_ > options_.maxQueuedBytes && !queue_.empty()) {
            queuedBytes_ -= queue_.front().size();
            queue_.pop_front();
        }
    }
    connected_.store(false);
    ended_.store(true);
}

void ChatConnection::close()
{
    connected_.store(false);
    socket_.shutdown();
    if (thread_.joinable())
        thread_.join();
    socket_.close();
    ended_.store(true);
}

int connectChatServer(std::unique_ptr<ChatConnection>& socket, const char* host, uint16_t port,
                      const ChatOptions& options)
{
    if (socket)
        socket->close();
    socket = std::make_unique<ChatConnection>(options);
    // A host given as "name:port" (a chat server on another port, the tests' doubles) overrides the port.
    std::string name;
    if (!platform::net::splitHostPort(host ? host : "", port, name, port))
        return 2;
    platform::net::TcpConnection conn;
    switch (platform::net::connectTcp(name, port, options.connectTimeoutMs, conn)) {
    case platform::net::ConnectStatus::Connected: break;
    case platform::net::ConnectStatus::Unresolved: return 2;
    case platform::net::ConnectStatus::NoSocket: return 3;
    default: return 4;
    }
    ChatConnection& c = *socket;
    c.socket_ = std::move(conn);
    c.connected_.store(true);
    c.ended_.store(false);
    try {
        c.thread_ = std::thread([&c] { c.receiveLoop(); });
    } catch (const std::system_error&) {
        c.socket_.close();
        c.connected_.store(false);
        c.ended_.store(true);
        return 5;
    }
    return 0;
}
