// Fuzzes the config.ini reader: any bytes give a record within its ranges that survives a round trip.
#include "core/config_settings.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

// Returns true only when s equals one of the twelve section tags exactly. A host equal to one of
// them would read back as a section header, so the round trip below is skipped for it.
bool isTag(const char* s)
{
    for (const char* t : {"[debug]", "[gamma]", "[display]", "[keys]", "[server_xml]", "[server_tchat]", "[mouse]",
                          "[music_on]", "[viseur]", "[armes]", "[sound]", "[tenues]"})
        if (std::strcmp(s, t) == 0)
            return true;
    return false;
}

// Aborting makes the fuzzer record the current input as a crash.
void check(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ConfigSettings s;
    // Any bytes are accepted; every check below must hold whatever they contain.
    s.parse(data, size);
    for (int32_t k : s.keys)
        check(k >= 0 && k <= ConfigSettings::kKeyCodeMax);
    for (int32_t o : s.outfit)
        check(o >= 0 && o <= ConfigSettings::kOutfitMax);
    for (int32_t w : s.weaponChoice)
        check(w >= 0 && w <= ConfigSettings::kWeaponChoiceMax);
    check(s.crosshair >= ConfigSettings::kCrosshairMin && s.crosshair <= ConfigSettings::kCrosshairMax);
    check(s.gamma >= 0 && s.gamma <= ConfigSettings::kGammaMax);
    // The last byte of each host buffer must be the terminator, so the 2000-byte host in the seeds
    // is cut short rather than filling the buffer.
    check(s.chatServer[ConfigSettings::kHostSize - 1] == '\0' && s.accountServer[ConfigSettings::kHostSize - 1] == '\0');

    // What the writer produces reads back the same, unless a host would be taken for a comment or a tag.
    const bool hostsWritable = std::strncmp(s.chatServer, "//", 2) != 0 && std::strncmp(s.accountServer, "//", 2) != 0 &&
                               !isTag(s.chatServer) && !isTag(s.accountServer);
    if (hostsWritable) {
        const std::string text = s.toText();
        ConfigSettings back;
        back.parse(reinterpret_cast<const uint8_t*>(text.data()), text.size());
        // The comparison expects the read-back record to hold zero in key slots from
        // kKeyBindingCount to 99, so those slots of s are cleared first; the loop relies on keys
        // having at least 100 entries.
        for (int i = kKeyBindingCount; i < 100; ++i)
            s.keys[i] = 0;
        check(back == s);
    }
    return 0;
}

extern "C" std::vector<std::vector<uint8_t>> vtFuzzSeeds()
{
    std::vector<std::vector<uint8_t>> seeds;
    auto add = [&](const std::string& t) { seeds.emplace_back(t.begin(), t.end()); };
    // A record with debug set and width 800, written by toText, gives one seed that is a
    // well-formed file.
    ConfigSettings full;
    full.debug = true;
    full.width = 800;
    add(full.toText());
    // CRLF line ends, a tag hidden behind a comment, and key codes of -1 and 999 that lie outside
    // the range.
    add("[display]\r\n800,600\r\n//[gamma]\r\n3\r\n[keys]\r\n-1,999,65\r\n");
    add("[server_xml] " + std::string(2000, 'h') + " [tenues] 99999999999999999999 -8\n");
    // The s suffix keeps the embedded NUL byte; a plain literal would end the string at it.
    add("[mouse]\n12\0 34\n[viseur]\n0,7,TRUE,True\n"s);
    return seeds;
}
