// The menus of the game itself at 800 x 600: a walk through every screen (no network wait inside it), each
// screen's frame timed; and the login against an account service that never answers, the frames going on
// until the screen ends on its error.
#include "core/engine.h"
#include "core/menu_widgets.h"
#include "online/player_profile.h"
#include "online/web_client.h"
#include "support/account_service/account_service_double.h"
#include "tests/support/ui/menu_walk.h"

#include <SFML/OpenGL.hpp>
#include <benchmark/benchmark.h>

#include "bench/support/gl_frame_timer.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int W = 800, H = 600;
constexpr uint32_t kKey = 0x1234abcdu;

// The game's Engine on a window of its own, run from the build's data folder as the game runs.
struct Game {
    fs::path previous = fs::current_path();
    std::string ini = (fs::temp_directory_path() / ("vt_menu_bench_" + std::to_string(::getpid()) + ".ini")).string();
    std::unique_ptr<Engine> engine;

    Game()
    {
        fs::current_path(fs::path(VT_BENCH_DATA_DIR).parent_path());
        engine = std::make_unique<Engine>();
        g_engine = engine.get();
        engine->create(W, H, 32, 0, false);
        menuwalk::prepareEngine(*engine, ini);
    }
    ~Game()
    {
        engine->web->shutdown();
        engine->release();
        engine.reset();
        g_engine = nullptr;
        fs::remove(ini);
        fs::current_path(previous);
    }
    // The menu's share of a frame, finished on the GPU.
    void menuFrame()
    {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        engine->updateMenu(0.016f);
        engine->overlayPass(0.016f);
        glFinish();
    }
};

// Every thread of the process, the GL's rasterising threads included.
double processCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// Each iteration walks every screen once: a screen that stays is entered and drawn twice (its buttons show
// from its second frame) before its timed frame; a one-frame screen is timed in the frame it runs. Each
// screen's figure is the median over the iterations; the counters are the worst screen's.
void BM_MenuFrameWalk(benchmark::State& state)
{
    Game game;
    Engine& e = *game.engine;
    const std::vector<menuwalk::Step> steps = menuwalk::steps();
    std::map<std::string, std::vector<double>> wall, cpu, process;
    using clock = std::chrono::steady_clock;
    for (auto _ : state) {
        for (const menuwalk::Step& step : steps) {
            if (step.prepare)
                step.prepare(e);
            e.setState(step.state);
            if (step.after == step.state) {
                game.menuFrame();
                game.menuFrame();
            }
            const double c0 = threadCpuMs(), p0 = processCpuMs();
            const auto t0 = clock::now();
            game.menuFrame();
            wall[step.name].push_back(std::chrono::duration<double, std::milli>(clock::now() - t0).count());
            cpu[step.name].push_back(threadCpuMs() - c0);
            process[step.name].push_back(processCpuMs() - p0);
        }
        e.downloadState = DownloadState::Idle;
        e.lanMode = false;
    }
    double wallMax = 0, cpuMax = 0, processMax = 0;
    std::string worst;
    for (const auto& [name, samples] : cpu) {
        const double c = median(samples), w = median(wall[name]);
        if (c > cpuMax) {
            cpuMax = c;
            worst = name;
        }
        wallMax = std::max(wallMax, w);
        processMax = std::max(processMax, median(process[name]));
    }
    state.counters["menu_frame_cpu_ms_max"] = cpuMax;
    state.counters["menu_frame_ms_max"] = wallMax;
    state.counters["menu_frame_process_cpu_ms_max"] = processMax;
    state.counters["screens"] = double(steps.size());
    state.SetLabel("worst " + worst);
}
BENCHMARK(BM_MenuFrameWalk)->Iterations(20)->Unit(benchmark::kMillisecond);

// The login with the stored account against a service that takes the request and never answers, with the
// default time-outs: from the frame that enters the login screen to the frame that shows the start screen
// with the error. The frames go on meanwhile (each is counted, the longest is timed).
void BM_DeadServiceStall(benchmark::State& state)
{
    Game game;
    Engine& e = *game.engine;
    test::AccountServiceDouble service{kKey};
    service.answer("info_joueur", test::AccountServiceDouble::Answer{200, "<r/>", "text/xml", 60000});
    using clock = std::chrono::steady_clock;
    double stall = 0, frameMax = 0, frameCpuMax = 0, frames = 0, mainCpu = 0;
    bool endedOnError = true;
    // The first frames of a window pay for its GL set-up: they are drawn before the clock starts.
    e.setState(MenuState::Start);
    for (int i = 0; i < 5; ++i)
        game.menuFrame();
    for (auto _ : state) {
        e.web->shutdown();
        e.web = std::make_shared<WebClient>(kKey); // the login request runs once per client
        e.web->setAccountHost(service.host());
        e.setState(MenuState::Login);
        const double c0 = threadCpuMs();
        const auto t0 = clock::now();
        int n = 0;
        while (e.state == MenuState::Login && clock::now() - t0 < std::chrono::seconds(30)) {
            const double fc = threadCpuMs();
            const auto ft = clock::now();
            game.menuFrame();
            frameMax = std::max(frameMax, std::chrono::duration<double, std::milli>(clock::now() - ft).count());
            frameCpuMax = std::max(frameCpuMax, threadCpuMs() - fc);
            ++n;
            ::usleep(16000);
        }
        stall = std::chrono::duration<double, std::milli>(clock::now() - t0).count();
        mainCpu = threadCpuMs() - c0;
        frames = n;
        endedOnError = endedOnError && e.state == MenuState::Start;
    }
    state.counters["dead_service_stall_ms"] = stall;
    state.counters["stall_frames"] = frames;
    state.counters["stall_main_cpu_ms"] = mainCpu;
    state.counters["stall_frame_ms_max"] = frameMax;
    state.counters["stall_frame_cpu_ms_max"] = frameCpuMax;
    state.SetLabel(endedOnError ? "ended on the start screen" : "DID NOT END ON THE START SCREEN");
}
BENCHMARK(BM_DeadServiceStall)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
