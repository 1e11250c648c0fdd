// Feeds arbitrary bytes to the player.ini reader.
#include "online/player_profile.h"

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PlayerIniValues v = parsePlayerIni(reinterpret_cast<const char*>(data), size);
    // The password must be strictly shorter than the PlayerProfile::password array, leaving room
    // for a terminator.
    if (v.password.size() >= sizeof(PlayerProfile::password))
        __builtin_trap();
    return 0;
}

extern "C" std::vector<std::vector<uint8_t>> vtFuzzSeeds()
{
    auto bytes = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
    // The seeds are plain sections; CRLF lines with a comment and "=" forms with trailing junk;
    // and a 300-byte untagged line before a playerid.
    return {
        bytes("[playerid]\n42\n[playerpwd]\nsecret\n"),
        bytes("// c\r\n[playerpwd]=a b\r\n[playerid]=7x\r\n"),
        bytes(std::string(300, 'p') + "\n[playerid] 1"),
    };
}
