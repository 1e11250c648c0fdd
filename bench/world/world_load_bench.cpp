// Map load of the large block world against a plain read of the same files: without GL (parse, surfaces,
// lightmap atlas layout, visibility, entities) and with the GL upload (textures and atlas pages; needs a
// display, run under xvfb-run). The targets are warm: loads repeated in a process that has loaded before,
// against reads into buffers already touched, alternated, in the loading thread's CPU time. The first load of a
// fresh process is printed beside them (fresh_*), with the peak memory of that load against the files plus
// the texel bytes uploaded. Medians of seven processes.
#include "core/gl_texture.h"
#include "tests/support/world_viewer/world_viewer.h"
#include "tools/mkdata/maps/map_fixtures.h"
#include "world/world_arrays.h"
#include "world/world_map.h"

#include "bench/support/proc_status.h"
#include "bench/support/self_child.h"
#include "platform/core/prefault.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>


namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const mapgen::MapFixtureFacts& blockWorld()
{
    static const mapgen::MapFixtureFacts facts = [] {
        const auto dir = fs::temp_directory_path() / "vt_world_bench" / "data" / "map";
        fs::create_directories(dir);
        return mapgen::writeBlockWorld(dir, "blocs", 40000, 11);
    }();
    return facts;
}

double filesBytes(const mapgen::MapFixtureFacts& f)
{
    return static_cast<double>(fs::file_size(f.bspPath) + fs::file_size(f.wadPath));
}

// The whole file in one read: the floor any loader of it sits on.
std::vector<uint8_t> readWhole(const fs::path& p)
{
    std::vector<uint8_t> bytes(fs::file_size(p));
    if (std::FILE* f = std::fopen(p.c_str(), "rb")) {
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
        std::fclose(f);
    }
    return bytes;
}

double secondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Bytes of texels a load hands to the GL: textures and atlas pages with their mipmap levels, and the sky.
double texelBytes(const WorldMap& w)
{
    double b = 0;
    for (const auto& t : w.textures)
        b += t->width * t->height * (t->name.size() && t->name[0] == '{' ? 4.0 : 3.0) * 4 / 3;
    for (int rows : w.lightmapPageHeights)
        b += static_cast<double>(w.lightmapPageSize) * rows * 4 * (1 + 1 / 4.0 + 1 / 16.0);
    for (const auto& s : w.skyTextures)
        if (s)
            b += s->width * s->height * 3.0;
    return b;
}


struct ChildReport {
    double readS = 0, loadS = 0, peakKb = 0, texels = 0;
    double warmReadCpuS = 0, warmLoadCpuS = 0, warmReadS = 0, warmLoadS = 0;
};

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Reads the whole file into `bytes`, sized once: a buffer read into before costs no page faults.
void readInto(const char* path, std::vector<uint8_t>& bytes)
{
    if (bytes.empty())
        bytes.resize(fs::file_size(path));
    if (std::FILE* f = std::fopen(path, "rb")) {
        benchmark::DoNotOptimize(std::fread(bytes.data(), 1, bytes.size(), f));
        std::fclose(f);
    }
}

// One load in a fresh process (this program started again with --load-child), as the game's first map
// load: the read of the files and the load are timed there, and the peak of its resident set kept.
bool runChild(bool gl, ChildReport& r)
{
    const auto& f = blockWorld();
    const std::string out = (fs::temp_directory_path() / "vt_world_bench" / "child.txt").string();
    fs::remove(out);
    if (!runSelfAgain({"--load-child", gl ? "gl" : "cpu", f.bspPath.string(), f.wadPath.string(), out}))
        return false;
    std::ifstream in(out);
    return static_cast<bool>(in >> r.readS >> r.loadS >> r.peakKb >> r.texels >> r.warmReadCpuS >> r.warmLoadCpuS >>
                             r.warmReadS >> r.warmLoadS);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void BM_LoadBlockWorld(benchmark::State& state, bool gl)
{
    if (gl && !std::getenv("DISPLAY")) {
        state.SkipWithError("no display: run under xvfb-run");
        return;
    }
    std::vector<double> ratios, loads, reads, peaks, warmRatios, warmLoadCpu, warmReadCpu, warmLoads, warmReads;
    ChildReport r;
    for (auto _ : state) {
        if (!runChild(gl, r)) {
            state.SkipWithError("the load child reported nothing");
            return;
        }
        ratios.push_back(r.loadS / r.readS);
        loads.push_back(r.loadS);
        reads.push_back(r.readS);
        peaks.push_back(r.peakKb * 1024);
        warmRatios.push_back(r.warmLoadCpuS / r.warmReadCpuS);
        warmLoadCpu.push_back(r.warmLoadCpuS);
        warmReadCpu.push_back(r.warmReadCpuS);
        warmLoads.push_back(r.warmLoadS);
        warmReads.push_back(r.warmReadS);
    }
    const double files = filesBytes(blockWorld());
    const double texels = gl ? r.texels : 0;
    state.counters[gl ? "gl_load_to_read" : "load_to_read"] = median(warmRatios);
    state.counters["load_cpu_ms"] = median(warmLoadCpu) * 1e3;
    state.counters["read_cpu_ms"] = median(warmReadCpu) * 1e3;
    state.counters["load_ms"] = median(warmLoads) * 1e3;
    state.counters["read_ms"] = median(warmReads) * 1e3;
    state.counters["fresh_load_to_read"] = median(ratios);
    state.counters["fresh_load_ms"] = median(loads) * 1e3;
    state.counters["fresh_read_ms"] = median(reads) * 1e3;
    state.counters["files_MB"] = files / 1e6;
    state.counters["texel_MB"] = texels / 1e6;
    state.counters["peak_MB"] = median(peaks) / 1e6;
    state.counters["peak_to_files_plus_texels"] = median(peaks) / (files + texels);
    state.counters["faces"] = static_cast<double>(blockWorld().numFaces);
}

// The child: a plain read of the files, then the load, each timed; the resident set's growth from just
// before the load to its peak.
int loadChild(int argc, char** argv)
{
    if (argc < 6)
        return 2;
    const bool gl = std::strcmp(argv[2], "gl") == 0;
    keepFreedMemoryMapped(); // as the game's process does from its start
    std::unique_ptr<viewer::GlWindow> window;
    WorldMap world;
    if (gl) {
        window = std::make_unique<viewer::GlWindow>(64, 64);
        world.uploadTexture = [](const void* p, int w, int h, GLenum format, int mode) {
            return std::make_unique<GLTexture>(p, w, h, format, mode);
        };
        // The game has made mipmapped textures (menus, HUD) before its first map: the GL's one-time set-up
        // of mipmap making is not part of a map load.
        const std::vector<uint8_t> warm(16 * 16 * 4, 128);
        GLTexture rgb(warm.data(), 16, 16, GL_RGB, 6), rgba(warm.data(), 16, 16, GL_RGBA, 6);
        glFinish();
    }
    (void)readWhole(argv[3]); // both runs find the files in the page cache
    (void)readWhole(argv[4]);
    auto t0 = Clock::now();
    {
        auto bsp = readWhole(argv[3]);
        auto wad = readWhole(argv[4]);
        benchmark::DoNotOptimize(bsp.data());
        benchmark::DoNotOptimize(wad.data());
    }
    const double read = secondsSince(t0);
    std::ofstream("/proc/self/clear_refs") << "5"; // the peak restarts from the present resident set
    const long before = statusKb("VmRSS:");
    t0 = Clock::now();
    world.addWad(argv[4]);
    world.load(argv[3]);
    if (gl)
        glFinish();
    const double load = secondsSince(t0);
    const long peak = statusKb("VmHWM:");
    const double texels = texelBytes(world);
    if (gl)
        world.releaseGpu();
    // Warm: loads again in this process, each against a read of the files into buffers read into before,
    // alternated so that both see the same machine; medians of the loading thread's CPU time and wall time.
    std::vector<uint8_t> bspBytes, wadBytes;
    readInto(argv[3], bspBytes);
    readInto(argv[4], wadBytes);
    std::vector<double> readCpu, loadCpu, readWall, loadWall;
    for (int i = 0; i < 5; ++i) {
        double c0 = threadCpuSeconds();
        t0 = Clock::now();
        readInto(argv[3], bspBytes);
        readInto(argv[4], wadBytes);
        readWall.push_back(secondsSince(t0));
        readCpu.push_back(threadCpuSeconds() - c0);
        WorldMap again;
        if (gl)
            again.uploadTexture = world.uploadTexture;
        c0 = threadCpuSeconds();
        t0 = Clock::now();
        again.addWad(argv[4]);
        again.load(argv[3]);
        if (gl)
            glFinish();
        loadWall.push_back(secondsSince(t0));
        loadCpu.push_back(threadCpuSeconds() - c0);
        if (gl)
            again.releaseGpu();
    }
    std::ofstream(argv[5]) << read << " " << load << " " << (peak - before) << " " << texels << " " << median(readCpu)
                           << " " << median(loadCpu) << " " << median(readWall) << " " << median(loadWall) << "\n";
    return 0;
}

} // namespace

BENCHMARK_CAPTURE(BM_LoadBlockWorld, cpu, false)->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK_CAPTURE(BM_LoadBlockWorld, gl, true)->Unit(benchmark::kMillisecond)->Iterations(7);

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--load-child") == 0)
        return loadChild(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
