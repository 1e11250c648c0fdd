// The map package installer: a downloaded archive whose only entries are <map>.bsp, <map>.wad and
// <map>.bmp, the first two loading as a map, is unpacked into the map folder; nothing downloaded is ever run.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

enum class MapInstallResult {
    Installed,
    BadMapName,     // the map name is not a safe resource name
    NotAnArchive,   // unreadable, or not an archive format we read
    ForeignEntry,   // a name other than the three files, a path, a directory or a link
    Duplicate,      // the same file twice
    Oversize,       // an entry, or all entries together, larger than the limits
    Empty,          // no file at all
    WriteFailed,    // a file could not be written or put in place (the folder is left as it was)
    DigestMismatch, // a file whose digest the catalogue gives is missing or differs from it
    NotAMap,        // the .bsp or the .wad is missing, or they do not load as a map (header, lumps, textures)
    Cancelled,      // stopped from outside (the game is closing)
};

// Real maps' files are a few megabytes to a few tens; these leave room for the largest while a package
// that unpacks to far more than it weighs (a zip bomb) is stopped early.
inline constexpr uint64_t kMapEntryMaxBytes = uint64_t(96) << 20;
inline constexpr uint64_t kMapPackageMaxBytes = uint64_t(160) << 20;

struct MapInstallOptions {
    uint64_t maxEntryBytes = kMapEntryMaxBytes;
    uint64_t maxTotalBytes = kMapPackageMaxBytes; // all entries unpacked together
    // MD5s from the map catalogue, 32 hex digits in either case; empty: that file is not checked. A file
    // with a digest must be in the package and match it, or nothing is installed.
    std::string bspMd5;
    std::string wadMd5;
    // Checked between blocks: once true the install stops and leaves the folder as it was.
    const std::atomic<bool>* cancel = nullptr;
    // Puts a finished file in place (from its temporary); unset: a plain rename. Tests make it fail.
    std::function<bool(const std::string& from, const std::string& to)> placeFile;
};

// The player's words for a refused package (French, plain ASCII like the game's panel lines).
const char* mapInstallResultText(MapInstallResult r);

// Whether a map's two files load as the world reads them: the BSP's header, lumps, indexes and visibility
// rows, the WAD's directory, and every texture the map takes from it. NotAMap or Installed; nothing is
// written.
MapInstallResult checkMapFiles(const uint8_t* bsp, std::size_t bspSize, const uint8_t* wad, std::size_t wadSize);

// Unpacks the package at packagePath into mapDir. Entries go to temporary names first and are put in
// place only when the whole package passed, its map files included (checkMapFiles); the previous files are kept aside until all three are in,
// so an install ends complete or leaves the folder as it was.
MapInstallResult installMapPackage(const std::string& packagePath, const std::string& mapName,
                                   const std::string& mapDir, const MapInstallOptions& options = {});

// Reads and checks a package held in memory exactly as the installer does, writing nothing.
MapInstallResult checkMapPackage(const void* data, std::size_t size, const std::string& mapName,
                                 const MapInstallOptions& options = {});
