// Reads interface addresses from sysfs: stable across runs, and needs no socket or privilege.
#include "platform/web/adapter_address.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

namespace platform {
namespace {

// Returns the file's first line without its newline; a missing or unreadable file gives an empty
// string, because getline on a failed stream leaves the line empty.
std::string firstLine(const std::filesystem::path& p)
{
    std::ifstream in(p);
    std::string line;
    std::getline(in, line);
    return line;
}

// "aa:bb:cc:dd:ee:ff" -> "aabbccddeeff"; empty when the text is not a 6-byte address.
std::string compactAddress(const std::string& text)
{
    if (text.size() != 17)
        return {};
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // Positions 2, 5, 8, 11 and 14 must hold colons and are dropped; every other position must
        // be a hex digit and is kept in lower case.
        if (i % 3 == 2) {
            if (c != ':')
                return {};
            continue;
        }
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return {};
        out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    return out;
}

} // namespace

std::vector<std::string> adapterAddresses(const std::string& sysNetDir)
{
    constexpr int kLoopbackType = 772; // ARPHRD_LOOPBACK
    std::vector<std::string> names;
    // Passing ec means a missing or unreadable directory throws nothing: the loop sees no entries
    // and the result is empty.
    std::error_code ec;
    for (auto& e : std::filesystem::directory_iterator(sysNetDir, ec))
        names.push_back(e.path().filename().string());
    // Sorting by name makes the result independent of the listing order, so "eth0" comes before
    // "wlan0".
    std::sort(names.begin(), names.end());
    std::vector<std::string> out;
    for (const auto& name : names) {
        std::filesystem::path dir = std::filesystem::path(sysNetDir) / name;
        // A missing type file reads as empty and atoi gives 0, so then only the name "lo" marks a
        // loopback.
        if (name == "lo" || std::atoi(firstLine(dir / "type").c_str()) == kLoopbackType)
            continue;
        std::string mac = compactAddress(firstLine(dir / "address"));
        if (mac.empty() || mac == "000000000000")
            continue;
        out.push_back(mac);
    }
    return out;
}

} // namespace platform
