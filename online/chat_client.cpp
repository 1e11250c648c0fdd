// Chat connection: connect, receive thread with frame splitting and filtering, senders.
#include "online/chat_client.h"

#include "online/chat_protocol.h"
#include "platform/net/host_address.h"

#include <system_error>

ChatConnection::ChatConnection(ChatOptions options) : options_(options) {}

ChatConnection::~ChatConnection() { close(); }

bool ChatConnection::sendMessage(std::string_view text)
{
    // A message longer than kChatMaxMessage, or any message while disconnected, is refused. The
    // frame sent is the text plus a NUL byte.
    if (!connected_.load() || text.size() > kChatMaxMessage)
        return false;
    std::string frame(text);
    frame.push_back('\0');
    // sendLock_ keeps frames from two senders from interleaving on the socket.
    std::lock_guard<std::mutex> g(sendLock_);
    if (!socket_.sendAll(frame.data(), frame.size(), options_.sendTimeoutMs)) {
        // A failed send marks the connection down, but the receive thread runs on until the socket
        // ends or close is called.
        connected_.store(false);
        return false;
    }
    return true;
}

// All queued messages are moved out and the byte count reset under queueLock_, so the receive
// thread cannot add to the queue in between.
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
        // A timeout of -1 blocks; WouldBlock is retried, and any status other than Data ends the
        // loop.
        platform::net::RecvResult r = socket_.receive(buffer.data(), buffer.size(), -1);
        if (r.status == platform::net::RecvStatus::WouldBlock)
            continue;
        if (r.status != platform::net::RecvStatus::Data)
            break;
        frames.clear();
        // The splitter keeps a partial frame between reads and puts only complete frames in
        // frames.
        splitter.feed(buffer.data(), r.size, frames);
        if (frames.empty())
            continue;
        std::lock_guard<std::mutex> g(queueLock_);
        for (std::string& f : frames) {
            queuedBytes_ += f.size();
            queue_.push_back(sanitizeChatText(f));
        }
        // The oldest messages are dropped first until the total is within maxQueuedBytes. With a
        // limit of 100 and queued sizes 60 and 50, the 60 goes.
        while (queuedBytes_ > options_.maxQueuedBytes && !queue_.empty()) {
            queuedBytes_ -= queue_.front().size();
            queue_.pop_front();
        }
    }
    // Both flags are set once the peer ends or a read fails, so pollers see the end.
    connected_.store(false);
    ended_.store(true);
}

void ChatConnection::close()
{
    // shutdown wakes the blocked receive so join can return; the socket is closed only after the
    // join, so the thread never reads a closed socket.
    connected_.store(false);
    socket_.shutdown();
    if (thread_.joinable())
        thread_.join();
    socket_.close();
    ended_.store(true);
}

// The socket and flags are set before the thread starts; if the thread cannot start, it returns
// false with the state already closed and ended.
bool ChatConnection::startReceiving(platform::net::TcpConnection conn)
{
    socket_ = std::move(conn);
    connected_.store(true);
    ended_.store(false);
    try {
        thread_ = std::thread([this] { receiveLoop(); });
    } catch (const std::system_error&) {
        socket_.close();
        connected_.store(false);
        ended_.store(true);
        return false;
    }
    return true;
}

ChatConnectAttempt::ChatConnectAttempt(const char* host, uint16_t port, const ChatOptions& options) : options_(options)
{
    // A host given as "name:port" (a chat server on another port, the tests' doubles) overrides the port.
    std::string name;
    // A host that does not split gives code 2, the same code as an unresolved name; otherwise the
    // connector starts, and step asks it while early_ stays negative.
    if (!platform::net::splitHostPort(host ? host : "", port, name, port))
        early_ = 2;
    else
        connector_.start(name, port, options.connectTimeoutMs);
}

// It returns nothing while pending and for every call after the first result. Codes: 0 connected,
// 2 bad or unresolved host, 3 no socket, 4 other failure, 5 receive thread not started.
std::optional<int> ChatConnectAttempt::step(std::unique_ptr<ChatConnection>& socket, int waitMs)
{
    if (reported_)
        return std::nullopt;
    int result = early_;
    if (result < 0) {
        switch (connector_.step(waitMs)) {
        case platform::net::ConnectStatus::Pending: return std::nullopt;
        case platform::net::ConnectStatus::Connected: result = 0; break;
        case platform::net::ConnectStatus::Unresolved: result = 2; break;
        case platform::net::ConnectStatus::NoSocket: result = 3; break;
        default: result = 4; break;
        }
    }
    reported_ = true;
    // Any earlier connection is closed and replaced even on failure, so the caller always gets a
    // fresh object.
    if (socket)
        socket->close();
    socket = std::make_unique<ChatConnection>(options_);
    if (result == 0 && !socket->startReceiving(connector_.take()))
        result = 5;
    return result;
}

// This is the blocking form: it steps in 50 ms waits until a result comes, so how long it takes
// rests on the connector and connectTimeoutMs.
int connectChatServer(std::unique_ptr<ChatConnection>& socket, const char* host, uint16_t port,
                      const ChatOptions& options)
{
    ChatConnectAttempt attempt(host, port, options);
    for (;;) {
        if (std::optional<int> result = attempt.step(socket, 50))
            return *result;
    }
}
