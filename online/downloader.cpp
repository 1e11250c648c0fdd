// The download state machine, its header reader and copyLeft.
#include "online/downloader.h"

#include "platform/core/replace_file.h"
#include "platform/net/host_address.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

using Clock = std::chrono::steady_clock;
namespace net = platform::net;

// The pointer points into a thread_local buffer and stays valid only until the next call on the
// same thread. For example, copyLeft("abcdef", 3) gives "abc"; a following copyLeft("ab", 3) fails
// and still gives "abc".
const char* copyLeft(const char* text, int n)
{
    thread_local std::string buffer;
    if (n < 0 || !text || std::strlen(text) < std::size_t(n))
        return buffer.c_str();
    buffer.assign(text, std::size_t(n));
    return buffer.c_str();
}

DownloadHeader readDownloadHeader(std::string_view block)
{
    DownloadHeader h;
    // In "HTTP/1.1 200 OK" the status digits sit at offsets 9 to 11, so a block shorter than 12
    // bytes cannot hold them.
    if (block.size() < 12 || block.substr(9, 3) != "200") {
        h.outcome = DownloadHeader::BadStatus;
        return h;
    }
    std::size_t blank = block.find("\r\n\r\n");
    // Only the header is searched: a body may hold any text.
    std::string_view head = blank == std::string_view::npos ? block : block.substr(0, blank + 2);
    static constexpr std::string_view kLength = "Content-Length: ";
    std::size_t at = head.find(kLength);
    if (at == std::string_view::npos) {
        h.outcome = DownloadHeader::NoLength;
        return h;
    }
    std::size_t valueStart = at + kLength.size();
    std::size_t lineEnd = head.find("\r\n", valueStart);
    // Even when a length is found, a header without its blank line is refused, because bodyStart
    // would have nothing to point at.
    if (lineEnd == std::string_view::npos || blank == std::string_view::npos) {
        h.outcome = DownloadHeader::BadReply;
        return h;
    }
    std::string_view value = block.substr(valueStart, lineEnd - valueStart);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
        value.remove_suffix(1);
    // Allowing at most 10 digits keeps the int64 accumulation from overflowing; the INT32_MAX
    // check then refuses values such as "4294967295".
    if (value.empty() || value.size() > 10) {
        h.outcome = DownloadHeader::BadReply;
        return h;
    }
    int64_t n = 0;
    for (char c : value) {
        if (c < '0' || c > '9') {
            h.outcome = DownloadHeader::BadReply;
            return h;
        }
        n = n * 10 + (c - '0');
    }
    if (n > INT32_MAX) {
        h.outcome = DownloadHeader::BadReply;
        return h;
    }
    h.outcome = DownloadHeader::Ok;
    h.length = int32_t(n);
    // The body starts after the four bytes of the blank line. This offset can equal the block size
    // when no body byte has arrived yet.
    h.bodyStart = blank + 4;
    return h;
}

// The length check comes before the split. Only the name part is checked character by character;
// the port part is left to splitHostPort.
bool isSafeDownloadHost(std::string_view host)
{
    if (host.empty() || host.size() > 49)
        return false;
    std::string name;
    uint16_t port = 0;
    if (!net::splitHostPort(host, 80, name, port) || name.empty())
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
    });
}

Downloader::Downloader(DownloadOptions opts) : options(opts) {}

Downloader::~Downloader() { closeAll(); }

// Refuses unless the state is Idle, so Error and Finish must first be stepped back to Idle. The
// closeAll call drops anything left over from an earlier run.
bool Downloader::start(DownloadKind k, const std::string& h, const std::string& remote, const std::string& local)
{
    if (state != DownloadState::Idle)
        return false;
    closeAll();
    kind = k;
    host = h;
    remotePath = remote;
    localPath = local;
    length = 0;
    received = 0;
    phase_ = Phase::Start;
    state = DownloadState::Connect;
    return true;
}

std::string Downloader::requestText() const
{
    return "GET http://" + host + "/" + remotePath + " HTTP/1.1\r\nHost: " + host + "\r\n\r\n";
}

// The product is computed in 64 bits because received * 100 would overflow int32 above about 21
// million bytes. For example, 50,000,000 received of 100,000,000 gives 50.
int32_t Downloader::percent() const
{
    if (state != DownloadState::Receive || length <= 0)
        return 100;
    return int32_t(int64_t(received) * 100 / length);
}

std::string Downloader::partPath() const { return replacementPathFor(localPath); }

// Resets phase_ to Start but leaves state alone, so each caller pairs it with its own state
// change.
void Downloader::closeAll()
{
    if (file_) {
        // Still open: the body never came whole, so nothing of it stays.
        std::fclose(file_);
        file_ = nullptr;
        std::error_code ec;
        std::filesystem::remove(partPath(), ec);
    }
    socket_.close();
    connector_.reset();
    header_.clear();
    header_.shrink_to_fit();
    phase_ = Phase::Start;
}

void Downloader::fail(Events& ev, std::string line)
{
    ev.chatLine = std::move(line);
    state = DownloadState::Error;
}

// Each call does one state's work. Finish and Error each last exactly one step, so completed or a
// failure's chatLine is reported once and the next step starts from Idle.
Downloader::Events Downloader::step()
{
    Events ev;
    switch (state) {
    case DownloadState::Idle:
        break;
    case DownloadState::Connect:
        stepConnect(ev);
        break;
    case DownloadState::Receive:
        stepReceive(ev);
        break;
    case DownloadState::Finish:
        closeAll();
        state = DownloadState::Idle;
        ev.completed = true;
        break;
    case DownloadState::Error:
        closeAll();
        state = DownloadState::Idle;
        break;
    }
    return ev;
}

void Downloader::stepConnect(Events& ev)
{
    // The block is allocated on first use and kept for later downloads.
    if (!block_)
        block_ = std::make_unique<char[]>(options.blockSize);
    // The phases let the connect span several steps. Start checks the host and starts the
    // connector, Connecting polls it without waiting, and Header gathers the response.
    if (phase_ == Phase::Start) {
        std::string name;
        uint16_t port = 0;
        if (!isSafeDownloadHost(host) || !net::splitHostPort(host, options.defaultPort, name, port)) {
            fail(ev, kDownloadConnectFailed);
            return;
        }
        connector_.start(name, port, options.connectTimeoutMs);
        phase_ = Phase::Connecting;
    }
    if (phase_ == Phase::Connecting) {
        net::ConnectStatus c = connector_.step(0);
        if (c == net::ConnectStatus::Pending)
            return;
        if (c != net::ConnectStatus::Connected) {
            fail(ev, kDownloadConnectFailed);
            return;
        }
        socket_ = connector_.take();
        std::string request = requestText();
        // Converts the step budget from microseconds to milliseconds and adds 1, so the send can
        // always wait at least 1 ms; a budget of 1000 µs gives 2 ms.
        if (!socket_.sendAll(request.data(), request.size(), options.stepBudgetUs / 1000 + 1)) {
            fail(ev, kDownloadConnectFailed);
            return;
        }
        phase_ = Phase::Header;
        lastData_ = Clock::now();
    }
    // Gather the header until its blank line, the cap, the server's close or a stall.
    Clock::time_point end = Clock::now() + std::chrono::microseconds(options.stepBudgetUs);
    for (;;) {
        std::size_t room = options.headerCap - header_.size();
        if (room == 0) {
            acceptHeader(ev, true);
            return;
        }
        net::RecvResult r = socket_.receive(block_.get(), std::min(room, options.blockSize), 0);
        if (r.status == net::RecvStatus::Data) {
            // Searching from three bytes before the old end catches a blank line split across two
            // reads, for example "\r\n\r" in one block and "\n" in the next.
            std::size_t from = header_.size() > 3 ? header_.size() - 3 : 0;
            header_.append(block_.get(), r.size);
            lastData_ = Clock::now();
            if (header_.find("\r\n\r\n", from) != std::string::npos) {
                acceptHeader(ev, true);
                return;
            }
            if (Clock::now() >= end)
                return;
            continue;
        }
        if (r.status == net::RecvStatus::WouldBlock) {
            // A stalled header is not failed outright. acceptHeader judges what did arrive, so a
            // partial header ends as BadStatus, NoLength or BadReply.
            if (Clock::now() - lastData_ >= std::chrono::milliseconds(options.idleTimeoutMs))
                acceptHeader(ev, true);
            return;
        }
        acceptHeader(ev, true); // closed or failed: judge what came
        return;
    }
}

// On Ok, opens the part file, writes the body bytes that came in with the header and switches to
// Receive. A zero length still opens the file, and the next step completes it empty.
void Downloader::acceptHeader(Events& ev, bool)
{
    DownloadHeader h = readDownloadHeader(header_);
    switch (h.outcome) {
    case DownloadHeader::BadStatus: {
        char line[512];
        std::snprintf(line, sizeof line, kDownloadBadStatus, requestText().c_str());
        fail(ev, line);
        return;
    }
    case DownloadHeader::NoLength: fail(ev, kDownloadNoLength); return;
    case DownloadHeader::BadReply: fail(ev, kDownloadBadReply); return;
    case DownloadHeader::Ok: break;
    }
    // Checked before fopen, so an oversized announcement never creates a file.
    if (h.length > options.maxBodyBytes) {
        fail(ev, kDownloadBadReply);
        return;
    }
    file_ = std::fopen(partPath().c_str(), "wb");
    if (!file_) {
        fail(ev, kDownloadNoFile);
        return;
    }
    length = h.length;
    // Bytes past the announced length are not part of the file.
    std::size_t body = std::min<std::size_t>(header_.size() - h.bodyStart, std::size_t(length));
    if (body > 0 && std::fwrite(header_.data() + h.bodyStart, 1, body, file_) != body) {
        fail(ev, kDownloadNoFile);
        return;
    }
    // received counts only the body bytes written, never the header.
    received = int32_t(body);
    header_.clear();
    header_.shrink_to_fit();
    state = DownloadState::Receive;
}

// The rename happens only after fclose succeeds, so buffered bytes reach the file before it takes
// its final name. A failed close or rename removes the part file and ends in Error.
void Downloader::complete(Events& ev)
{
    // The file takes its name only whole: a failed download never passes for a present one.
    if (!file_) {
        fail(ev, kDownloadNoFile);
        return;
    }
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    std::error_code ec;
    if (closed)
        std::filesystem::rename(partPath(), localPath, ec);
    if (!closed || ec) {
        std::filesystem::remove(partPath(), ec);
        fail(ev, kDownloadNoFile);
        return;
    }
    state = DownloadState::Finish;
}

void Downloader::stepReceive(Events& ev)
{
    // Covers a zero-length body and a body that arrived whole together with the header.
    if (received >= length) {
        complete(ev);
        return;
    }
    Clock::time_point end = Clock::now() + std::chrono::microseconds(options.stepBudgetUs);
    while (received < length) {
        // Never asks for more than what remains of the announced length, so bytes past the body
        // are never read into the file.
        std::size_t want = std::min<std::size_t>(options.blockSize, std::size_t(length - received));
        net::RecvResult r = socket_.receive(block_.get(), want, 0);
        if (r.status == net::RecvStatus::Data) {
            if (std::fwrite(block_.get(), 1, r.size, file_) != r.size) {
                fail(ev, kDownloadNoFile);
                return;
            }
            received += int32_t(r.size);
            lastData_ = Clock::now();
            // Reuses the time just stored in lastData_ as the clock reading for the budget check.
            if (lastData_ >= end)
                return;
            continue;
        }
        if (r.status == net::RecvStatus::WouldBlock) {
            if (Clock::now() - lastData_ >= std::chrono::milliseconds(options.idleTimeoutMs))
                fail(ev, kDownloadBadReply);
            return;
        }
        // The server closed or failed before the whole body came.
        fail(ev, kDownloadBadReply);
        return;
    }
}
