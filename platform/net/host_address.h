// Host addresses as players and servers write them: "host[:port]" split by one rule, and an IPv4 name
// lookup that runs on a thread of its own, so that no caller waits on the name service.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform::net {

// Splits "host" or "host:port" at the last colon (the game speaks IPv4 only: a host holds no colon of its
// own). The port is 1 to 65535 in at most five digits; without a colon the whole text is the host, at
// defaultPort. False, with the outputs untouched, when the port part is not such a number. The host may be
// empty (":2302"); what an empty host means is the caller's.
bool splitHostPort(std::string_view text, uint16_t defaultPort, std::string& host, uint16_t& port,
                   bool* portGiven = nullptr);

// The dotted IPv4 address text names, or nothing when it is not one (a name, or empty).
std::optional<uint32_t> parseIPv4(const std::string& text);
// "a.b.c.d" of an address in network byte order.
std::string formatIPv4(uint32_t address);

// Asks the name service for a name's IPv4 address (network byte order); nothing when it has none. May take
// as long as the name service does.
using NameResolver = std::function<std::optional<uint32_t>(const std::string& name)>;
std::optional<uint32_t> resolveWithSystem(const std::string& name);

// One name looked up on a thread of its own; a dotted address is known at once and an empty name is never
// found. The thread keeps only the lookup's shared result and may outlive this object (a lookup cannot be
// stopped): its answer then goes nowhere.
class HostLookup {
public:
    enum class Status { Pending, Found, NotFound };

    // resolver: the name service to ask (the system's when empty).
    explicit HostLookup(const std::string& host, NameResolver resolver = {});
    ~HostLookup();
    HostLookup(const HostLookup&) = delete;
    HostLookup& operator=(const HostLookup&) = delete;

    Status status() const;
    // Found: the address, in network byte order.
    uint32_t address() const;

private:
    struct Result;
    std::shared_ptr<Result> result_;
};

} // namespace platform::net
