// Replays a fuzz target's committed corpus, its seeds and deterministic mutations of them, so every parser
// entry point runs in ordinary test passes (and under the sanitizers) without libFuzzer.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) std::vector<std::vector<uint8_t>> vtFuzzSeeds();

namespace {

std::vector<uint8_t> readAll(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void run(const std::vector<uint8_t>& in)
{
    // A copy sized exactly to the input lets ASan catch any read past its end.
    std::vector<uint8_t> exact(in);
    LLVMFuzzerTestOneInput(exact.empty() ? nullptr : exact.data(), exact.size());
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::vector<uint8_t>> seeds;
    if (vtFuzzSeeds)
        seeds = vtFuzzSeeds();
    seeds.push_back({});
    // Files named on the command line (a committed corpus: inputs a fuzz run already found) are replayed
    // as they are; the mutations below start from the generated seeds.
    size_t replayed = 0;
    for (int i = 1; i < argc; ++i) {
        std::filesystem::path p(argv[i]);
        std::vector<std::filesystem::path> files;
        if (std::filesystem::is_directory(p)) {
            for (auto& e : std::filesystem::recursive_directory_iterator(p))
                if (e.is_regular_file())
                    files.push_back(e.path());
        } else if (std::filesystem::is_regular_file(p)) {
            files.push_back(p);
        }
        for (const auto& f : files) {
            run(readAll(f));
            ++replayed;
        }
    }

    const char* env = std::getenv("VT_FUZZ_MUTATIONS");
    const int mutations = env ? std::atoi(env) : 300;
    std::mt19937 rng(12345);
    size_t runs = 0;
    for (const auto& seed : seeds) {
        run(seed);
        ++runs;
        for (int m = 0; m < mutations; ++m) {
            std::vector<uint8_t> v = seed;
            switch (rng() % 4) {
            case 0: // truncate
                if (!v.empty())
                    v.resize(rng() % v.size());
                break;
            case 1: // flip some bytes
                for (int k = 0, n = 1 + rng() % 8; k < n && !v.empty(); ++k)
                    v[rng() % v.size()] ^= uint8_t(1u << (rng() % 8));
                break;
            case 2: // write extreme values into a 4-byte field
                if (v.size() >= 4) {
                    static const uint32_t extremes[] = {0, 1, 0x7fffffffu, 0x80000000u, 0xffffffffu, 0xffffu, 0x10000u};
                    size_t at = (rng() % (v.size() - 3));
                    uint32_t x = extremes[rng() % 7];
                    for (int b = 0; b < 4; ++b)
                        v[at + b] = uint8_t(x >> (8 * b));
                }
                break;
            default: // random bytes appended
                for (int k = 0, n = 1 + rng() % 64; k < n; ++k)
                    v.push_back(uint8_t(rng()));
                break;
            }
            run(v);
            ++runs;
        }
    }
    std::printf("replayed %zu corpus files and %zu inputs from %zu seeds\n", replayed, runs, seeds.size());
    return 0;
}
