// Player profile: defaults, grade updates, and player.ini reading, writing and file mode.
#include "online/player_profile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

// With no service, a profile starts as a LAN player with these values.
TEST(PlayerProfile, DefaultsWithoutTheService)
{
    PlayerProfile p;
    EXPECT_EQ(p.grade, 10);
    EXPECT_STREQ(p.gradeName, "MODE LAN");
    EXPECT_EQ(p.weaponLevel, 4);
    EXPECT_EQ(p.level, 0);
    EXPECT_STREQ(p.trackName, "pexo_1");
    EXPECT_STREQ(p.panelText, "**");
    // 56 stars, the text, then 56 stars: 121 characters.
    EXPECT_EQ(std::string(p.banner), std::string(56, '*') + "dEBUGMODE" + std::string(56, '*'));
}

TEST(PlayerProfile, SetGradeRaisesTheRightFlags)
{
    struct Case {
        int32_t from, to;
        bool changed, promoted;
    } cases[] = {{10, 10, false, false}, {10, 9, true, false}, {9, 10, true, true}};
    for (const Case& c : cases) {
        PlayerProfile p;
        p.grade = c.from;
        p.setGrade(c.to, std::string(80, 'g').c_str(), 12, 3);
        GradeState s = p.takeGradeState();
        EXPECT_TRUE(s.gradeUpdated);
        EXPECT_EQ(s.gradeChanged, c.changed) << c.from << "->" << c.to;
        EXPECT_EQ(s.promoted, c.promoted) << c.from << "->" << c.to;
        EXPECT_EQ(s.grade, c.to);
        EXPECT_EQ(s.level, 12);
        EXPECT_EQ(s.weaponLevel, 3);
        // The 80-character name passed in comes back cut to 49 characters.
        EXPECT_EQ(std::string(s.gradeName), std::string(49, 'g'));
        GradeState again = p.takeGradeState(); // the frame's read cleared the flags
        EXPECT_FALSE(again.gradeUpdated || again.gradeChanged || again.promoted);
    }
    // Two updates before the frame still announce one promotion.
    PlayerProfile p;
    p.grade = 5;
    p.setGrade(6, "a", 0, 1);
    // A second update to the same grade does not clear the first one's promotion. The flags stay
    // until takeGradeState reads them.
    p.setGrade(6, "a", 0, 1);
    EXPECT_TRUE(p.takeGradeState().promoted);
}

TEST(PlayerIni, ReaderRules)
{
    const std::string longToken(300, 'x');
    struct Case {
        std::string text;
        bool hasId;
        int32_t id;
        bool hasPassword;
        std::string password;
    } cases[] = {
        {"[playerid]\n42\n[playerpwd]\nsecret\n", true, 42, true, "secret"},
        {"[playerid]\r\n42\r\n[playerpwd]\r\nsecret\r\n", true, 42, true, "secret"},
        {"[playerid]=42\n[playerpwd]=secret\n", true, 42, true, "secret"},
        {"[playerpwd]\nsecret\n[playerid]\n42\n", true, 42, true, "secret"},
        {"[playerid]\n1\n[playerid]\n2\n", true, 2, false, ""},
        {"[playerid]\n42\n", true, 42, false, ""},
        {"// comment [playerid] 5\n[playerid]\n// 9\n6\n", true, 6, false, ""},
        {"[playerpwd]\nmy pass,word\n", false, 0, true, "my"},
        {"[playerpwd]\n//secret\n", false, 0, false, ""},
        {"[playerid]\nabc\n", true, 0, false, ""},
        {"[playerid] [playerpwd] pw", false, 0, true, "pw"},
        {"stray 5 [playerid]", false, 0, false, ""},
        {"[playerpwd]\n" + longToken + "\n", false, 0, true, std::string(19, 'x')},
        // A line longer than 255 characters is read as several: the 256th character starts a new read.
        {std::string(255, ' ') + "//x [playerid] 3\n", false, 0, false, ""},
        {std::string(254, ' ') + "a[playerid] 3\n", true, 3, false, ""},
        {std::string("[playerid]\n4\0\n5\n", 16), true, 4, false, ""},
        {"", false, 0, false, ""},
    };
    for (const Case& c : cases) {
        PlayerIniValues v = parsePlayerIni(c.text.data(), c.text.size());
        EXPECT_EQ(v.hasId, c.hasId) << c.text.substr(0, 60);
        EXPECT_EQ(v.id, c.id) << c.text.substr(0, 60);
        EXPECT_EQ(v.hasPassword, c.hasPassword) << c.text.substr(0, 60);
        EXPECT_EQ(v.password, c.password) << c.text.substr(0, 60);
    }
}

namespace {

class PlayerIniFile : public ::testing::Test {
protected:
    // The folder is named for the process id. It is cleared before each test, so files from an
    // earlier run cannot change a count.
    fs::path dir = fs::temp_directory_path() / ("vt_player_ini_" + std::to_string(::getpid()));
    void SetUp() override
    {
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string read(const fs::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Counts every entry in the folder, directories included.
    size_t fileCount() { return std::distance(fs::directory_iterator(dir), fs::directory_iterator()); }
};

} // namespace

TEST_F(PlayerIniFile, SaveWritesTheFormatPrivatelyAndLoadReadsItBack)
{
    fs::path ini = dir / "player.ini";
    std::ofstream(ini) << "old";
    fs::permissions(ini, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    // The file starts at 0644 and the umask is 0, so the 0600 checked below comes from save
    // itself.
    mode_t oldMask = ::umask(0);
    PlayerProfile p;
    p.iniPath = ini.string();
    p.id = 42;
    std::strcpy(p.password, "s3cret");
    EXPECT_TRUE(p.save());
    ::umask(oldMask);
    EXPECT_EQ(read(ini), "[playerid]\n42\n[playerpwd]\ns3cret\n");
    struct stat st {};
    ASSERT_EQ(::stat(ini.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Only the ini remains: the temporary that save renames into place is gone.
    EXPECT_EQ(fileCount(), 1u); // no temporary file left behind

    PlayerProfile q;
    q.iniPath = ini.string();
    EXPECT_TRUE(q.load());
    EXPECT_EQ(q.id, 42);
    EXPECT_STREQ(q.password, "s3cret");

    EXPECT_TRUE(q.deleteFile());
    EXPECT_FALSE(fs::exists(ini));
    // Deleting a file that is already gone still succeeds.
    EXPECT_TRUE(q.deleteFile());
    // Without a file the load changes nothing and succeeds.
    EXPECT_TRUE(q.load());
    EXPECT_EQ(q.id, 42);
}

TEST_F(PlayerIniFile, FailedSaveKeepsWhatWasThere)
{
    // The target is a directory: the rename fails, the directory stays, no temporary file remains.
    fs::path target = dir / "player.ini";
    // A non-empty directory at the ini path makes the rename fail.
    fs::create_directories(target / "inner");
    PlayerProfile p;
    p.iniPath = target.string();
    p.id = 1;
    EXPECT_FALSE(p.save());
    EXPECT_TRUE(fs::is_directory(target / "inner"));
    // The one entry is the directory; the temporary was removed.
    EXPECT_EQ(fileCount(), 1u);

    p.iniPath = (dir / "missing" / "player.ini").string();
    // A save into a folder that does not exist fails.
    EXPECT_FALSE(p.save());
}

TEST_F(PlayerIniFile, OverlongPasswordTokenIsCutOnLoad)
{
    fs::path ini = dir / "player.ini";
    std::ofstream(ini) << "[playerpwd]\n" << std::string(5000, 'p') << "\n[playerid]\n8\n";
    PlayerProfile p;
    p.iniPath = ini.string();
    EXPECT_TRUE(p.load());
    // Only 19 characters of the 5000-character token are kept.
    EXPECT_EQ(std::string(p.password), std::string(19, 'p'));
    // The 5000-character line was read in pieces, so the id still follows.
    EXPECT_EQ(p.id, 8);
}
