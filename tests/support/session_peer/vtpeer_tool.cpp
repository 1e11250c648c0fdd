// vtpeer: a command-line session peer for multi-process tests. "vtpeer host NAME [SECONDS [PORT]]" hosts
// with quick keep-alives, prints "PORT n", and answers every "echo:X" it receives with "re:X" to all players.
// "vtpeer find [SECONDS]" asks the whole local network (broadcast) and prints "FOUND name address".
// "vtpeer join ADDRESS NAME [SECONDS [PORT RANGE [HOST_TIMEOUT_MS]]]" joins the session at ADDRESS (without
// ":port": the one a search of the port range finds there) and prints "JOINED id PORT n", then "HOST" if it takes
// the session over. PORT and RANGE give the ports it listens on and searches (host: RANGE 1 unless given). Its
// link time-out is one only a dead peer reaches: the tests run it on busy machines, which hold a live process for
// seconds; HOST_TIMEOUT_MS gives its link to the host it joined a time-out of its own, for a test that judges it.
#include "platform/session/peer_session.h"
#include "support/wait_deadlines.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

using namespace session;

namespace {

// The tests' generous deadline for what another process does: the link time-out, and the wait for a search's
// answer when joining by address alone.
constexpr uint32_t kPatientMs = testsupport::kGenerousWaitMs;

// Quick keep-alives and a patient link.
Options peerOptions()
{
    Options o;
    o.enumRetryMs = 100;
    o.timeoutMs = kPatientMs;
    o.pingIntervalMs = 100;
    return o;
}

int find(int seconds)
{
    Options o;
    o.port = 0;
    o.enumRetryMs = 100;
    o.allowBroadcast = true;
    PeerSession s(o);
    std::mutex mu;
    std::condition_variable cv;
    std::string found;
    s.initialize([&](SessionEvent& e) {
        if (e.kind != EventKind::EnumHostsResponse) return;
        std::lock_guard lk(mu);
        found = e.session.name + " " + e.senderAddress;
        cv.notify_all();
    });
    AsyncHandle h;
    if (s.enumHosts("", *Guid::parse("{69FB063E-7655-220B-0115-276C968EA977}"), h) != result::Ok) return 1;
    std::unique_lock lk(mu);
    cv.wait_for(lk, std::chrono::seconds(seconds), [&] { return !found.empty(); });
    if (found.empty()) return 1;
    std::printf("FOUND %s\n", found.c_str());
    return 0;
}

// The listening and search ports of "PORT RANGE" arguments (none: any free port).
void usePorts(Options& o, int argc, char** argv, int at)
{
    o.port = argc > at ? uint16_t(std::atoi(argv[at])) : 0;
    o.portRange = argc > at + 1 ? uint16_t(std::atoi(argv[at + 1])) : 1;
    if (o.port != 0) {
        o.defaultPort = o.port;
        o.defaultPortRange = o.portRange;
    }
}

int join(const char* where, const char* name, int seconds, int argc, char** argv)
{
    Options o = peerOptions();
    usePorts(o, argc, argv, 5);
    PeerSession s(o);
    std::mutex mu;
    std::condition_variable cv;
    int32_t res = 1;
    std::string found;
    s.initialize([&](SessionEvent& e) {
        std::lock_guard lk(mu);
        if (e.kind == EventKind::EnumHostsResponse && found.empty()) found = e.senderAddress;
        if (e.kind == EventKind::ConnectComplete) res = e.result;
        if (e.kind == EventKind::HostMigrate && e.player == s.localPlayerId()) {
            std::printf("HOST\n");
            std::fflush(stdout);
        }
        cv.notify_all();
    });
    s.setPeerInfo(name);
    SessionDesc d;
    d.application = *Guid::parse("{69FB063E-7655-220B-0115-276C968EA977}");
    std::string address = where;
    AsyncHandle h;
    if (address.find(':') == std::string::npos) {
        // By address alone, as a player types it: the search says on which port the session runs.
        if (s.enumHosts(address, d.application, h) != result::Ok) return 1;
        std::unique_lock lk(mu);
        if (!cv.wait_for(lk, std::chrono::milliseconds(kPatientMs), [&] { return !found.empty(); })) return 1;
        address = found;
        lk.unlock();
        s.cancelAsyncOperation(h);
    }
    if (s.connect(d, address, h) != result::Pending) return 1;
    {
        // The session reports the connect's end, at its deadline at the latest.
        std::unique_lock lk(mu);
        cv.wait(lk, [&] { return res != 1; });
        if (res != result::Ok) return 1;
        if (argc > 7 && s.setLinkTimeout(s.hostPlayerId(), uint32_t(std::atoi(argv[7]))) != result::Ok) return 1;
        std::printf("JOINED %u PORT %u AT %s\n", unsigned(s.localPlayerId()), unsigned(s.listenPort()), address.c_str());
        std::fflush(stdout);
    }
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "find") == 0) return find(argc > 2 ? std::atoi(argv[2]) : 5);
    if (argc >= 4 && std::strcmp(argv[1], "join") == 0)
        return join(argv[2], argv[3], argc > 4 ? std::atoi(argv[4]) : 30, argc, argv);
    if (argc < 3 || std::strcmp(argv[1], "host") != 0) {
        std::fprintf(stderr, "usage: vtpeer host NAME [SECONDS [PORT [RANGE]]] | vtpeer find [SECONDS] | "
                             "vtpeer join ADDRESS NAME [SECONDS [PORT RANGE [HOST_TIMEOUT_MS]]]\n");
        return 2;
    }
    Options o = peerOptions();
    usePorts(o, argc, argv, 4);
    PeerSession s(o);
    s.initialize([&s](SessionEvent& e) {
        if (e.kind == EventKind::IndicateConnect) {
            e.replyData.assign(306, 0);
            std::memcpy(e.replyData.data(), "de_proc", 7);
        }
        if (e.kind == EventKind::Receive) {
            std::string t(e.data.begin(), e.data.end());
            if (t.rfind("echo:", 0) == 0) {
                std::string r = "re:" + t.substr(5);
                s.sendTo(kAllPlayers, r.data(), r.size(), send::Guaranteed | send::NoLoopback);
            }
        }
    });
    s.setPeerInfo(argv[2]);
    SessionDesc d;
    d.application = *Guid::parse("{69FB063E-7655-220B-0115-276C968EA977}");
    d.name = "proc";
    d.applicationData.assign(100, 0);
    if (s.host(d) != result::Ok) return 1;
    std::printf("PORT %u\n", unsigned(s.listenPort()));
    std::fflush(stdout);
    int seconds = argc > 3 ? std::atoi(argv[3]) : 30;  // never outlives a test that forgot it
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    s.close();
    return 0;
}
