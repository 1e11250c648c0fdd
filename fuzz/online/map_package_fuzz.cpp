// Feeds arbitrary bytes to the map package checks (archive formats, entry names, types, sizes, digests).
#include "core/md5.h"
#include "online/map_installer.h"

#include <archive.h>
#include <archive_entry.h>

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
    std::vector<uint8_t> out(1 << 16);
    size_t used = 0;
    archive* a = archive_write_new();
    if (zip) {
        archive_write_set_format_zip(a);
    } else {
        archive_write_set_format_pax_restricted(a);
        if (gzip)
            archive_write_add_filter_gzip(a);
    }
    archive_write_open_memory(a, out.data(), out.size(), &used);
    for (const auto& [name, data] : files) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, name.c_str());
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0644);
        archive_entry_set_size(e, la_int64_t(data.size()));
        archive_write_header(a, e);
        archive_write_data(a, data.data(), data.size());
        archive_entry_free(e);
    }
    archive_write_close(a);
    archive_write_free(a);
    out.resize(used);
    return out;
}

} // namespace

extern "C" std::vector<std::vector<uint8_t>> vtFuzzSeeds()
{
    const std::pair<std::string, std::string> bsp{"dm_7.bsp", std::string(300, 'b')}, wad{"dm_7.wad", ""},
        bmp{"dm_7.bmp", "BM"};
    return {package({bsp, wad, bmp}, true, false), package({bsp, wad}, false, false), package({bmp}, false, true),
            package({bsp, {"../dm_7.wad", "w"}}, true, false), package({bsp, bsp}, false, false)};
}
