// The host:port rule, dotted IPv4 addresses and the name lookup's resolver thread.
#include "platform/net/host_address.h"

#include <arpa/inet.h>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <system_error>
#include <thread>

namespace platform::net {

bool splitHostPort(std::string_view text, uint16_t defaultPort, std::string& host, uint16_t& port, bool* portGiven)
{
    // The last colon splits, so "a:b:80" gives host "a:b" and port 80; text without a colon keeps
    // the default port.
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) {
        host.assign(text);
        port = defaultPort;
        if (portGiven)
            *portGiven = false;
        return true;
    }
    const std::string_view digits = text.substr(colon + 1);
    // Five digits at most keep value well within unsigned range before the 65535 check; an empty
    // port and port 0 are refused.
    if (digits.empty() || digits.size() > 5)
        return false;
    unsigned value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + unsigned(c - '0');
    }
    if (value == 0 || value > 65535)
        return false;
    host.assign(text.substr(0, colon));
    port = uint16_t(value);
    if (portGiven)
        *portGiven = true;
    return true;
}

std::optional<uint32_t> parseIPv4(const std::string& text)
{
    in_addr a{};
    if (::inet_pton(AF_INET, text.c_str(), &a) != 1)
        return std::nullopt;
    // s_addr stays in network byte order, the order formatIPv4 takes back.
    return a.s_addr;
}

std::string formatIPv4(uint32_t address)
{
    in_addr a{};
    a.s_addr = address;
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

std::optional<uint32_t> resolveWithSystem(const std::string& name)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    std::optional<uint32_t> found;
    // Only the first IPv4 result is kept; a failed lookup leaves found empty.
    if (::getaddrinfo(name.c_str(), nullptr, &hints, &res) == 0 && res)
        found = reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr.s_addr;
    if (res)
        ::freeaddrinfo(res);
    return found;
}

struct HostLookup::Result {
    mutable std::mutex lock;
    Status status = Status::Pending;
    uint32_t address = 0;

    void set(std::optional<uint32_t> found)
    {
        std::lock_guard g(lock);
        status = found ? Status::Found : Status::NotFound;
        address = found.value_or(0);
    }
};

HostLookup::HostLookup(const std::string& host, NameResolver resolver) : result_(std::make_shared<Result>())
{
    // A dotted address or an empty host is settled at once with no thread; empty text fails
    // parseIPv4 and so ends NotFound.
    if (const std::optional<uint32_t> dotted = parseIPv4(host); dotted || host.empty()) {
        result_->set(dotted);
        return;
    }
    if (!resolver)
        resolver = resolveWithSystem;
    try {
        // The detached thread holds its own shared_ptr to the result, so the result lives on after
        // this HostLookup is destroyed until the thread has set it.
        std::thread([result = result_, resolver = std::move(resolver), host] { result->set(resolver(host)); }).detach();
    } catch (const std::system_error&) {
        result_->set(std::nullopt);
    }
}

HostLookup::~HostLookup() = default;

HostLookup::Status HostLookup::status() const
{
    // Read under the result's lock because the resolver thread may set status and address at any
    // moment.
    std::lock_guard g(result_->lock);
    return result_->status;
}

uint32_t HostLookup::address() const
{
    std::lock_guard g(result_->lock);
    return result_->address;
}

} // namespace platform::net
