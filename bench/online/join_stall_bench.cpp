// The hosting Engine's frame steps while players join and leave and the account service takes 500 ms per answer.
#include "tests/online/engine_session_fixture.h"

#include "online/web_client.h"
#include "support/account_service/account_service_double.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <thread>

namespace {

using enginetest::Node;

constexpr uint32_t kKey = 0x5eedu;
constexpr int kServiceDelayMs = 500;
// One joiner at a time: Engines made at once on two threads both print SFML's audio-device error through
// sf::err(), whose stream is not thread-safe and corrupts the heap; the game makes one Engine per process.
constexpr int kJoiners = 1;
constexpr int kCyclesPerJoiner = 4;

double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// A logged-in player outside LAN mode: its joins register with the service.
void registersWith(Node& n, const test::AccountServiceDouble& svc, int accountId)
{
    n.e->web = std::make_shared<WebClient>(kKey);
    n.e->web->setAccountHost(svc.host());
    n.e->profile->id = accountId;
    n.e->lanMode = false;
    n.frameStart();
}

// The host's frame step: the frame's tasks and snapshot, then the frame's read of the players.
void hostFrame(Node& host)
{
    host.frameStart();
    for (auto& p : host.e->players->items)
        benchmark::DoNotOptimize(p->position);
}

void BM_JoinLeaveWhileServiceIsSlow(benchmark::State& state)
{
    test::AccountServiceDouble svc{kKey};
    for (const char* method : {"set_server", "joinserver"})
        svc.answer(method, test::AccountServiceDouble::Answer{200, method[0] == 's' ? "<r>77</r>" : "<r>31</r>",
                                                              "text/xml", kServiceDelayMs});

    double stallMs = 0, stallCpuMs = 0, frames = 0, joins = 0, requests = 0;
    for (auto _ : state) {
        Node host("hote");
        host.e->realPlayers = true;
        registersWith(host, svc, 1);
        if (!enginetest::hostGame(host, "de_test", 8)) {
            state.SkipWithError("host failed");
            return;
        }
        svc.clearRequests();

        // Joiners join and leave on their own threads while the host steps its frames on this one.
        std::atomic<int> running{kJoiners}, joined{0};
        std::vector<std::thread> joiners;
        const std::string at = host.at();
        for (int j = 0; j < kJoiners; ++j)
            joiners.emplace_back([&, j] {
                for (int c = 0; c < kCyclesPerJoiner; ++c) {
                    Node joiner("invite");
                    joiner.e->realPlayers = true;
                    registersWith(joiner, svc, 10 + j);
                    if (enginetest::searchAndJoinAt(joiner, at) &&
                        enginetest::waitUntil([&] { return joiner.e->playerCount >= 2; }))
                        ++joined;
                    // Plays a moment, then leaves by closing its session.
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    joiner.peer->close();
                }
                --running;
            });

        double maxWall = 0, maxCpu = 0;
        int stepped = 0;
        while (running > 0) {
            const auto t0 = std::chrono::steady_clock::now();
            const double c0 = threadCpuMs();
            hostFrame(host);
            const double cpu = threadCpuMs() - c0;
            const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            maxWall = std::max(maxWall, wall);
            maxCpu = std::max(maxCpu, cpu);
            ++stepped;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        for (auto& t : joiners)
            t.join();
        stallMs = std::max(stallMs, maxWall);
        stallCpuMs = std::max(stallCpuMs, maxCpu);
        frames += stepped;
        joins += joined.load();
        requests += double(svc.requests().size());
    }
    const double runs = double(state.iterations());
    state.counters["join_frame_stall_ms_max"] = stallMs;
    state.counters["join_frame_cpu_ms_max"] = stallCpuMs;
    state.counters["frames_during_joins"] = frames / runs;
    state.counters["joins"] = joins / runs;
    state.counters["service_requests"] = requests / runs;
}
BENCHMARK(BM_JoinLeaveWhileServiceIsSlow)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
