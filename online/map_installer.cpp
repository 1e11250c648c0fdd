// Map package installer on libarchive: entry names, types and sizes checked before anything is kept.
#include "online/map_installer.h"

#include "platform/core/data_path.h"

#include <archive.h>
#include <archive_entry.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct ArchiveCloser {
    void operator()(archive* a) const { archive_read_free(a); }
};

struct Unpacked {
    fs::path temp;
    fs::path final;
};

void removeAll(const std::vector<Unpacked>& files)
{
    std::error_code ec;
    for (const Unpacked& f : files)
        fs::remove(f.temp, ec);
}

} // namespace

MapInstallResult installMapPackage(const std::string& packagePath, const std::string& mapName,
                                   const std::string& mapDir, const MapInstallOptions& options)
{
    if (!platform::isSafeResourceName(mapName))
        return MapInstallResult::BadMapName;
    std::unique_ptr<archive, ArchiveCloser> a(archive_read_new());
    if (!a)
        return MapInstallResult::NotAnArchive;
    archive_read_support_filter_gzip(a.get());
    archive_read_support_filter_bzip2(a.get());
    archive_read_support_filter_xz(a.get());
    archive_read_support_format_zip(a.get());
    archive_read_support_format_tar(a.get());
    archive_read_support_format_7zip(a.get());
    if (archive_read_open_filename(a.get(), packagePath.c_str(), 65536) != ARCHIVE_OK)
        return MapInstallResult::NotAnArchive;

    const std::string allowed[3] = {mapName + ".bsp", mapName + ".wad", mapName + ".bmp"};
    bool seen[3] = {false, false, false};
    std::vector<Unpacked> files;
    std::vector<char> block(65536);
    auto refuse = [&](MapInstallResult r) {
        removeAll(files);
        return r;
    };

    for (;;) {
        archive_entry* e = nullptr;
        int r = archive_read_next_header(a.get(), &e);
        if (r == ARCHIVE_EOF)
            break;
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN)
            return refuse(MapInstallResult::NotAnArchive);
        const char* name = archive_entry_pathname(e);
        int which = -1;
        for (int i = 0; i < 3; ++i)
            if (name && allowed[i] == name)
                which = i;
        if (which < 0 || archive_entry_filetype(e) != AE_IFREG || archive_entry_hardlink(e) ||
            archive_entry_symlink(e))
            return refuse(MapInstallResult::ForeignEntry);
        if (seen[which])
            return refuse(MapInstallResult::Duplicate);
        seen[which] = true;
        if (archive_entry_size_is_set(e) && archive_entry_size(e) > 0 &&
            uint64_t(archive_entry_size(e)) > options.maxEntryBytes)
            return refuse(MapInstallResult::Oversize);

        Unpacked u{fs::path(mapDir) / ("." + allowed[which] + ".part"), fs::path(mapDir) / allowed[which]};
        std::FILE* out = std::fopen(u.temp.c_str(), "wb");
        if (!out)
            return refuse(MapInstallResult::WriteFailed);
        files.push_back(u);
        uint64_t total = 0;
        for (;;) {
            la_ssize_t n = archive_read_data(a.get(), block.data(), block.size());
            if (n == 0)
                break;
            if (n < 0) {
                std::fclose(out);
                return refuse(MapInstallResult::NotAnArchive);
            }
            total += uint64_t(n);
            if (total > options.maxEntryBytes) {
                std::fclose(out);
                return refuse(MapInstallResult::Oversize);
            }
            if (std::fwrite(block.data(), 1, std::size_t(n), out) != std::size_t(n)) {
                std::fclose(out);
                return refuse(MapInstallResult::WriteFailed);
            }
        }
        if (std::fclose(out) != 0)
            return refuse(MapInstallResult::WriteFailed);
    }
    if (files.empty())
        return MapInstallResult::Empty;
    for (const Unpacked& f : files) {
        std::error_code ec;
        fs::rename(f.temp, f.final, ec);
        if (ec)
            return refuse(MapInstallResult::WriteFailed);
    }
    return MapInstallResult::Installed;
}
