// vtpeer: a command-line session peer for multi-process tests. "vtpeer host NAME [SECONDS [PORT]]" hosts
// with short time-outs, prints "PORT n", and answers every "echo:X" it receives with "re:X" to all players.
// "vtpeer find [SECONDS]" asks the whole local network (broadcast) and prints "FOUND name address".
// "vtpeer join ADDRESS NAME [SECONDS]" joins the session at ADDRESS and prints "JOINED id".
#include "platform/session/peer_session.h"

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

int join(const char* where, const char* name, int seconds)
{
    Options o;
    o.port = 0;
    o.timeoutMs = 1000;
    o.pingIntervalMs = 100;
    PeerSession s(o);
    std::mutex mu;
    std::condition_variable cv;
    int32_t res = 1;
    s.initialize([&](SessionEvent& e) {
        if (e.kind != EventKind::ConnectComplete) return;
        std::lock_guard lk(mu);
        res = e.result;
        cv.notify_all();
    });
    s.setPeerInfo(name);
    SessionDesc d;
    d.application = *Guid::parse("{69FB063E-7655-220B-0115-276C968EA977}");
    AsyncHandle h;
    if (s.connect(d, where, h) != result::Pending) return 1;
    {
        std::unique_lock lk(mu);
        if (!cv.wait_for(lk, std::chrono::seconds(5), [&] { return res != 1; }) || res != result::Ok) return 1;
    }
    std::printf("JOINED %u\n", unsigned(s.localPlayerId()));
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "find") == 0) return find(argc > 2 ? std::atoi(argv[2]) : 5);
    if (argc >= 4 && std::strcmp(argv[1], "join") == 0) return join(argv[2], argv[3], argc > 4 ? std::atoi(argv[4]) : 30);
    if (argc < 3 || std::strcmp(argv[1], "host") != 0) {
        std::fprintf(stderr, "usage: vtpeer host NAME [SECONDS [PORT]] | vtpeer find [SECONDS] | vtpeer join ADDRESS NAME [SECONDS]\n");
        return 2;
    }
    Options o;
    o.port = argc > 4 ? uint16_t(std::atoi(argv[4])) : 0;
    o.enumRetryMs = 100;
    o.timeoutMs = 1000;
    o.pingIntervalMs = 100;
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
