// Host addresses: the one host:port rule every caller splits by, and the name lookup that answers on a thread
// of its own (dotted addresses and no name at once, a slow name service never waited for).
#include "platform/net/host_address.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <thread>

using namespace platform::net;

TEST(HostAddress, HostAndPortSplitAtTheLastColon)
{
    struct Case {
        const char* text;
        bool ok;
        const char* host;
        uint16_t port;
        bool portGiven;
    } cases[] = {
        {"dl.example", true, "dl.example", 80, false},
        {"127.0.0.1:18080", true, "127.0.0.1", 18080, true},
        {"h:1", true, "h", 1, true},
        {"h:65535", true, "h", 65535, true},
        {"h:00080", true, "h", 80, true},
        {"", true, "", 80, false},
        {":2302", true, "", 2302, true},       // no host: what that means is the caller's (a LAN-wide search)
        {"a:b:2303", true, "a:b", 2303, true}, // the last colon: no host of the game holds one
        {"h:0", false, "", 0, false},
        {"h:65536", false, "", 0, false},
        {"h:123456", false, "", 0, false},
        {"h:", false, "", 0, false},
        {"h:8x", false, "", 0, false},
        {"h:+80", false, "", 0, false},
        {"h: 80", false, "", 0, false},
        {"h:80:", false, "", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string host = "untouched";
        uint16_t port = 7;
        bool portGiven = !c.portGiven;
        ASSERT_EQ(splitHostPort(c.text, 80, host, port, &portGiven), c.ok);
        if (c.ok) {
            EXPECT_EQ(host, c.host);
            EXPECT_EQ(port, c.port);
            EXPECT_EQ(portGiven, c.portGiven);
        } else {
            EXPECT_EQ(host, "untouched");
            EXPECT_EQ(port, 7);
        }
    }
}

TEST(HostAddress, DottedAddressesAndNoNameNeedNoNameService)
{
    std::atomic<int> asked{0};
    const NameResolver counting = [&](const std::string&) -> std::optional<uint32_t> {
        ++asked;
        return std::nullopt;
    };
    HostLookup dotted("10.1.2.3", counting);
    ASSERT_EQ(dotted.status(), HostLookup::Status::Found);
    EXPECT_EQ(formatIPv4(dotted.address()), "10.1.2.3");
    EXPECT_EQ(dotted.address(), htonl(0x0A010203u));
    HostLookup none("", counting);
    EXPECT_EQ(none.status(), HostLookup::Status::NotFound);
    EXPECT_EQ(asked.load(), 0);
    EXPECT_FALSE(parseIPv4("serveur.lan"));
    EXPECT_FALSE(parseIPv4("1.2.3.4:80"));
}

// A name service that answers only once the test lets it: the lookup's maker never waits for it, the name
// is asked on another thread, and its answer (found or not) comes afterwards.
TEST(HostAddress, ANameIsLookedUpOnAThreadOfItsOwn)
{
    for (const bool known : {true, false}) {
        SCOPED_TRACE(known ? "known name" : "unknown name");
        // Shared with the lookup's thread, which may outlive a failed check.
        struct Service {
            std::atomic<bool> open{false}, asked{false}, askedByCaller{false};
        };
        auto service = std::make_shared<Service>();
        struct LetGo {
            Service& s;
            ~LetGo() { s.open = true; }
        } letGo{*service};
        const NameResolver slow = [service, known, caller = std::this_thread::get_id()](
                                      const std::string& name) -> std::optional<uint32_t> {
            service->askedByCaller = std::this_thread::get_id() == caller;
            service->asked = true;
            testsupport::waitUntil([&] { return service->open.load(); });
            if (name == "serveur.lan" && known)
                return htonl(0x7F000001u);
            return std::nullopt;
        };
        HostLookup lookup("serveur.lan", slow);
        EXPECT_EQ(lookup.status(), HostLookup::Status::Pending);
        ASSERT_TRUE(testsupport::waitUntil([&] { return service->asked.load(); }));
        EXPECT_FALSE(service->askedByCaller.load());
        EXPECT_EQ(lookup.status(), HostLookup::Status::Pending);
        service->open = true;
        ASSERT_TRUE(testsupport::waitUntil([&] { return lookup.status() != HostLookup::Status::Pending; }));
        EXPECT_EQ(lookup.status(), known ? HostLookup::Status::Found : HostLookup::Status::NotFound);
        if (known) {
            EXPECT_EQ(formatIPv4(lookup.address()), "127.0.0.1");
        }
    }
}

// The lookup's thread outlives a lookup dropped while the name service is still thinking: its answer goes
// nowhere, and nothing the test owns is touched after it is let go.
TEST(HostAddress, ALookupDroppedBeforeItsAnswerLeavesNothingBehind)
{
    auto gate = std::make_shared<std::atomic<bool>>(false);
    auto done = std::make_shared<std::atomic<bool>>(false);
    {
        HostLookup dropped("lent.lan", [gate, done](const std::string&) -> std::optional<uint32_t> {
            testsupport::waitUntil([&] { return gate->load(); });
            done->store(true);
            return htonl(0x7F000001u);
        });
    }
    gate->store(true);
    EXPECT_TRUE(testsupport::waitUntil([&] { return done->load(); }));
}
