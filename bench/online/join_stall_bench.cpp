// The hosting Engine's frame steps while players join and leave and the account service takes 500 ms per
// answer; how late a record reaches its receiver meanwhile; the host's frame under one peer's flood.
#include "tests/online/engine_session_fixture.h"

#include "online/game_events.h"
#include "online/web_client.h"
#include "support/account_service/account_service_double.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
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

// The host's frame step: the session's events, the frame's tasks and snapshot, then the frame's read of the
// players.
void hostFrame(Node& host)
{
    host.frameStart();
    for (auto& p : host.e->players->items)
        benchmark::DoNotOptimize(p->position);
}

double msSince(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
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

// A joiner whose join waits 500 ms for the account service: the host sends it a shot every frame from the
// moment it connects, and each shot's delay is taken when the joiner's frame applies it. Frames every 16 ms.
void BM_RecordDelayWhileServiceIsSlow(benchmark::State& state)
{
    test::AccountServiceDouble svc{kKey};
    for (const char* method : {"set_server", "joinserver"})
        svc.answer(method, test::AccountServiceDouble::Answer{200, method[0] == 's' ? "<r>77</r>" : "<r>31</r>",
                                                              "text/xml", kServiceDelayMs});
    constexpr double kFrameMs = 16;
    double worst = 0, received = 0, sent = 0, pendingAtFirst = 0, longestFrame = 0;
    std::vector<double> delays;
    for (auto _ : state) {
        Node host("hote"), joiner("invite");
        registersWith(host, svc, 1);
        registersWith(joiner, svc, 2);
        if (!enginetest::hostGame(host, "de_test", 8) || !enginetest::searchAndJoin(joiner, host)) {
            state.SkipWithError("join failed");
            return;
        }
        const auto start = std::chrono::steady_clock::now();
        std::vector<double> sentAt;
        size_t seen = 0;
        while (msSince(start) < 3 * kServiceDelayMs) {
            const auto frameStart = std::chrono::steady_clock::now();
            if (host.e->playerCount >= 2) {
                // The shot's impact carries its number.
                host.e->broadcastShot(Vec3f(float(sentAt.size()), 0, 0), Vec3f(), Vec3f(0, 0, 1), 0);
                sentAt.push_back(msSince(start));
            }
            hostFrame(host);
            joiner.frameStart();
            const auto shots = joiner.e->callsOf("record3");
            const double now = msSince(start);
            for (; seen < shots.size(); ++seen) {
                float number = 0;
                std::memcpy(&number, shots[seen].bytes.data() + 4, sizeof number);
                const size_t n = size_t(number);
                if (n < sentAt.size()) {
                    worst = std::max(worst, now - sentAt[n]);
                    delays.push_back(now - sentAt[n]);
                }
                if (seen == 0)
                    pendingAtFirst = joiner.e->gameId == 0 ? 1 : 0;  // the service had not answered yet
            }
            const double spent = msSince(frameStart);
            if (spent < kFrameMs)
                std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(kFrameMs - spent));
            // A frame as long as the machine let it last, sleep included.
            if (!sentAt.empty())
                longestFrame = std::max(longestFrame, msSince(frameStart));
        }
        received += double(seen);
        sent += double(sentAt.size());
    }
    const double runs = double(state.iterations());
    state.counters["record_delay_ms_max"] = worst;
    std::sort(delays.begin(), delays.end());
    state.counters["record_delay_ms_median"] = delays.empty() ? 0 : delays[delays.size() / 2];
    state.counters["frame_period_ms"] = kFrameMs;
    state.counters["frame_ms_max"] = longestFrame;
    state.counters["records_sent"] = sent / runs;
    state.counters["records_applied"] = received / runs;
    state.counters["first_record_before_service_answer"] = pendingAtFirst;
}
BENCHMARK(BM_RecordDelayWhileServiceIsSlow)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The host's frame while one peer sends 10,000 player states a second (another thread paces them), with the
// per-sender budget (limit:1) and without it (limit:0). The host's receivers are the game's own.
void BM_HostFrameUnderFlood(benchmark::State& state)
{
    const bool limit = state.range(0) != 0;
    constexpr int kRate = 10000;
    constexpr double kSeconds = 2.0;
    double worstWall = 0, worstCpu = 0, frames = 0, dropped = 0, applied = 0;
    for (auto _ : state) {
        Node host("hote"), flooder("flot");
        host.e->realPlayers = flooder.e->realPlayers = true;
        host.e->gameEvents->limitFloods(limit);
        if (!enginetest::hostGame(host, "de_test", 8) || !enginetest::searchAndJoin(flooder, host) ||
            !enginetest::waitUntil([&] { return host.e->playerCount == 2 && flooder.e->playerCount == 2; })) {
            state.SkipWithError("join failed");
            return;
        }
        const uint32_t hostId = uint32_t(host.e->localPlayerId);
        netmsg::PlayerStateRecord rec;
        rec.bits = 1;
        std::atomic<bool> stop{false};
        std::thread flood([&] {
            const auto start = std::chrono::steady_clock::now();
            int n = 0;
            while (!stop) {
                for (; n < int(msSince(start) * kRate / 1000); ++n) {
                    rec.tick = uint32_t(n);
                    const auto bytes = netmsg::encode(rec);
                    flooder.peer->sendTo(hostId, bytes.data(), bytes.size(), netmsg::sendRule(netmsg::PlayerState).flags);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        const auto start = std::chrono::steady_clock::now();
        const size_t droppedBefore = host.e->gameEvents->dropped();
        while (msSince(start) < kSeconds * 1000) {
            const auto t0 = std::chrono::steady_clock::now();
            const double c0 = threadCpuMs();
            applied += double(host.e->gameEvents->pending());
            hostFrame(host);
            // Skip the first half second: the flood's first burst and the session's start.
            if (msSince(start) > 500) {
                worstCpu = std::max(worstCpu, threadCpuMs() - c0);
                worstWall = std::max(worstWall, msSince(t0));
            }
            ++frames;
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
        stop = true;
        flood.join();
        dropped += double(host.e->gameEvents->dropped() - droppedBefore);
    }
    const double runs = double(state.iterations());
    state.counters["host_frame_ms_max"] = worstWall;
    state.counters["host_frame_cpu_ms_max"] = worstCpu;
    state.counters["frames"] = frames / runs;
    state.counters["records_applied"] = applied / runs;
    state.counters["records_dropped"] = dropped / runs;
}
BENCHMARK(BM_HostFrameUnderFlood)->ArgName("limit")->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
