// World drawing on Mesa llvmpipe at 800 x 600 (run under Xvfb): frames per second from five fixed views of
// each data-set map and of the large block world, each frame finished with glFinish, against a frame
// that only clears (the baseline of the same run); and the chain build alone, against one pass over
// the faces' planes.
#include "tests/support/world_viewer/world_viewer.h"
#include "tools/mkdata/maps/map_desc.h"
#include "tools/mkdata/maps/map_fixtures.h"

#include <benchmark/benchmark.h>
#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <map>

namespace fs = std::filesystem;

namespace {

constexpr int kW = 800, kH = 600;

struct View {
    Vec3f eye, target;
};

struct BenchMap {
    fs::path bsp, wad;
    std::vector<View> views;
};

fs::path benchDir()
{
    static const fs::path dir = [] {
        const fs::path d = fs::temp_directory_path() / "vt_world_render_bench";
        fs::create_directories(d / "data" / "map");
        fs::current_path(d); // skies are found under data/img/skies
        return d;
    }();
    return dir;
}

// Five views: from the spawn points toward the other team, then from the armouries.
std::vector<View> spawnViews(const WorldMap& w)
{
    std::vector<View> v;
    const Vec3f up{0, 0, 28};
    const Vec3f gign = w.spawnsGign.front().plus(up), terro = w.spawnsTerro.front().plus(up);
    for (const Vec3f& s : w.spawnsGign)
        v.push_back({s.plus(up), terro});
    for (const Vec3f& s : w.spawnsTerro)
        v.push_back({s.plus(up), gign});
    for (const Vec3f& a : w.armouries)
        v.push_back({a.plus({0, 0, 48}), gign});
    if (v.size() > 5)
        v.resize(5);
    return v;
}

const std::map<std::string, BenchMap>& maps()
{
    static const std::map<std::string, BenchMap> m = [] {
        std::map<std::string, BenchMap> out;
        const fs::path dir = benchDir();
        for (const std::string& name : mapgen::writeDataMaps(dir / "data"))
            out[name] = {dir / "data" / "map" / (name + ".bsp"), dir / "data" / "map" / (name + ".wad"), {}};
        const auto blocks = mapgen::writeBlockWorld(dir / "data" / "map", "blocs", 40000, 11);
        const float side = blocks.probes.front().point[0] * 2, top = 8 * 64 - 8;
        out["blocs"] = {blocks.bspPath, blocks.wadPath,
                        {{{32, 32, top}, {side, side, 0}},
                         {{side - 32, side - 32, top}, {0, 0, 0}},
                         {{side / 2, side / 2, top}, {side / 2 + 1, side / 2 + 1, 0}},
                         {{32, side / 2, 100}, {side, side / 2, 60}},
                         {{side / 2, 32, top}, {side / 2, side, 200}}}};
        return out;
    }();
    return m;
}

viewer::GlWindow& window()
{
    static viewer::GlWindow w(kW, kH);
    return w;
}

double secondsOf(int frames, const std::function<void()>& frame)
{
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i)
        frame();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / frames;
}

double cpuSeconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Frames of the five views: the slowest view's rate, and the most CPU a frame of one view took on the game
// thread and in the whole process (the rasterizer's threads included), which the machine's load skews less.
struct ViewRun {
    double fpsMin = 1e9, worstFrame = 0, threadMs = 0, processMs = 0;
    int drawn = 0, leftOut = 0, steps = 0;
    int slowestView = 0, busiestView = 0; // of fpsMin, of threadMs
};

ViewRun runViews(WorldMap& world, const std::vector<View>& views)
{
    constexpr int kFrames = 20;
    ViewRun r;
    for (std::size_t i = 0; i < views.size(); ++i) {
        const View& v = views[i];
        const Camera cam = viewer::lookAt(v.eye, v.target);
        viewer::drawFrame(world, cam, kW, kH); // warm-up
        glFinish();
        const double t0 = cpuSeconds(CLOCK_THREAD_CPUTIME_ID), p0 = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        const double s = secondsOf(kFrames, [&] {
            viewer::drawFrame(world, cam, kW, kH, {true, true, true, 0.016f});
            glFinish();
        });
        const double threadMs = (cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - t0) * 1e3 / kFrames;
        if (threadMs > r.threadMs)
            r.threadMs = threadMs, r.busiestView = static_cast<int>(i);
        if (1.0 / s < r.fpsMin)
            r.slowestView = static_cast<int>(i);
        r.processMs = std::max(r.processMs, (cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - p0) * 1e3 / kFrames);
        r.fpsMin = std::min(r.fpsMin, 1.0 / s);
        r.worstFrame = std::max(r.worstFrame, s);
        r.drawn = std::max(r.drawn, world.drawnSurfaces);
        r.leftOut = std::max(r.leftOut, world.occludedCount);
        r.steps = std::max(r.steps, world.drawSteps);
    }
    return r;
}

void BM_DrawFrames(benchmark::State& state, const std::string& name)
{
    window();
    const BenchMap& bm = maps().at(name);
    WorldMap world;
    viewer::loadMap(world, bm.bsp.string(), bm.wad.string());
    const std::vector<View> views = bm.views.empty() ? spawnViews(world) : bm.views;
    double clear = 0;
    ViewRun all, culled;
    for (auto _ : state) {
        clear = secondsOf(20, [] {
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            glFinish();
        });
        // Every linked face drawn (the baseline), then with the faces that nearer ones hide left out.
        world.occlusionCulling = false;
        all = runViews(world, views);
        world.occlusionCulling = true;
        culled = runViews(world, views);
    }
    state.counters["fps_min"] = culled.fpsMin;
    state.counters["fps_min_every_face"] = all.fpsMin;
    state.counters["views"] = static_cast<double>(views.size());
    state.counters["worst_frame_to_clear"] = culled.worstFrame / clear;
    state.counters["game_thread_ms_max"] = culled.threadMs;
    state.counters["slowest_view"] = culled.slowestView;
    state.counters["busiest_game_thread_view"] = culled.busiestView;
    state.counters["game_thread_ms_max_every_face"] = all.threadMs;
    state.counters["process_cpu_ms_max"] = culled.processMs;
    state.counters["process_cpu_ms_max_every_face"] = all.processMs;
    state.counters["faces_drawn_max"] = culled.drawn;
    state.counters["faces_left_out_max"] = culled.leftOut;
    state.counters["draw_steps_max"] = culled.steps;
    state.counters["faces"] = static_cast<double>(world.surfaces.size());
    world.releaseGpu();
}

// The chain build of the block world from the five views, headless, against a baseline pass that reads
// every face's plane once (the least a per-face visibility pass costs).
void BM_BuildVisibleChains(benchmark::State& state)
{
    const BenchMap& bm = maps().at("blocs");
    WorldMap world;
    world.addWad(bm.wad.string());
    world.load(bm.bsp.string());
    world.computeProjection(kW, kH);
    std::vector<Camera> cams;
    for (const View& v : bm.views)
        cams.push_back(viewer::lookAt(v.eye, v.target));
    double worst = 0;
    for (auto _ : state)
        for (const Camera& c : cams) {
            const double s = secondsOf(50, [&] { world.buildVisibleChains(c); });
            worst = std::max(worst, s);
            benchmark::DoNotOptimize(world.drawnSurfaces);
        }
    const double base = secondsOf(50, [&] {
        float sum = 0;
        for (const auto& s : world.surfaces)
            sum += s->plane.dist;
        benchmark::DoNotOptimize(sum);
    });
    state.counters["chain_ms_max"] = worst * 1e3;
    state.counters["chain_to_plane_pass"] = worst / base;
    state.counters["faces"] = static_cast<double>(world.surfaces.size());
}

} // namespace

BENCHMARK_CAPTURE(BM_DrawFrames, entrepot, std::string("entrepot"))->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_DrawFrames, citadelle, std::string("citadelle"))->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_DrawFrames, blocs, std::string("blocs"))->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BuildVisibleChains)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
