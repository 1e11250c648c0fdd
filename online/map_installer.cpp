// Map package installer on libarchive: entry names, types, sizes and digests checked before anything is
// kept, and the files put in place all together or not at all.
#include "online/map_installer.h"

#include "core/exceptions.h"
#include "core/md5.h"
#include "platform/core/data_path.h"
#include "platform/core/whole_file.h"
#include "world/world.h"

#include <archive.h>
#include <archive_entry.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Lets unique_ptr release the libarchive reader with archive_read_free on every return path of the
// installer and the checker.
struct ArchiveCloser {
    void operator()(archive* a) const { archive_read_free(a); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveCloser>;

// A reader for gzip, bzip2 and xz streams holding zip, tar or 7z archives; a package in any other
// form fails at open or at its first header and comes out as NotAnArchive. Null when libarchive
// cannot allocate one.
ArchivePtr newReader()
{
    ArchivePtr a(archive_read_new());
    if (!a)
        return a;
    archive_read_support_filter_gzip(a.get());
    archive_read_support_filter_bzip2(a.get());
    archive_read_support_filter_xz(a.get());
    archive_read_support_format_zip(a.get());
    archive_read_support_format_tar(a.get());
    archive_read_support_format_7zip(a.get());
    return a;
}

// Slot of each allowed file, indexing the name, seen and digest arrays; kFileCount is 3, while the
// sinks' two-slot arrays hold only Bsp and Wad.
enum Which { Bsp, Wad, Bmp, kFileCount };

// Where the checked bytes of each entry go.
class EntrySink {
public:
    virtual ~EntrySink() = default;
    // Called for each entry in the order open, write for each block, close; a false from any of
    // them ends the read as WriteFailed.
    virtual bool open(int which) = 0;
    virtual bool write(const char* data, std::size_t size) = 0;
    virtual bool close() = 0;
    // The finished bytes of the BSP and the WAD, for the map's check; false when they cannot be had.
    virtual bool mapBytes(const uint8_t*& bsp, std::size_t& bspSize, const uint8_t*& wad, std::size_t& wadSize) = 0;
};

// Keeps the map's two files in memory (a package checked without being installed); the picture is dropped.
class MemorySink : public EntrySink {
public:
    bool open(int which) override
    {
        current_ = which;
        return true;
    }
    bool write(const char* data, std::size_t size) override
    {
        // Only the first two slots have storage, so the picture's bytes are dropped here; any
        // other which would index past bytes_.
        if (current_ == Bsp || current_ == Wad)
            bytes_[current_].insert(bytes_[current_].end(), data, data + size);
        return true;
    }
    bool close() override { return true; }
    bool mapBytes(const uint8_t*& bsp, std::size_t& bspSize, const uint8_t*& wad, std::size_t& wadSize) override
    {
        bsp = bytes_[Bsp].data();
        bspSize = bytes_[Bsp].size();
        wad = bytes_[Wad].data();
        wadSize = bytes_[Wad].size();
        return true;
    }

private:
    // -1 until the first open, so a write before it stores nothing.
    int current_ = -1;
    std::vector<uint8_t> bytes_[2];
};

// Only expected is folded to lower case, so an upper-case catalogue digest matches the computed
// one only if that is lower-case hex; differing lengths fail at once.
bool sameDigest(const std::string& expected, const std::string& actual)
{
    if (expected.size() != actual.size())
        return false;
    for (std::size_t i = 0; i < expected.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(expected[i])) != actual[i])
            return false;
    return true;
}

// Reads every entry of an opened package through the checks into sink.
MapInstallResult readPackage(archive* a, const std::string& mapName, const MapInstallOptions& options, EntrySink& sink)
{
    // Entry names must equal these exactly: "de_x.bsp" for map "de_x", while "maps/de_x.bsp",
    // "./de_x.bsp" or "de_x.BSP" are foreign. A null name matches nothing.
    const std::string allowed[kFileCount] = {mapName + ".bsp", mapName + ".wad", mapName + ".bmp"};
    bool seen[kFileCount] = {};
    std::string digest[kFileCount];
    // One 64 KiB block reused for every read; total counts the bytes of all entries so far.
    std::vector<char> block(65536);
    uint64_t total = 0;
    int files = 0;
    for (;;) {
        // Cancellation is checked before each header and each data block, so during the read a
        // stop waits at most one block.
        if (options.cancel && options.cancel->load())
            return MapInstallResult::Cancelled;
        archive_entry* e = nullptr;
        int r = archive_read_next_header(a, &e);
        if (r == ARCHIVE_EOF)
            break;
        // A warning still yields a usable header; any other failure ends the read.
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN)
            return MapInstallResult::NotAnArchive;
        const char* name = archive_entry_pathname(e);
        int which = -1;
        for (int i = 0; i < kFileCount; ++i)
            if (name && allowed[i] == name)
                which = i;
        // Only a plain file under one of the three names is taken; a directory, device, hard link
        // or symbolic link is refused before anything is opened.
        if (which < 0 || archive_entry_filetype(e) != AE_IFREG || archive_entry_hardlink(e) || archive_entry_symlink(e))
            return MapInstallResult::ForeignEntry;
        // A second entry with the same name would overwrite the first one's bytes and digest.
        if (seen[which])
            return MapInstallResult::Duplicate;
        seen[which] = true;
        // A declared size is only a hint (the data may say otherwise), but one past a limit ends it early.
        if (archive_entry_size_is_set(e) && archive_entry_size(e) > 0 &&
            (uint64_t(archive_entry_size(e)) > options.maxEntryBytes ||
             uint64_t(archive_entry_size(e)) > options.maxTotalBytes - total))
            return MapInstallResult::Oversize;
        if (!sink.open(which))
            return MapInstallResult::WriteFailed;
        ++files;
        MD5Context md5;
        MD5Hasher::init(md5);
        uint64_t size = 0;
        for (;;) {
            if (options.cancel && options.cancel->load())
                return MapInstallResult::Cancelled;
            // 0 ends the entry; a negative count is a read error in the data.
            la_ssize_t n = archive_read_data(a, block.data(), block.size());
            if (n == 0)
                break;
            if (n < 0)
                return MapInstallResult::NotAnArchive;
            // total never passes maxTotalBytes without returning, so maxTotalBytes - total in the
            // declared-size test cannot wrap. With the defaults, after 100 MiB unpacked, an entry
            // declaring 70 MiB is refused because 70 exceeds the remaining 60.
            size += uint64_t(n);
            total += uint64_t(n);
            // Checked after counting a block but before hashing or writing it, so a package that
            // unpacks far beyond its weight costs at most one block past the limit, and none of
            // that block reaches the sink.
            if (size > options.maxEntryBytes || total > options.maxTotalBytes)
                return MapInstallResult::Oversize;
            MD5Hasher::update(md5, block.data(), n);
            if (!sink.write(block.data(), std::size_t(n)))
                return MapInstallResult::WriteFailed;
        }
        if (!sink.close())
            return MapInstallResult::WriteFailed;
        // Taken only after the entry is closed, so the digest covers exactly the bytes the sink
        // received.
        uint8_t bytes[16];
        MD5Hasher::final(md5, bytes);
        digest[which] = MD5Hasher::toHex(bytes);
    }
    // Only an archive without a single entry gives Empty; one holding just the picture passes here
    // and fails below as NotAMap.
    if (files == 0)
        return MapInstallResult::Empty;
    // The picture never has a published digest. A digest given for an absent file fails here,
    // before the NotAMap test.
    const std::pair<Which, const std::string*> published[] = {{Bsp, &options.bspMd5}, {Wad, &options.wadMd5}};
    for (const auto& [which, expected] : published)
        if (!expected->empty() && (!seen[which] || !sameDigest(*expected, digest[which])))
            return MapInstallResult::DigestMismatch;
    // A LAN host publishes no digest: the files must at least be a map the world can load.
    if (!seen[Bsp] || !seen[Wad])
        return MapInstallResult::NotAMap;
    // Last stop before the map check, which reads through both whole files.
    if (options.cancel && options.cancel->load())
        return MapInstallResult::Cancelled;
    // Reached only with both Bsp and Wad seen, so both buffers or temporaries exist. Installed
    // from readPackage therefore means the map loads, not that anything was placed.
    const uint8_t *bsp = nullptr, *wad = nullptr;
    std::size_t bspSize = 0, wadSize = 0;
    if (!sink.mapBytes(bsp, bspSize, wad, wadSize))
        return MapInstallResult::WriteFailed;
    return checkMapFiles(bsp, bspSize, wad, wadSize);
}

// Writes each entry to a hidden temporary in the map folder; whatever is not put in place is removed.
class FolderSink : public EntrySink {
public:
    FolderSink(const fs::path& dir, const std::string& mapName) : dir_(dir), mapName_(mapName) {}
    // Closes a file left open when the read stopped mid-entry, then deletes the temporaries; after
    // a successful placeAll they are already renamed away, and only the kept-aside previous files
    // go, which makes the replacement final. Errors are ignored.
    ~FolderSink() override
    {
        if (out_)
            std::fclose(out_);
        removeTemporaries();
    }
    bool open(int which) override
    {
        static const char* const suffix[kFileCount] = {".bsp", ".wad", ".bmp"};
        const std::string name = mapName_ + suffix[which];
        // For map "de_x" and the WAD: temporary "dir/.de_x.wad.part", final "dir/de_x.wad", kept
        // aside as "dir/.de_x.wad.old".
        Placed p{dir_ / ("." + name + ".part"), dir_ / name, dir_ / ("." + name + ".old")};
        out_ = std::fopen(p.temp.c_str(), "wb");
        if (!out_)
            return false;
        // Recorded only once its temporary exists, so cleanup and placing cover just the files
        // actually written.
        files_.push_back(p);
        return true;
    }
    // A short write (a full disk or a failed stream) becomes WriteFailed in readPackage.
    bool write(const char* data, std::size_t size) override { return std::fwrite(data, 1, size, out_) == size; }
    bool close() override
    {
        const bool ok = std::fclose(out_) == 0;
        out_ = nullptr;
        return ok;
    }
    // Read back from the temporaries through the bounded reader, mapped rather than copied.
    bool mapBytes(const uint8_t*& bsp, std::size_t& bspSize, const uint8_t*& wad, std::size_t& wadSize) override
    {
        // Rebuilds the temporary paths from the name rather than from files_, capping each at
        // kMapEntryMaxBytes; close() has already shut every entry's file.
        const std::string suffix[2] = {".bsp", ".wad"};
        for (int which : {Bsp, Wad}) {
            const fs::path temp = dir_ / ("." + mapName_ + suffix[which] + ".part");
            if (read_[which].open(temp.string(), kMapEntryMaxBytes) != FileReadError::Ok)
                return false;
        }
        bsp = read_[Bsp].data();
        bspSize = read_[Bsp].size();
        wad = read_[Wad].data();
        wadSize = read_[Wad].size();
        return true;
    }
    // Puts every file in place, or none: the files they replace are kept aside (hard links) until all
    // are in, and brought back when one fails.
    bool placeAll(const MapInstallOptions& options);

private:
    // hadPrevious: a file stood at final and is kept at saved; placed: the temporary has been
    // moved to final.
    struct Placed {
        fs::path temp, final, saved;
        bool hadPrevious = false;
        bool placed = false;
    };
    void removeTemporaries()
    {
        std::error_code ec;
        for (const Placed& p : files_) {
            fs::remove(p.temp, ec);
            if (p.hadPrevious)
                fs::remove(p.saved, ec);
        }
    }
    // Undoes, in reverse order, only the files already moved: the kept-aside file is renamed back
    // over the new one, or the new one is removed when nothing stood there. Unplaced temporaries
    // are left to the destructor.
    void rollBack()
    {
        std::error_code ec;
        for (auto it = files_.rbegin(); it != files_.rend(); ++it) {
            if (!it->placed)
                continue;
            if (it->hadPrevious)
                fs::rename(it->saved, it->final, ec);
            else
                fs::remove(it->final, ec);
        }
    }

    fs::path dir_;
    std::string mapName_;
    std::FILE* out_ = nullptr;
    std::vector<Placed> files_;
    WholeFile read_[2];
};

bool FolderSink::placeAll(const MapInstallOptions& options)
{
    std::error_code ec;
    // Before anything moves: each file to replace must be a file (or a link to one, kept as a link), and is
    // kept aside under a second name; a copy where the file system has no hard links.
    for (Placed& p : files_) {
        // symlink_status does not follow links, so a link at the final name is judged as a link; a
        // missing file needs nothing kept.
        const fs::file_type type = fs::symlink_status(p.final, ec).type();
        if (type == fs::file_type::not_found)
            continue;
        if (type != fs::file_type::regular && type != fs::file_type::symlink)
            return false;
        // create_hard_link fails when the new name exists, so a stale ".old" from an earlier run
        // is removed first.
        fs::remove(p.saved, ec);
        fs::create_hard_link(p.final, p.saved, ec);
        // The copy fallback is limited to regular files, since copying would follow a link and
        // keep its target's bytes instead of the link.
        if (ec && type == fs::file_type::regular)
            fs::copy_file(p.final, p.saved, fs::copy_options::overwrite_existing, ec);
        if (ec)
            return false;
        p.hadPrevious = true;
    }
    // Nothing has moved when the first loop refuses, so a false from it leaves the folder
    // untouched.
    for (Placed& p : files_) {
        bool ok;
        if (options.placeFile) {
            ok = options.placeFile(p.temp.string(), p.final.string());
        } else {
            // The rename replaces the existing final file; the old content stays reachable under
            // saved until the destructor removes it.
            fs::rename(p.temp, p.final, ec);
            ok = !ec;
        }
        if (!ok) {
            // One failure puts back every file already moved, so the folder holds either all the
            // new files or all the old ones.
            rollBack();
            return false;
        }
        p.placed = true;
    }
    return true;
}

} // namespace

// Turns the world's load test into the two results this installer reports.
MapInstallResult checkMapFiles(const uint8_t* bsp, std::size_t bspSize, const uint8_t* wad, std::size_t wadSize)
{
    return world::mapFilesLoadable(bsp, bspSize, wad, wadSize) ? MapInstallResult::Installed
                                                               : MapInstallResult::NotAMap;
}

// One line for the player per result; the fallback covers a value outside the enum.
const char* mapInstallResultText(MapInstallResult r)
{
    switch (r) {
    case MapInstallResult::Installed: return "installee";
    case MapInstallResult::BadMapName: return "nom de map refuse";
    case MapInstallResult::NotAnArchive: return "ce n'est pas une archive de map";
    case MapInstallResult::ForeignEntry: return "l'archive contient d'autres fichiers";
    case MapInstallResult::Duplicate: return "un fichier y est en double";
    case MapInstallResult::Oversize: return "fichiers trop grands";
    case MapInstallResult::Empty: return "archive vide";
    case MapInstallResult::WriteFailed: return "ecriture impossible dans data/map";
    case MapInstallResult::DigestMismatch: return "fichiers differents du catalogue";
    case MapInstallResult::NotAMap: return "ce n'est pas une map valide";
    case MapInstallResult::Cancelled: return "installation interrompue";
    }
    return "refusee";
}

MapInstallResult installMapPackage(const std::string& packagePath, const std::string& mapName,
                                   const std::string& mapDir, const MapInstallOptions& options)
{
    // The name is checked before it is used to build any path in mapDir.
    if (!platform::isSafeResourceName(mapName))
        return MapInstallResult::BadMapName;
    ArchivePtr a = newReader();
    if (!a || archive_read_open_filename(a.get(), packagePath.c_str(), 65536) != ARCHIVE_OK)
        return MapInstallResult::NotAnArchive;
    // The sink lives to the end of this function, so its destructor cleans up on every return,
    // refused or installed.
    FolderSink sink(mapDir, mapName);
    MapInstallResult r = readPackage(a.get(), mapName, options, sink);
    if (r != MapInstallResult::Installed)
        return r;
    // Last moment at which a stop leaves the folder as it was; once placeAll starts, it runs to
    // the end.
    if (options.cancel && options.cancel->load())
        return MapInstallResult::Cancelled;
    return sink.placeAll(options) ? MapInstallResult::Installed : MapInstallResult::WriteFailed;
}

MapInstallResult checkMapPackage(const void* data, std::size_t size, const std::string& mapName,
                                 const MapInstallOptions& options)
{
    if (!platform::isSafeResourceName(mapName))
        return MapInstallResult::BadMapName;
    ArchivePtr a = newReader();
    // Null data is refused rather than handed to libarchive.
    if (!a || !data || archive_read_open_memory(a.get(), data, size) != ARCHIVE_OK)
        return MapInstallResult::NotAnArchive;
    // Entries go to memory only, so the same checks as installMapPackage run and nothing is
    // written; Installed here means the package would pass.
    MemorySink sink;
    return readPackage(a.get(), mapName, options, sink);
}
