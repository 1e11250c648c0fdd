// Fuzz target: a WAD3 archive from bytes, every texture of its directory looked up and decoded.
#include "core/exceptions.h"
#include "fuzz/world/fuzz_seeds.h"
#include "world/wad_file.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

extern "C" std::vector<std::vector<uint8_t>> vtFuzzSeeds()
{
    std::vector<std::vector<uint8_t>> seeds;
    for (const auto& f : worldFuzzFixtures())
        seeds.push_back(mapgen::readFileBytes(f.wadPath));
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        wad_file_t wad(data, size);
        // Each directory name is a fixed-size field that may have no terminator, so strnlen bounds
        // it; the inner try lets later textures still decode after one fails.
        for (const wad_entry_t& e : wad.directory()) {
            WadTexture t;
            try {
                wad.findTexture(std::string(e.name, strnlen(e.name, sizeof e.name)), t);
            } catch (const basic_exception&) {
            }
        }
        WadTexture t;
        // A last lookup by a fixed name runs the search even when the directory is empty.
        wad.findTexture("{absent", t);
    } catch (const basic_exception&) {
    }
    return 0;
}
