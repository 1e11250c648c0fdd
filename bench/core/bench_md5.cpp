// MD5 throughput over memory and over a file of a map's size (the menu hashes map files on demand).
#include "core/md5.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Fills n bytes from a 32-bit xorshift generator (shifts 13, 17, 5) with a fixed seed, so every
// run hashes the same data; each byte takes the state's low 8 bits.
std::vector<uint8_t> pseudoRandom(std::size_t n)
{
    std::vector<uint8_t> v(n);
    uint32_t x = 2463534242u;
    for (auto& b : v) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = uint8_t(x);
    }
    return v;
}

void BM_Md5Memory(benchmark::State& state)
{
    const auto data = pseudoRandom(std::size_t(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(MD5Hasher::hexDigest(data.data(), data.size()));
    // Bytes per iteration is the range argument, so the 64 KiB and 4 MiB rows report comparable
    // throughput.
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Md5Memory)->Arg(64 << 10)->Arg(4 << 20);

void BM_Md5File(benchmark::State& state)
{
    const auto data = pseudoRandom(std::size_t(state.range(0)));
    char path[] = "/tmp/vt_bench_md5_XXXXXX";
    // mkstemp fills in the six X's and creates the file; its descriptor is closed at once and the
    // file is reopened by path to write the data.
    const int fd = ::mkstemp(path);
    ::close(fd);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    // Room for the 32 hex digits of the digest plus the terminating null.
    char out[33];
    for (auto _ : state)
        benchmark::DoNotOptimize(MD5Hasher::fileDigest(path, out));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
    // The temporary file is removed only after timing, so every iteration reads the same file.
    std::remove(path);
}
BENCHMARK(BM_Md5File)->Arg(4 << 20);

} // namespace

BENCHMARK_MAIN();
