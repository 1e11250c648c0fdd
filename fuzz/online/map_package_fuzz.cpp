// Feeds arbitrary bytes to the map package checks (archive formats, entry names, types, sizes, digests).
#include "core/md5.h"
#include "online/map_installer.h"

#include "tests/support/package_archive.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MapInstallOptions caps;
    caps.maxEntryBytes = 1 << 20;
    caps.maxTotalBytes = 2 << 20;
    MapInstallResult plain = checkMapPackage(data, size, "dm_7", caps);
    if (plain == MapInstallResult::BadMapName)
        __builtin_trap();
    // A published digest can only refuse more: what passes with it passes without it.
    caps.wadMd5 = MD5Hasher::hexDigest("", 0);
    MapInstallResult checked = checkMapPackage(data, size, "dm_7", caps);
    if (checked == MapInstallResult::Installed && plain != MapInstallResult::Installed)
        __builtin_trap();
    return 0;
}

namespace {

std::vector<uint8_t> package(const std::vector<std::pair<std::string, std::string>>& files, bool zip, bool gzip)
{
    using testpkg::Format;
    return testpkg::archiveOf(files, zip ? Format::Zip : gzip ? Format::TarGz : Format::Tar);
}

} // namespace

extern "C" std::vector<std::vector<uint8_t>> vtFuzzSeeds()
{
    const std::pair<std::string, std::string> bsp{"dm_7.bsp", std::string(300, 'b')}, wad{"dm_7.wad", ""},
        bmp{"dm_7.bmp", "BM"};
    return {package({bsp, wad, bmp}, true, false), package({bsp, wad}, false, false), package({bmp}, false, true),
            package({bsp, {"../dm_7.wad", "w"}}, true, false), package({bsp, bsp}, false, false)};
}
