// Crafted maps of the kind an attacker sends, loaded headless: each case reports its load's CPU time as a ratio
// to a plain read of the same bytes into buffers read into before (alternated in the same run), the peak
// memory of one load of it in a fresh process (against that of a fresh process that loads nothing), and
// whether the map was refused (and by which kind of error). Real maps for comparison: the large block world
// and the two rooms.
#include "core/exceptions.h"
#include "support/crafted_maps.h"
#include "tools/mkdata/maps/map_fixtures.h"
#include "world/map_limits.h"
#include "world/world_map.h"

#include "bench/support/proc_status.h"
#include "bench/support/self_child.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>


namespace fs = std::filesystem;
using crafted::Bytes;
using crafted::MapBytes;

namespace {

fs::path benchDir()
{
    static const fs::path dir = [] {
        const fs::path d = fs::temp_directory_path() / ("vt_hostile_bench_" + std::to_string(::getpid())) / "data" / "map";
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

const mapgen::MapFixtureFacts& blockWorld()
{
    static const auto f = mapgen::writeBlockWorld(benchDir(), "blocs", 37000, 11);
    return f;
}
const mapgen::MapFixtureFacts& twoRooms()
{
    static const auto f = mapgen::writeTwoRooms(benchDir(), "deux");
    return f;
}

// This thread's CPU time: the machine may be shared, so wall time alone overstates a load.
double threadCpuS()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Peak resident set of this program started again to load the map (or, without paths, to load nothing):
// each case's figure is its own, not the highest of the cases run before it in this process.
double freshProcessPeakMB(const fs::path& bsp = {}, const fs::path& wad = {})
{
    // The child prints its own peak (the resident peak a spawn reports would include this process's, which
    // the child shares until it runs the program anew).
    const auto text = runSelfAgain({"--load-once", bsp.string(), wad.string()});
    if (!text)
        return 0;
    return std::atof(text->c_str()) / 1024.0;
}


int loadOnce(const char* bsp, const char* wad)
{
    int refused = 0;
    if (*bsp) {
        WorldMap world;
        try {
            world.addWad(wad);
            world.load(bsp);
        } catch (const basic_exception&) {
            refused = 1;
        }
    }
    std::printf("%ld\n", statusKb("VmHWM:"));
    return refused;
}

// Writes the crafted case once, then per iteration: a plain read of its bytes and its archive's, and a load.
void runCase(benchmark::State& state, const std::string& name, const std::function<Bytes()>& craft, const fs::path& wad)
{
    const fs::path path = benchDir() / (name + ".bsp");
    if (!fs::exists(path))
        crafted::writeBytes(path, craft());
    const double fileMB = static_cast<double>(fs::file_size(path)) / 1e6;
    const double wadMB = static_cast<double>(fs::file_size(wad)) / 1e6;
    double readS = 0, readCpuS = 0, loadS = 0, loadCpuS = 0;
    int refused = 0, kind = -1;
    WorldMap world;
    // The read's buffers are filled once before: the plain read then costs no first-touch page faults.
    Bytes buffers[2] = {Bytes(static_cast<std::size_t>(fs::file_size(path))), Bytes(static_cast<std::size_t>(fs::file_size(wad)))};
    auto readBoth = [&] {
        int i = 0;
        for (const fs::path& p : {path, wad}) {
            Bytes& bytes = buffers[i++];
            if (std::FILE* f = std::fopen(p.c_str(), "rb")) {
                benchmark::DoNotOptimize(std::fread(bytes.data(), 1, bytes.size(), f));
                std::fclose(f);
            }
            benchmark::DoNotOptimize(bytes.data());
        }
    };
    readBoth();
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        const double readCpu0 = threadCpuS();
        readBoth();
        readCpuS += threadCpuS() - readCpu0;
        auto t1 = std::chrono::steady_clock::now();
        const double cpu0 = threadCpuS();
        world.addWad(wad.string());
        try {
            world.load(path.string());
        } catch (const basic_exception& e) {
            refused = 1;
            kind = static_cast<int>(e.kind());
        }
        world.unload();
        auto t2 = std::chrono::steady_clock::now();
        loadCpuS += threadCpuS() - cpu0;
        readS += std::chrono::duration<double>(t1 - t0).count();
        loadS += std::chrono::duration<double>(t2 - t1).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["file_MB"] = fileMB;
    state.counters["wad_MB"] = wadMB;
    state.counters["load_ms"] = 1e3 * loadS / n;
    state.counters["load_cpu_ms"] = 1e3 * loadCpuS / n;
    state.counters["read_cpu_ms"] = 1e3 * readCpuS / n;
    state.counters["x_plain_read"] = readCpuS > 0 ? loadCpuS / readCpuS : 0; // CPU time over CPU time
    state.counters["x_plain_read_wall"] = readS > 0 ? loadS / readS : 0;
    static const double emptyPeak = freshProcessPeakMB();
    state.counters["peak_MB"] = freshProcessPeakMB(path, wad);
    state.counters["empty_process_peak_MB"] = emptyPeak;
    state.counters["refused"] = refused;
    state.counters["error_kind"] = kind; // ErrorKind: 1 format, 2 limit
}

Bytes withEntities(const mapgen::MapFixtureFacts& f, int count, const std::string& model, int chain)
{
    MapBytes m{mapgen::readFileBytes(f.bspPath)};
    if (chain > 0)
        m.chainInFrontOfRoot(chain);
    std::string t = m.entityText();
    for (int i = 0; i < count; ++i)
        t += "{ \"classname\" \"func_wall\" \"model\" \"" + model + "\" }\n";
    m.setEntityText(t);
    return m.b;
}

int longestChain(const mapgen::MapFixtureFacts& f) { return std::min(32700, 32766 - f.numNodes); }

void BM_RealBlockWorld(benchmark::State& s)
{
    runCase(s, "real_blocks", [] { return mapgen::readFileBytes(blockWorld().bspPath); }, blockWorld().wadPath);
}
void BM_RealTwoRooms(benchmark::State& s)
{
    runCase(s, "real_two_rooms", [] { return mapgen::readFileBytes(twoRooms().bspPath); }, twoRooms().wadPath);
}
// The 1,016 s case: a node chain in front of the root and 1,000 func_wall on model *0 of a large world.
void BM_LongChainAnd1000WallsOnTheWorld(benchmark::State& s)
{
    runCase(s, "chain_walls_world", [] { return withEntities(blockWorld(), 1000, "*0", longestChain(blockWorld())); },
            blockWorld().wadPath);
}
// The same with the deepest chain the reader accepts.
void BM_AllowedChainAnd1000WallsOnTheWorld(benchmark::State& s)
{
    runCase(s, "allowed_chain_walls_world",
            [] { return withEntities(blockWorld(), 1000, "*0", maplimits::kMaxTreeDepth - 40); }, blockWorld().wadPath);
}
// 1,000 func_wall on one brush model of the two rooms, behind the deepest allowed chain.
void BM_AllowedChainAnd1000WallsOnAModel(benchmark::State& s)
{
    runCase(s, "allowed_chain_walls_model", [] { return withEntities(twoRooms(), 1000, "*2", maplimits::kMaxTreeDepth - 40); },
            twoRooms().wadPath);
}
// Faces sharing 32 surfedges each: as many as the world vertex limit allows, and 1M of them (20 MB). Both
// are refused by the bound of face vertices on surfedges; the next case is the most a map may hold.
Bytes sharedSurfedges(std::size_t faces)
{
    MapBytes m{mapgen::readFileBytes(twoRooms().bspPath)};
    Bytes face = m.lump(mapgen::LumpFaces);
    face.resize(20);
    mapgen::setI32(face, 4, 0);
    mapgen::setI16(face, 8, 32);
    Bytes all;
    all.reserve(faces * 20);
    for (std::size_t i = 0; i < faces; ++i)
        all.insert(all.end(), face.begin(), face.end());
    m.replace(mapgen::LumpFaces, all);
    return m.b;
}
void BM_SharedSurfedgesAtTheVertexLimit(benchmark::State& s)
{
    runCase(s, "shared_surfedges_limit", [] { return sharedSurfedges(maplimits::kMaxWorldVertices / 32); }, twoRooms().wadPath);
}
// Faces with runs of their own, up to the world vertex limit (every surfedge walks one edge).
void BM_OwnSurfedgesAtTheVertexLimit(benchmark::State& s)
{
    runCase(s, "own_surfedges_limit", [] {
        MapBytes m{mapgen::readFileBytes(twoRooms().bspPath)};
        Bytes face = m.lump(mapgen::LumpFaces);
        face.resize(20);
        mapgen::setI16(face, 8, 32);
        const std::size_t count = maplimits::kMaxWorldVertices / 32;
        Bytes faces;
        for (std::size_t i = 0; i < count; ++i) {
            mapgen::setI32(face, 4, static_cast<int32_t>(32 * i));
            faces.insert(faces.end(), face.begin(), face.end());
        }
        m.replace(mapgen::LumpFaces, faces);
        m.replace(mapgen::LumpSurfedges, Bytes(4 * 32 * count, 0));
        return m.b;
    }, twoRooms().wadPath);
}
void BM_SharedSurfedges1MFaces(benchmark::State& s)
{
    runCase(s, "shared_surfedges_1m", [] { return sharedSurfedges(1u << 20); }, twoRooms().wadPath);
}
// Squares 120,000 units across added to the two rooms, 300 units apart so that no two share a collision
// cell: each spans about 1,200 x 1,200 x 3 cells of the face grid, from a few bytes of file.
void BM_HugeFacesInTheFaceGrid(benchmark::State& s)
{
    const int count = static_cast<int>(s.range(0));
    runCase(s, "huge_faces_" + std::to_string(count), [count] {
        MapBytes m{mapgen::readFileBytes(twoRooms().bspPath)};
        crafted::addLevelSquares(m, count, 60000, 300);
        return m.b;
    }, twoRooms().wadPath);
}
// 50 MB of entity text without a closing brace.
void BM_EntityLumpWithoutClosingBrace50MB(benchmark::State& s)
{
    runCase(s, "entity_no_brace", [] {
        MapBytes m{mapgen::readFileBytes(twoRooms().bspPath)};
        std::string t = "{\n";
        t.reserve(50u << 20);
        while (t.size() < (50u << 20))
            t += "\"key\" \"value\"\n";
        m.setEntityText(t);
        return m.b;
    }, twoRooms().wadPath);
}
// 200 names of a WAD pointing at one 4096 x 4096 lump, each used by faces of the map.
void BM_WadNamesAliasingOneLargeLump(benchmark::State& s)
{
    const fs::path wad = benchDir() / "alias.wad";
    if (!fs::exists(wad))
        crafted::writeBytes(wad, crafted::aliasWad(200, 4096));
    runCase(s, "wad_alias", [] {
        MapBytes m{mapgen::readFileBytes(twoRooms().bspPath)};
        crafted::useAliasTextures(m, 200);
        return m.b;
    }, wad);
}

} // namespace

BENCHMARK(BM_RealBlockWorld)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RealTwoRooms)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_LongChainAnd1000WallsOnTheWorld)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AllowedChainAnd1000WallsOnTheWorld)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AllowedChainAnd1000WallsOnAModel)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SharedSurfedgesAtTheVertexLimit)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OwnSurfedgesAtTheVertexLimit)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SharedSurfedges1MFaces)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_HugeFacesInTheFaceGrid)->Arg(1)->Arg(2)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_EntityLumpWithoutClosingBrace50MB)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WadNamesAliasingOneLargeLump)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    if (argc >= 4 && std::strcmp(argv[1], "--load-once") == 0)
        return loadOnce(argv[2], argv[3]);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(benchDir().parent_path().parent_path(), ec);
    return 0;
}
