// vtpeer: a command-line session peer for multi-process tests. "vtpeer host NAME" hosts with short
// time-outs, prints "PORT n", and answers every "echo:X" it receives with "re:X" to all players.
#include "platform/session/peer_session.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

using namespace session;

int main(int argc, char** argv)
{
    if (argc < 3 || std::strcmp(argv[1], "host") != 0) {
        std::fprintf(stderr, "usage: vtpeer host NAME [SECONDS]\n");
        return 2;
    }
    Options o;
    o.port = 0;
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
