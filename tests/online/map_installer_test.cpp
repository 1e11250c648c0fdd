// Map package installer: a good package lands in the map folder; a path, a link, a foreign or extra
// file, a duplicate, an oversize entry, a non-archive or files that do not load as a map refuse the whole
// package and leave no trace.
#include "online/map_installer.h"

#include "core/md5.h"
#include "support/small_map.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// One entry of a test package: a name, the bytes of a regular file, its type, and the path a link
// points to. Only the File type writes its data, so data given with a link or a directory is never
// written.
struct Entry {
    enum Type { File, Symlink, Hardlink, Directory };
    // With the defaults, a brace list such as {"dm_7.bsp", bsp} builds a plain regular file. Link
    // and directory entries pass the type and, for links, the target.
    Entry(std::string n, std::string d = "", Type t = File, std::string to = "")
        : name(std::move(n)), data(std::move(d)), type(t), target(std::move(to))
    {
    }
    std::string name;
    std::string data;
    Type type;
    std::string target;
};

// Writes a package with libarchive in the given format ("zip" or "tar").
void writePackage(const fs::path& path, const std::vector<Entry>& entries, const char* format = "zip")
{
    archive* a = archive_write_new();
    // Any format other than "zip" gives a restricted pax tar, so the "tar" cases go through that
    // writer.
    if (std::string(format) == "zip")
        archive_write_set_format_zip(a);
    else
        archive_write_set_format_pax_restricted(a);
    // A fatal assert in a void helper returns from the helper only; the calling test keeps
    // running.
    ASSERT_EQ(archive_write_open_filename(a, path.c_str()), ARCHIVE_OK);
    for (const Entry& e : entries) {
        archive_entry* ae = archive_entry_new();
        archive_entry_set_pathname(ae, e.name.c_str());
        // Every entry, links and directories included, gets mode 0644.
        archive_entry_set_perm(ae, 0644);
        switch (e.type) {
        case Entry::File:
            archive_entry_set_filetype(ae, AE_IFREG);
            // The header's size must match the bytes written after it, so it is taken from the
            // data that the write at the end of the loop sends.
            archive_entry_set_size(ae, la_int64_t(e.data.size()));
            break;
        case Entry::Symlink:
            archive_entry_set_filetype(ae, AE_IFLNK);
            archive_entry_set_symlink(ae, e.target.c_str());
            break;
        case Entry::Hardlink:
            // A hard link is typed as a regular file with a hardlink path and no size, so it has
            // no data of its own and names an earlier entry.
            archive_entry_set_filetype(ae, AE_IFREG);
            archive_entry_set_hardlink(ae, e.target.c_str());
            break;
        case Entry::Directory: archive_entry_set_filetype(ae, AE_IFDIR); break;
        }
        // The header always goes first. Links, directories and empty files get a header only.
        archive_write_header(a, ae);
        if (e.type == Entry::File && !e.data.empty())
            archive_write_data(a, e.data.data(), e.data.size());
        archive_entry_free(ae);
    }
    // Closing writes the archive's trailer; the file on disk is complete only after this.
    archive_write_close(a);
    archive_write_free(a);
}

// Reads the whole file as binary. A missing file gives an empty string.
std::string readFile(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Each test works in a folder under the temp directory, named for the process id so that
// concurrent test processes stay apart. The install target is dir/data/map. The package sits in
// dir, outside the map folder, so mapFiles never sees it. TearDown removes everything.
class MapInstaller : public ::testing::Test {
protected:
    fs::path dir = fs::temp_directory_path() / ("vt_install_" + std::to_string(::getpid()));
    fs::path mapDir = dir / "data" / "map";
    fs::path package = dir / "dm_7.exe";
    // A map that loads: the installer takes nothing else.
    const std::string bsp = testmap::boxRoom().bsp, wad = testmap::boxRoom().wad;
    void SetUp() override { fs::create_directories(mapDir); }
    void TearDown() override { fs::remove_all(dir); }
    // Lists only the top-level names, sorted, so comparisons do not depend on directory order. A
    // directory counts as one name.
    std::vector<std::string> mapFiles()
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(mapDir))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

} // namespace

TEST_F(MapInstaller, GoodPackagesInstallTheirThreeFiles)
{
    for (const char* format : {"zip", "tar"}) {
        // Each format starts from the same folder: a fresh map folder holding only the old wad.
        fs::remove_all(mapDir);
        fs::create_directories(mapDir);
        // A wad already in place must be overwritten by the package's, not kept and not a reason
        // to refuse.
        std::ofstream(mapDir / "dm_7.wad") << "old wad";
        writePackage(package, {{"dm_7.bsp", bsp}, {"dm_7.wad", wad}, {"dm_7.bmp", "BM"}}, format);
        EXPECT_EQ(installMapPackage(package.string(), "dm_7", mapDir.string()), MapInstallResult::Installed) << format;
        EXPECT_EQ(mapFiles(), (std::vector<std::string>{"dm_7.bmp", "dm_7.bsp", "dm_7.wad"})) << format;
        EXPECT_EQ(readFile(mapDir / "dm_7.bsp"), bsp);
        EXPECT_EQ(readFile(mapDir / "dm_7.wad"), wad);
    }
}

TEST_F(MapInstaller, RefusedPackagesLeaveTheFolderAsItWas)
{
    struct Case {
        const char* what;
        std::vector<Entry> entries;
        MapInstallResult result;
    };
    // This is 5000 bytes, past the 4096-byte per-entry cap set below.
    const std::string big(5000, 'x');
    std::vector<Case> cases = {
        {"parent path", {{"dm_7.bsp", "b"}, {"../dm_7.wad", "w"}}, MapInstallResult::ForeignEntry},
        {"folder path", {{"sub/dm_7.bsp", "b"}}, MapInstallResult::ForeignEntry},
        {"absolute path", {{"/tmp/dm_7.bsp", "b"}}, MapInstallResult::ForeignEntry},
        {"symlink", {{"dm_7.bsp", "", Entry::Symlink, "/etc/passwd"}}, MapInstallResult::ForeignEntry},
        {"hard link", {{"dm_7.bsp", "b"}, {"dm_7.wad", "", Entry::Hardlink, "dm_7.bsp"}}, MapInstallResult::ForeignEntry},
        {"directory", {{"dm_7.bsp", "", Entry::Directory}}, MapInstallResult::ForeignEntry},
        {"extra file", {{"dm_7.bsp", "b"}, {"dm_7.wad", "w"}, {"setup.sh", "rm -rf"}}, MapInstallResult::ForeignEntry},
        {"other map", {{"dm_8.bsp", "b"}}, MapInstallResult::ForeignEntry},
        {"case", {{"DM_7.bsp", "b"}}, MapInstallResult::ForeignEntry},
        {"duplicate", {{"dm_7.bsp", "b"}, {"dm_7.bsp", "c"}}, MapInstallResult::Duplicate},
        {"oversize", {{"dm_7.bmp", "m"}, {"dm_7.bsp", big}}, MapInstallResult::Oversize},
        {"empty", {}, MapInstallResult::NotAnArchive},
    };
    MapInstallOptions small;
    // In the "oversize" case, the one-byte bmp is within this cap and the 5000-byte bsp after it
    // is past it.
    small.maxEntryBytes = 4096;
    for (const Case& c : cases) {
        fs::remove_all(mapDir);
        fs::create_directories(mapDir);
        // Every case starts with this bsp, which must survive byte for byte whatever the package
        // held.
        std::ofstream(mapDir / "dm_7.bsp") << "kept";
        writePackage(package, c.entries, "tar");
        MapInstallResult r = installMapPackage(package.string(), "dm_7", mapDir.string(), small);
        // A package with no entries may be reported as empty or as not an archive; either result
        // is accepted.
        if (c.entries.empty())
            EXPECT_TRUE(r == MapInstallResult::Empty || r == MapInstallResult::NotAnArchive) << c.what;
        else
            EXPECT_EQ(r, c.result) << c.what;
        EXPECT_EQ(mapFiles(), std::vector<std::string>{"dm_7.bsp"}) << c.what;
        EXPECT_EQ(readFile(mapDir / "dm_7.bsp"), "kept") << c.what;
        // The "../dm_7.wad" entry must not have landed beside the map folder either.
        EXPECT_FALSE(fs::exists(dir / "dm_7.wad")) << c.what;
    }

    // Truncating the file and writing plain text over it leaves a file that is no archive at all.
    std::ofstream(package, std::ios::binary | std::ios::trunc) << "MZ this is a program, not a package";
    EXPECT_EQ(installMapPackage(package.string(), "dm_7", mapDir.string()), MapInstallResult::NotAnArchive);
    writePackage(package, {{"x.bsp", "b"}});
    // The map name is checked too: "../x" draws BadMapName.
    EXPECT_EQ(installMapPackage(package.string(), "../x", mapDir.string()), MapInstallResult::BadMapName);
    // Neither call touched the folder that the last case left.
    EXPECT_EQ(mapFiles(), std::vector<std::string>{"dm_7.bsp"});
}

TEST_F(MapInstaller, AllEntriesTogetherAreCappedNotOnlyEachOne)
{
    // Three entries each within the per-entry cap, together past the total: a package that unpacks to far
    // more than it weighs stops there.
    const std::string bmp(std::max(bsp.size(), wad.size()), 'm');
    writePackage(package, {{"dm_7.bsp", bsp}, {"dm_7.wad", wad}, {"dm_7.bmp", bmp}});
    MapInstallOptions caps;
    caps.maxEntryBytes = bmp.size();
    // For example, with a 1000-byte bsp and a 3000-byte wad the bmp is 3000 bytes and the cap is
    // 6999, one short of the total. Adding 1 gives 7000, which installs, so a total equal to the
    // cap is allowed.
    caps.maxTotalBytes = bsp.size() + wad.size() + bmp.size() - 1;
    EXPECT_EQ(installMapPackage(package.string(), "dm_7", mapDir.string(), caps), MapInstallResult::Oversize);
    // The refusal leaves the folder as SetUp made it: empty.
    EXPECT_TRUE(mapFiles().empty());
    caps.maxTotalBytes += 1;
    EXPECT_EQ(installMapPackage(package.string(), "dm_7", mapDir.string(), caps), MapInstallResult::Installed);
    // The defaults hold a large real map but not a bomb.
    EXPECT_GE(MapInstallOptions{}.maxEntryBytes, uint64_t(64) << 20);
    EXPECT_LT(MapInstallOptions{}.maxTotalBytes, uint64_t(256) << 20);
}

TEST_F(MapInstaller, PublishedDigestsMustMatchOrNothingIsInstalled)
{
    writePackage(package, {{"dm_7.bsp", bsp}, {"dm_7.wad", wad}, {"dm_7.bmp", "BM"}});
    const std::string bspMd5 = MD5Hasher::hexDigest(bsp.data(), bsp.size());
    const std::string wadMd5 = MD5Hasher::hexDigest(wad.data(), wad.size());
    std::string upper = wadMd5;
    // An upper-case copy of the wad digest. The "both match" case expects it to install, so hex
    // case does not matter.
    for (char& c : upper)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    struct Case {
        const char* what;
        std::string bspMd5, wadMd5;
        MapInstallResult result;
    };
    // "Tampered" cases give the wrong file's digest. The short digest drops one hex digit. An
    // empty string means no digest is checked for that file.
    const Case cases[] = {
        {"tampered wad", bspMd5, bspMd5, MapInstallResult::DigestMismatch},
        {"tampered bsp", wadMd5, "", MapInstallResult::DigestMismatch},
        {"short digest", bspMd5.substr(0, 31), "", MapInstallResult::DigestMismatch},
        {"both match", bspMd5, upper, MapInstallResult::Installed},
        {"none given", "", "", MapInstallResult::Installed},
    };
    for (const Case& c : cases) {
        fs::remove_all(mapDir);
        fs::create_directories(mapDir);
        // On a refusal, this wad must stay as the only file; on success it is replaced.
        std::ofstream(mapDir / "dm_7.wad") << "kept";
        MapInstallOptions o;
        o.bspMd5 = c.bspMd5;
        o.wadMd5 = c.wadMd5;
        EXPECT_EQ(installMapPackage(package.string(), "dm_7", mapDir.string(), o), c.result) << c.what;
        if (c.result == MapInstallResult::Installed) {
            EXPECT_EQ(readFile(mapDir / "dm_7.wad"), wad) << c.what;
        } else {
            EXPECT_EQ(mapFiles(), std::vector<std::string>{"dm_7.wad"}) << c.what;
            EXPECT_EQ(readFile(mapDir / "dm_7.wad"), "kept") << c.what;
        }
    }
    // A file with a published digest must be in the package.
    writePackage(package, {{"dm_7.bsp", bsp}});
    MapInstallOptions o;
    o.wadMd5 = wadMd5;
    // The result is DigestMismatch, not the NotAMap that a bsp alone draws when no digest is
    // given.
    EXPECT_EQ(installMapPackage(package.string(), "dm_7", mapDir.string(), o), MapInstallResult::DigestMismatch);
}

TEST_F(MapInstaller, AFailurePuttingFilesInPlaceRestoresTheFolder)
{
    writePackage(package, {{"dm_7.bsp", bsp}, {"dm_7.wad", wad}, {"dm_7.bmp", "new bmp"}});
    // The third file cannot be put in place: the two before it are taken back and what they replaced (a
    // file, and a link kept as a link) restored.
    std::ofstream(mapDir / "dm_7.bsp") << "old bsp";
    std::ofstream(dir / "outside.wad") << "outside wad";
    // The map folder's wad is a symlink to a file outside it, so a restore must put back the link
    // itself.
    fs::create_symlink(dir / "outside.wad", mapDir / "dm_7.wad");
    MapInstallOptions o;
    int calls = 0;
    // The placement hook replaces the default move. The first two calls really rename, so there is
    // something to take back; the third reports failure.
    o.placeFile = [&](const std::string& from, const std::string& to) {
        if (++calls == 3)
            return false;
        fs::rename(from, to);
        return true;
    };
    EXPECT_EQ(installMapPackage(package.string(), "dm_7", mapDir.string(), o), MapInstallResult::WriteFailed);
    // Exactly three calls: no placement is tried after the failure.
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(mapFiles(), (std::vector<std::string>{"dm_7.bsp", "dm_7.wad"}));
    EXPECT_EQ(readFile(mapDir / "dm_7.bsp"), "old bsp");
    // The link came back as a link, and reading through it still reaches the outside file.
    EXPECT_TRUE(fs::is_symlink(mapDir / "dm_7.wad"));
    EXPECT_EQ(readFile(mapDir / "dm_7.wad"), "outside wad");

    // A folder where a file goes: refused before anything moves.
    fs::create_directories(mapDir / "dm_7.bmp" / "inside");
    // With the default placement, a non-empty directory at the bmp's name gives WriteFailed. The
    // bsp and the link stay as they were.
    EXPECT_EQ(installMapPackage(package.string(), "dm_7", mapDir.string()), MapInstallResult::WriteFailed);
    EXPECT_EQ(mapFiles(), (std::vector<std::string>{"dm_7.bmp", "dm_7.bsp", "dm_7.wad"}));
    EXPECT_EQ(readFile(mapDir / "dm_7.bsp"), "old bsp");
    EXPECT_TRUE(fs::is_symlink(mapDir / "dm_7.wad"));

    // With room again, the same package goes in whole, the link's target untouched, nothing else beside it.
    fs::remove_all(mapDir / "dm_7.bmp");
    EXPECT_EQ(installMapPackage(package.string(), "dm_7", mapDir.string()), MapInstallResult::Installed);
    EXPECT_EQ(mapFiles(), (std::vector<std::string>{"dm_7.bmp", "dm_7.bsp", "dm_7.wad"}));
    EXPECT_EQ(readFile(mapDir / "dm_7.bsp"), bsp);
    // The install replaced the link with a regular file rather than writing through it; the
    // outside file keeps its text.
    EXPECT_FALSE(fs::is_symlink(mapDir / "dm_7.wad"));
    EXPECT_EQ(readFile(mapDir / "dm_7.wad"), wad);
    EXPECT_EQ(readFile(dir / "outside.wad"), "outside wad");
}

TEST_F(MapInstaller, PackagesInMemoryAreCheckedTheSameWay)
{
    writePackage(package, {{"dm_7.bsp", "b"}, {"../dm_7.wad", "w"}});
    std::string bytes = readFile(package);
    // checkMapPackage takes the archive's bytes and a map name, and gives the same results as an
    // install without writing anything; the empty folder checked at the end shows this.
    EXPECT_EQ(checkMapPackage(bytes.data(), bytes.size(), "dm_7"), MapInstallResult::ForeignEntry);
    writePackage(package, {{"dm_7.bsp", bsp}, {"dm_7.wad", wad}});
    bytes = readFile(package);
    EXPECT_EQ(checkMapPackage(bytes.data(), bytes.size(), "dm_7"), MapInstallResult::Installed);
    // One-byte files make a valid archive but not a map.
    writePackage(package, {{"dm_7.bsp", "b"}, {"dm_7.wad", "w"}});
    bytes = readFile(package);
    EXPECT_EQ(checkMapPackage(bytes.data(), bytes.size(), "dm_7"), MapInstallResult::NotAMap);
    writePackage(package, {{"dm_7.bsp", std::string(5000, 'b')}}, "tar");
    // Only 2000 of the 5000 data bytes remain. A cut archive counts as no archive.
    bytes = readFile(package).substr(0, 2000); // cut inside the entry's data
    EXPECT_EQ(checkMapPackage(bytes.data(), bytes.size(), "dm_7"), MapInstallResult::NotAnArchive);
    // A null pointer with size zero is refused, not read.
    EXPECT_EQ(checkMapPackage(nullptr, 0, "dm_7"), MapInstallResult::NotAnArchive);
    EXPECT_TRUE(mapFiles().empty());
}

TEST_F(MapInstaller, FilesThatDoNotLoadAsAMapInstallNothing)
{
    // Every damage the map reader refuses (lumps, indexes, entity text, the WAD's directory and textures)
    // refuses the package, whatever the folder held.
    testsupport::ScratchDir made("vt_two_rooms");
    // The two-room map is first installed as dm_7, which shows it loads. Each refusal below is
    // then due to its damage alone.
    const mapgen::MapFixtureFacts twoRooms = mapgen::writeTwoRooms(made.path() / "map", "two");
    auto text = [](const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); };
    const std::string goodBsp = text(mapgen::readFileBytes(made.path() / "map/two.bsp"));
    const std::string goodWad = text(mapgen::readFileBytes(made.path() / "map/two.wad"));
    writePackage(package, {{"dm_7.bsp", goodBsp}, {"dm_7.wad", goodWad}});
    ASSERT_EQ(installMapPackage(package.string(), "dm_7", mapDir.string()), MapInstallResult::Installed);
    fs::remove_all(mapDir);
    fs::create_directories(mapDir);
    int refused = 0;
    for (const mapgen::CorruptCase& c : mapgen::corruptVariants(twoRooms)) {
        // A WAD whose damage shows only when an entry the map does not use is looked up loads as a map; a
        // face's lightmap and an entity's model are checked when the world is built, at the map's load.
        if ((c.file == mapgen::CorruptFile::Wad && !c.lookupName.empty()) || c.name == "bsp_lightofs_past_lighting" ||
            c.name == "bsp_entity_model_out_of_range" || c.name == "bsp_ladder_model_out_of_range")
            continue;
        const bool isBsp = c.file == mapgen::CorruptFile::Bsp;
        // Only one file is damaged in each case; the other is the good one.
        writePackage(package, {{"dm_7.bsp", isBsp ? text(c.bytes) : goodBsp}, {"dm_7.wad", isBsp ? goodWad : text(c.bytes)}});
        std::ofstream(mapDir / "dm_7.bsp") << "kept";
        EXPECT_EQ(installMapPackage(package.string(), "dm_7", mapDir.string()), MapInstallResult::NotAMap) << c.name;
        EXPECT_EQ(mapFiles(), std::vector<std::string>{"dm_7.bsp"}) << c.name;
        EXPECT_EQ(readFile(mapDir / "dm_7.bsp"), "kept") << c.name;
        ++refused;
    }
    // More than 20 refusals, so the skip list cannot quietly empty the loop.
    EXPECT_GT(refused, 20);
    // Half a map, or a map without its WAD, is no map either.
    writePackage(package, {{"dm_7.bsp", bsp}});
    EXPECT_EQ(installMapPackage(package.string(), "dm_7", mapDir.string()), MapInstallResult::NotAMap);
    writePackage(package, {{"dm_7.bsp", bsp.substr(0, bsp.size() / 2)}, {"dm_7.wad", wad}});
    EXPECT_EQ(installMapPackage(package.string(), "dm_7", mapDir.string()), MapInstallResult::NotAMap);
    // The "kept" bsp written in the loop survives these refusals too.
    EXPECT_EQ(readFile(mapDir / "dm_7.bsp"), "kept");
}
