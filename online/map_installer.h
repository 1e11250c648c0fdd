// The map package installer: a downloaded archive whose only entries are <map>.bsp, <map>.wad and
// <map>.bmp is unpacked into the map folder; nothing downloaded is ever run.
#pragma once

#include <cstdint>
#include <string>

enum class MapInstallResult {
    Installed,
    BadMapName,   // the map name is not a safe resource name
    NotAnArchive, // unreadable, or not an archive format we read
    ForeignEntry, // a name other than the three files, a path, a directory or a link
    Duplicate,    // the same file twice
    Oversize,     // an entry larger than the limit
    Empty,        // no file at all
    WriteFailed,
};

struct MapInstallOptions {
    uint64_t maxEntryBytes = uint64_t(256) << 20;
};

// Unpacks the package at packagePath into mapDir. Entries go to temporary names first and are renamed
// into place only when the whole package passed, so a refused package leaves the folder as it was.
MapInstallResult installMapPackage(const std::string& packagePath, const std::string& mapName,
                                   const std::string& mapDir, const MapInstallOptions& options = {});
