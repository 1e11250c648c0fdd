// Map packages made in memory with libarchive, for the download tests and the package fuzz target's seeds.
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace testpkg {

enum class Format { Zip, Tar, TarGz };

// Plain files (name, contents) in one archive of the given format; the buffer grows to fit the contents.
inline std::vector<uint8_t> archiveOf(const std::vector<std::pair<std::string, std::string>>& files,
                                      Format format = Format::Zip)
{
    size_t room = 1 << 16;
    for (const auto& f : files)
        room += f.first.size() + f.second.size() + 1024;
    std::vector<uint8_t> out(room);
    size_t used = 0;
    archive* a = archive_write_new();
    if (format == Format::Zip) {
        archive_write_set_format_zip(a);
    } else {
        archive_write_set_format_pax_restricted(a);
        if (format == Format::TarGz)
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

} // namespace testpkg
