// Studio model costs, each against a baseline measured in the same run: loading all 80 models of the
// data set with their GL texture uploads (against reading their bytes into buffers read into before), posing 16 players on two layers (against the bare chain of
// bone matrix products), and drawing them at 800x600 (against an empty frame).
#include "combat/model_mdl.h"
#include "core/outfit_list.h"
#include "tools/mkdata/models/model_shapes.h"

#include <SFML/Graphics/RenderWindow.hpp>
#include <GL/gl.h>
#include <GL/glu.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// Only the calling thread's CPU time, in ms, so time spent waiting on other processes or on the
// GL's own threads is not counted.
double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The models are written on the first call only and reused after. The outfits come first, so index
// i below kOutfitCount is outfit i, which sixteenPlayers and BM_Draw16Players rely on. Then come
// the flag and the base, and for each weapon name its external and view models: kOutfitCount + 2 +
// 2 × names.size() paths.
const std::vector<std::string>& modelPaths()
{
    static const std::vector<std::string> paths = [] {
        const fs::path dir = fs::temp_directory_path() / "vt_model_bench";
        std::vector<std::string> out;
        for (int i = 0; i < kOutfitCount; ++i) {
            out.push_back((dir / kOutfits[i].path).string());
            studio::write(studio::outfitModel(i), out.back());
        }
        out.push_back((dir / "model/flag.mdl").string());
        studio::write(studio::flagModel(), out.back());
        out.push_back((dir / "model/base.mdl").string());
        studio::write(studio::baseModel(), out.back());
        const auto& names = studio::weaponNames();
        for (size_t i = 0; i < names.size(); ++i) {
            out.push_back((dir / ("weapons/ext/p_" + names[i] + ".mdl")).string());
            studio::write(studio::weaponExtModel(int(i), names[i]), out.back());
            out.push_back((dir / ("weapons/int/v_" + names[i] + ".mdl")).string());
            studio::write(studio::weaponViewModel(int(i), names[i]), out.back());
        }
        return out;
    }();
    return paths;
}

std::vector<uint8_t> readWhole(const std::string& p)
{
    std::vector<uint8_t> bytes(fs::file_size(p));
    if (std::FILE* f = std::fopen(p.c_str(), "rb")) {
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
        std::fclose(f);
    }
    return bytes;
}

// Reads the file into `bytes`, sized once: a buffer read into before costs no page faults.
size_t readInto(const std::string& p, std::vector<uint8_t>& bytes)
{
    // Only an empty buffer is sized, from the file's size at that moment. Later calls read at most
    // that many bytes into it and return the count read, 0 when the file cannot be opened.
    if (bytes.empty())
        bytes.resize(fs::file_size(p));
    size_t n = 0;
    if (std::FILE* f = std::fopen(p.c_str(), "rb")) {
        n = std::fread(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return n;
}

// The load as the game does it, textures uploaded to the GL (run under xvfb-run), against the read of the same
// bytes; the two alternate. load_all_cpu_ms is this thread's CPU time, which load hardly moves.
void BM_LoadAllModels(benchmark::State& state)
{
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no display: run under xvfb-run");
        return;
    }
    sf::RenderWindow window(sf::VideoMode(64, 64), "model bench", sf::Style::None);
    window.setActive(true);
    setTextureUploader(nullptr); // real GL textures
    const auto& paths = modelPaths();
    // Each buffer is filled once before timing, so every timed read writes into pages already
    // touched.
    std::vector<std::vector<uint8_t>> buffers(paths.size());
    for (size_t i = 0; i < paths.size(); ++i)
        readInto(paths[i], buffers[i]);
    double load = 0, read = 0, loadCpu = 0, readCpu = 0;
    int runs = 0;
    for (auto _ : state) {
        double c = threadCpuMs();
        auto t = Clock::now();
        {
            std::vector<Model_MDL> models(paths.size());
            for (size_t i = 0; i < paths.size(); ++i)
                models[i].load(paths[i], false);
            // glFinish makes the queued texture uploads count in the wall time and not spill into
            // the read that follows.
            glFinish();
            load += msSince(t);
            loadCpu += threadCpuMs() - c;
        }
        c = threadCpuMs();
        t = Clock::now();
        size_t bytes = 0;
        for (size_t i = 0; i < paths.size(); ++i)
            bytes += readInto(paths[i], buffers[i]);
        read += msSince(t);
        readCpu += threadCpuMs() - c;
        benchmark::DoNotOptimize(bytes);
        ++runs;
    }
    // This puts back an uploader that gives every image the name 1 with no GL call, so loads after
    // this benchmark need no context.
    setTextureUploader([](const RgbaImage&) { return 1u; });
    state.counters["models"] = double(paths.size());
    state.counters["load_all_cpu_ms"] = loadCpu / runs;
    state.counters["load_all_ms"] = load / runs;
    state.counters["read_all_cpu_ms"] = readCpu / runs;
    state.counters["read_all_ms"] = read / runs;
    // For example, 300 ms of load CPU against 20 ms of read CPU gives 15; it is 0 when the read
    // CPU sum is zero.
    state.counters["load_vs_read"] = readCpu > 0 ? loadCpu / readCpu : 0;
}

// The outfits are loaded with the stub uploader, so no GL context is needed. Player p takes outfit
// p % kOutfitCount, layer 0 cycles through the four lower sequences, and layer 1 alternates the
// two upper ones. Yaw is p × 20 degrees. For example, p = 5 gets "idle1", "ref_shoot_rifle" and
// 100 degrees.
std::vector<Model_MDL> sixteenPlayers()
{
    setTextureUploader([](const RgbaImage&) { return 1u; });
    std::vector<Model_MDL> outfits(kOutfitCount);
    for (int i = 0; i < kOutfitCount; ++i)
        outfits[size_t(i)].load(modelPaths()[size_t(i)], kOutfits[i].poseCorrection);
    std::vector<Model_MDL> players;
    const char* lower[] = {"run", "idle1", "crouchrun", "jump"};
    for (int p = 0; p < 16; ++p) {
        players.push_back(outfits[size_t(p % kOutfitCount)]);
        Model_MDL& m = players.back();
        m.setSequenceByName(lower[p % 4], 0);
        m.setSequenceByName(p % 2 ? "ref_shoot_rifle" : "ref_aim_carbine", 1);
        m.angles = {0, float(p * 20), 0};
    }
    return players;
}

void BM_Pose16Players(benchmark::State& state)
{
    std::vector<Model_MDL> players = sixteenPlayers();
    double pose = 0, chain = 0;
    int frames = 0;
    // This is one buffer for every model, so no model may have more than kMaxBones bones.
    Mat34 bones[kMaxBones];
    for (auto _ : state) {
        auto t = Clock::now();
        for (Model_MDL& m : players) {
            m.advanceFrame(0.016f, 0);
            m.advanceFrame(0.016f, 1);
            m.drawPlayer(0);
        }
        pose += msSince(t);
        // Baseline: the parent x local products alone, for the same bones, with no sampling.
        t = Clock::now();
        for (Model_MDL& m : players) {
            const auto& b = m.data()->bones;
            for (size_t i = 0; i < b.size(); ++i)
                bones[i] = b[i].parent < 0 ? m.boneTransforms[i]
                                           : multiplyTransforms(bones[b[i].parent], m.boneTransforms[i]);
        }
        benchmark::DoNotOptimize(bones);
        chain += msSince(t);
        ++frames;
    }
    // The figures are averages per frame. For example, 2.0 ms of posing against 0.1 ms of chain
    // gives pose_vs_chain 20.
    state.counters["pose16_ms"] = pose / frames;
    state.counters["chain16_ms"] = chain / frames;
    state.counters["pose_vs_chain"] = pose / chain;
}

void BM_Draw16Players(benchmark::State& state)
{
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("needs a display (run under xvfb-run)");
        return;
    }
    sf::RenderWindow window(sf::VideoMode(800, 600), "model bench", sf::Style::None);
    window.setActive(true);
    setTextureUploader(nullptr);
    std::vector<Model_MDL> players = sixteenPlayers();
    for (size_t i = 0; i < players.size(); ++i) {
        // The sixteenPlayers copies hold stub texture names, so each player is reloaded now that
        // real GL textures are on, keeping its sequences and angles. Origins make a 4 × 4 grid: i
        // % 4 gives x of −75, −25, 25 or 75, and i / 4 gives y of 0, 60, 120 or 180. For example,
        // i = 6 stands at (25, 60).
        Model_MDL fresh; // real textures for this context
        fresh.load(modelPaths()[i % kOutfitCount], kOutfits[i % kOutfitCount].poseCorrection);
        fresh.layerSequence[0] = players[i].layerSequence[0];
        fresh.layerSequence[1] = players[i].layerSequence[1];
        fresh.origin = {float(int(i % 4) * 50 - 75), float(int(i / 4) * 60), 0};
        fresh.angles = players[i].angles;
        players[i] = fresh;
    }
    auto setup = [] {
        glViewport(0, 0, 800, 600);
        glClearColor(0.3f, 0.4f, 0.5f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(60, 800.0 / 600.0, 4, 4000);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        gluLookAt(0, -200, 90, 0, 80, 30, 0, 0, 1);
        glEnable(GL_DEPTH_TEST);
        glCullFace(GL_FRONT);
        glEnable(GL_CULL_FACE);
    };
    double draw = 0, empty = 0;
    int frames = 0;
    // Each iteration times setup plus drawing, then setup alone as the empty frame, both ended by
    // glFinish, so the two share the same window and machine state.
    for (auto _ : state) {
        auto t = Clock::now();
        setup();
        for (Model_MDL& m : players) {
            m.advanceFrame(0.016f, 0);
            m.advanceFrame(0.016f, 1);
            m.drawPlayer(2);
        }
        glFinish();
        draw += msSince(t);
        t = Clock::now();
        setup();
        glFinish();
        empty += msSince(t);
        ++frames;
    }
    state.counters["draw16_ms"] = draw / frames;
    state.counters["empty_frame_ms"] = empty / frames;
    // A value of 3 means drawing the 16 players and clearing took three times as long as clearing
    // alone.
    state.counters["draw_vs_empty"] = draw / empty;
}

} // namespace

BENCHMARK(BM_LoadAllModels)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Pose16Players)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Draw16Players)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_MAIN();
