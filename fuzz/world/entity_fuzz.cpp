// Fuzz target: a map's entity text from bytes.
#include "core/exceptions.h"
#include "world/entity_script.h"

#include <cstdint>
#include <string>
#include <vector>

extern "C" std::vector<std::vector<uint8_t>> vtFuzzSeeds()
{
    // The seeds cover a well-formed three-entity lump, comments with unquoted keys, a semicolon
    // and a non-ASCII byte, an unterminated quoted value, and an $include line.
    const char* texts[] = {
        "{\n\"classname\" \"worldspawn\"\n\"skyname\" \"nuit\"\n\"wad\" \"\\\\data\\\\map\\\\deux.wad\"\n}\n"
        "{\n\"classname\" \"info_player_start\"\n\"origin\" \"-320 64 36\"\n}\n"
        "{\n\"classname\" \"func_wall\"\n\"model\" \"*3\"\n\"rendermode\" \"2\"\n\"renderamt\" \"128\"\n}\n",
        "// comment\n{ key value; trailing\n# more\n\"quoted;value\" \"x\xe9y\" }\n",
        "{ \"a\" \"unclosed",
        "$include data/map/none.ent\n{ }",
    };
    std::vector<std::vector<uint8_t>> seeds;
    for (const char* t : texts)
        seeds.emplace_back(t, t + std::char_traits<char>::length(t));
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    EntityScript script;
    try {
        // The bytes are not NUL-terminated, so the size goes with them; parse errors arrive as
        // basic_exception and are ignored, and only other failures end the run.
        script.ParseEntityLump(reinterpret_cast<const char*>(data), size);
        // Looking up a key on each parsed entity exercises the lookup on whatever the parser
        // built.
        for (const MapEntity& e : script.entities)
            (void)e.valueOf("classname");
    } catch (const basic_exception&) {
    }
    return 0;
}
