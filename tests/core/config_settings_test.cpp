// config.ini: one table of fixture texts read against the expected record, plus writing and round trips.
#include "core/config_settings.h"
#include "tools/mkdata/config/config_ini.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <sstream>
#include <sys/resource.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::string_literals;

// Google Test finds this overload for ConfigSettings values, so a failing EXPECT_EQ prints both
// records as their full config.ini text, each starting on a new line.
void PrintTo(const ConfigSettings& s, std::ostream* os) { *os << "\n" << s.toText(); }

namespace {

// Parses into a default-constructed record; passing the byte count rather than a C string lets
// text with an embedded NUL reach the parser whole.
ConfigSettings parsed(const std::string& text)
{
    ConfigSettings s;
    s.parse(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    return s;
}

// Binary mode keeps CR bytes, so the comparisons below see the file exactly as it was written.
std::string readFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
// before the next line reads or replaces it.
void writeFile(const fs::path& p, const std::string& text)
{
    std::ofstream(p, std::ios::binary) << text;
}

// mkdtemp replaces the six X's with a unique suffix and creates the folder; the destructor removes
// it and everything the test put inside.
struct TempDir {
    fs::path path;
    TempDir()
    {
        char tmpl[] = "/tmp/vt_config_XXXXXX";
        path = ::mkdtemp(tmpl);
    }
    ~TempDir() { fs::remove_all(path); }
};

// Each case starts from a default record and `expect` applies only the differences, so a case with
// an empty lambda asserts that the text left every default in place.
struct ReadCase {
    const char* name;
    std::string text;
    std::function<void(ConfigSettings&)> expect; // changes from the defaults
};

// The tag and its values share one line, separated by blanks: 10 + 1020 + 8 characters, 1038
// before the line break.
const std::string kLongLine = "[display] " + std::string(1020, ' ') + "1234,480\n";

// In "width=800" the equals sign splits like a comma, so "width" reads as 0 and 800 lands in
// position 1; the unusable width then restores both defaults. In "[mouse]\n //250" the leading
// blank means the slashes start a token, which reads as 0.
const ReadCase kReadCases[] = {
    {"empty file keeps defaults", "", [](ConfigSettings&) {}},
    {"display pair with comma", "[display]\n800,600\n", [](ConfigSettings& s) { s.width = 800; s.height = 600; }},
    {"blanks read like commas", "[display]\n1024 768 32 75 85 true TRUE\n",
     [](ConfigSettings& s) {
         // Seven values fill display positions 0 to 6 in the order width, height, colour depth,
         // fps limit, refresh rate, vsync, fullscreen. Here both "true" and "TRUE" count, while
         // the debug and music_on cases show that only the all-capital spelling counts there.
         s.width = 1024; s.height = 768; s.colourDepth = 32; s.fpsLimit = 75; s.refreshRate = 85;
         s.vsync = true; s.fullscreen = true;
     }},
    // Width 0 cannot be drawn, so the size goes back to its default.
    {"equals sign splits key and value", "[display]\nwidth=800\n", [](ConfigSettings&) {}},
    {"equals sign with both sizes", "[display]\n1024=768\n", [](ConfigSettings& s) { s.width = 1024; s.height = 768; }},
    {"second display continues past position 7", "[display]\n800,600,32,30,0,false,true\n[display]\n1024,768\n",
     [](ConfigSettings& s) { s.width = 800; s.height = 600; s.colourDepth = 32; s.fpsLimit = 30; s.fullscreen = true; }},
    {"gamma clamps high", "[gamma]\n12\n", [](ConfigSettings& s) { s.gamma = 8; }},
    {"gamma clamps low", "[gamma]\n-3\n", [](ConfigSettings& s) { s.gamma = 0; }},
    {"debug True is false, TRUE is true", "[debug]\nTRUE\n[display]\n[debug]\nTrue\n", [](ConfigSettings&) {}},
    {"debug TRUE", "[debug]\nTRUE\n", [](ConfigSettings& s) { s.debug = true; }},
    {"music_on False reads true", "[music_on]\nFalse\n", [](ConfigSettings&) {}},
    {"music_on FALSE reads false", "[music_on]\nFALSE\n", [](ConfigSettings& s) { s.musicOn = false; }},
    {"slash comment hides a tag", "[gamma]\n3\n//[mouse]\n7\n", [](ConfigSettings& s) { s.gamma = 7; }},
    {"blank before slashes is no comment", "[mouse]\n //250\n", [](ConfigSettings& s) { s.mouse = 0; }},
    {"values before any tag are ignored", "800 600\n[gamma]\n", [](ConfigSettings&) {}},
    {"misspelt tag is a value", "[display]\n[displai]\n640\n", [](ConfigSettings&) {}},
    {"misspelt tag takes position 0", "[display]\n[displai]\n480,32\n", [](ConfigSettings& s) { s.colourDepth = 32; }},
    {"CRLF line ends", "[display]\r\n800,600\r\n[mouse]\r\n90\r\n",
     [](ConfigSettings& s) { s.width = 800; s.height = 600; s.mouse = 90; }},
    {"tab is part of a token, atoi skips it", "[mouse]\n\t200\n[server_xml]\nhost\tname\n",
     [](ConfigSettings& s) { s.mouse = 200; std::strcpy(s.accountServer, "host\tname"); }},
    {"digits then letters give the digits", "[mouse]\n150abc\n[sound]\nloud,-7\n",
     [](ConfigSettings& s) { s.mouse = 150; s.soundVolume = 0; s.musicVolume = -7; }},
    {"forty keys fill entries 0 to 39", "[keys]\n" + [] {
         // Builds "100,101,...,139": the comma is skipped for i = 0, so exactly forty values
         // follow the tag.
         std::string k;
         for (int i = 0; i < 40; ++i)
             k += (i ? "," : "") + std::to_string(100 + i);
         return k;
     }(),
     [](ConfigSettings& s) { for (int i = 0; i < 40; ++i) s.keys[i] = 100 + i; }},
    {"index values clamp to their ranges", "[keys]\n-5,300,65\n[tenues]\n-1,50\n[viseur]\n0,9,true\n[armes]\n9,-2\n",
     [](ConfigSettings& s) {
         // Traced clamps: keys -5 becomes 0 and 300 becomes 255; outfit -1 becomes 0 and 50
         // becomes 6; crosshair 0 becomes 1 and its size 9 becomes 2; weapon choices 9 become 3
         // and -2 becomes 0. The key 65 and "true" are in range and pass as written.
         s.keys[0] = 0; s.keys[1] = 255; s.keys[2] = 65; s.outfit[0] = 0; s.outfit[1] = 6;
         s.crosshair = 1; s.crosshairSize = 2; s.progressiveZoom = true; s.weaponChoice[0] = 3; s.weaponChoice[1] = 0;
     }},
    {"crosshair above 16 clamps", "[viseur]\n99\n", [](ConfigSettings& s) { s.crosshair = 16; }},
    {"huge numbers saturate", "[mouse]\n99999999999999999999\n[display]\n800,600,-99999999999999999999\n",
     [](ConfigSettings& s) { s.mouse = INT32_MAX; s.width = 800; s.height = 600; s.colourDepth = INT32_MIN; }},
    {"overlong line keeps its tokens whole", kLongLine, [](ConfigSettings& s) { s.width = 1234; s.height = 480; }},
    {"overlong host is cut to 99 characters", "[server_tchat]\n" + std::string(300, 'a') + "\n",
     [](ConfigSettings& s) { std::memset(s.chatServer, 0, sizeof s.chatServer); std::memset(s.chatServer, 'a', 99); }},
    {"NUL ends the line's text", "[mouse]\n77\0 88\n[gamma]\n2\n"s,
     [](ConfigSettings& s) { s.mouse = 77; s.gamma = 2; }},
    {"last line without line break", "[tenues]\n2,3", [](ConfigSettings& s) { s.outfit[0] = 2; s.outfit[1] = 3; }},
};

// Each case is parsed from scratch; EXPECT_EQ keeps the loop going, and the streamed name tells
// which fixture failed.
TEST(ConfigSettingsRead, FixtureTable)
{
    for (const ReadCase& c : kReadCases) {
        ConfigSettings expected;
        c.expect(expected);
        EXPECT_EQ(parsed(c.text), expected) << c.name;
    }
}

TEST(ConfigSettingsRead, UndrawableWindowSizesFallBackToTheDefaultAndSaySo)
{
    // Each refused size below comes back as 640 x 480, and the note reports the size as read after
    // saturation, so "99999999999" appears as 2147483647. The accepted cases bound the range: 320
    // x 200 and 7680 x 4320 pass, while 319 and 7681 are refused.
    struct Case {
        std::string display;
        int32_t width, height;
        const char* said; // "" when the size was usable
    } cases[] = {
        {"2147483647,2147483647", 640, 480, "[display] 2147483647 x 2147483647 "},
        {"99999999999,600", 640, 480, "[display] 2147483647 x 600 "},
        {"40000,40000", 640, 480, "[display] 40000 x 40000 "},
        {"100000,600", 640, 480, "[display] 100000 x 600 "},
        {"-800,600", 640, 480, "[display] -800 x 600 "},
        {"\x01\xff\x80zz,\x7f", 640, 480, "[display] 0 x 0 "},
        {"319,600", 640, 480, "[display] 319 x 600 "},
        {"320,200", 320, 200, ""},
        {"7680,4320", 7680, 4320, ""},
        {"7681,4320", 640, 480, "[display] 7681 x 4320 "},
        {"1366,768", 1366, 768, ""},
    };
    for (const Case& c : cases) {
        std::string note;
        const std::string text = "[display]\n" + c.display + "\n";
        ConfigSettings s;
        s.parse(reinterpret_cast<const uint8_t*>(text.data()), text.size(), &note);
        EXPECT_EQ(s.width, c.width) << c.display;
        EXPECT_EQ(s.height, c.height) << c.display;
        // rfind with start position 0 can only match at the beginning, so the note must begin with
        // the expected words; a usable size must leave the note empty.
        if (*c.said)
            EXPECT_EQ(note.rfind(c.said, 0), 0u) << c.display << " -> " << note;
        else
            EXPECT_EQ(note, "") << c.display;
    }

    // The same fallback happens through load from a file: a 0 x 0 size makes the note name the 640
    // x 480 used instead, and load still returns true.
    TempDir dir;
    writeFile(dir.path / "config.ini", "[display]\n0,0\n");
    std::string note;
    ConfigSettings s;
    EXPECT_TRUE(s.load((dir.path / "config.ini").string(), &note));
    EXPECT_NE(note.find("640 x 480"), std::string::npos) << note;
}

TEST(ConfigSettingsWrite, ReadOnlyOrLinkedFileFollowsTheSharedRule)
{
    TempDir dir;
    const fs::path file = dir.path / "config.ini";
    writeFile(file, "[gamma]\n2\n");
    // Replaces all permission bits with read-only for owner and group, so opening the file for
    // writing is refused.
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read);
    ConfigSettings s;
    // Clearing errno first shows that the EACCES checked next was set during saveTo.
    errno = 0;
    EXPECT_FALSE(s.saveTo(file.string()));
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(readFile(file), "[gamma]\n2\n");

    // In the second half, the config path becomes a symbolic link to another file.
    fs::remove(file);
    writeFile(dir.path / "target", "elsewhere");
    fs::create_symlink(dir.path / "target", file);
    // The save reports success, yet the link's target keeps its own text, and reading the path
    // gives back s.
    EXPECT_TRUE(s.saveTo(file.string()));
    EXPECT_EQ(readFile(dir.path / "target"), "elsewhere");
    EXPECT_EQ(ConfigSettings(file.string()), s);
}

TEST(ConfigSettingsRead, FieldsAFileMayLackGetDefaultsWhateverTheStorageHeld)
{
    TempDir dir;
    writeFile(dir.path / "config.ini", "[display]\n800,600\n");
    // The storage is filled with 0xAB before constructing in place, so any field the path
    // constructor did not set would read back as those bytes instead of the expected defaults.
    alignas(ConfigSettings) unsigned char storage[sizeof(ConfigSettings)];
    std::memset(storage, 0xAB, sizeof storage);
    auto* s = new (storage) ConfigSettings((dir.path / "config.ini").string());
    EXPECT_EQ(s->refreshRate, 0);
    EXPECT_EQ(s->crosshairSize, 0);
    EXPECT_EQ(s->soundVolume, 100);
    EXPECT_EQ(s->musicVolume, 100);
    EXPECT_EQ(s->keys[99], 0);
    EXPECT_EQ(s->width, 800);
    // Placement new requires this explicit destructor call; the stack buffer itself needs no
    // freeing.
    s->~ConfigSettings();
}

TEST(ConfigSettingsRead, MissingOrOversizedFileGivesDefaults)
{
    TempDir dir;
    ConfigSettings s;
    // Width is set to 1 first, so the equality below proves that load reset the record rather than
    // leaving it as it was.
    s.width = 1;
    EXPECT_FALSE(s.load((dir.path / "absent.ini").string()));
    EXPECT_EQ(s, ConfigSettings());

    // The blanks alone reach kMaxFileSize, so the file is 10 bytes longer than the limit, and even
    // its valid [mouse] value is not applied.
    writeFile(dir.path / "big.ini", "[mouse]\n5\n" + std::string(ConfigSettings::kMaxFileSize, ' '));
    EXPECT_FALSE(s.load((dir.path / "big.ini").string()));
    EXPECT_EQ(s, ConfigSettings());
}

TEST(ConfigSettingsWrite, DefaultsWriteTheTwelveSectionsInOrder)
{
    // The defaults as text: the keys line carries 35 values, and booleans are written in lower
    // case.
    EXPECT_EQ(ConfigSettings().toText(),
              "[debug]\nfalse\n[gamma]\n5\n[display]\n640,480,16,60,0,false,false\n"
              "[keys]\n90,83,68,81,32,17,1,34,35,36,33,45,46,75,2,79,16,114,115,113,112,122,82,49,50,51,52,53,"
              "54,55,13,9,84,48,117\n"
              "[server_xml]\nlocalhost\n[server_tchat]\nlocalhost\n[mouse]\n120\n[music_on]\ntrue\n"
              "[viseur]\n10,0,false,true\n[armes]\n3,3,3,3,3,3,3\n[sound]\n100,100\n[tenues]\n0,0\n");
}

TEST(ConfigSettingsWrite, RoundTripKeepsEveryFieldButKeysPast35)
{
    TempDir dir;
    ConfigSettings s;
    // A negative fpsLimit and the top crosshair value of 16 must both survive the round trip
    // unchanged.
    s.debug = true; s.gamma = 2; s.width = 1280; s.height = 1024; s.colourDepth = 32; s.fpsLimit = -5;
    s.refreshRate = 75; s.vsync = true; s.fullscreen = true; s.mouse = 240; s.musicOn = false;
    s.crosshair = 16; s.crosshairSize = 1; s.progressiveZoom = true; s.permanentZoom = false;
    s.soundVolume = 33; s.musicVolume = 0; s.outfit[0] = 6; s.outfit[1] = 4;
    // i % 4 keeps weapon choices in 0 to 3, and (i * 7) % 256 below keeps keys in 0 to 255, the
    // ranges the reader clamps to, so each written value reads back as itself.
    for (int i = 0; i < 7; ++i)
        s.weaponChoice[i] = i % 4;
    for (int i = 0; i < 100; ++i)
        s.keys[i] = (i * 7) % 256;
    std::strcpy(s.accountServer, "comptes.example:8080");
    std::strcpy(s.chatServer, "tchat.example");
    const fs::path file = dir.path / "config.ini";
    ASSERT_TRUE(s.saveTo(file.string()));

    ConfigSettings back(file.string());
    // Only entries below kKeyBindingCount are written, and the record read back holds 0 beyond
    // them, so s is cleared there before the comparison.
    for (int i = kKeyBindingCount; i < 100; ++i)
        s.keys[i] = 0;
    EXPECT_EQ(back, s);
}

TEST(ConfigSettingsWrite, SaveWritesDataConfigIniAndReportsFailure)
{
    TempDir dir;
    const fs::path old = fs::current_path();
    // save writes through a relative path, so the test moves into the temporary folder; with no
    // data folder there yet, the first save must fail.
    fs::current_path(dir.path);
    ConfigSettings s;
    EXPECT_FALSE(s.save()) << "no data folder";
    fs::create_directory("data");
    s.gamma = 1;
    EXPECT_TRUE(s.save());
    EXPECT_EQ(ConfigSettings("data/config.ini").gamma, 1);
    // The working folder is restored before the last check; EXPECT failures do not return, so this
    // line runs whatever happened above.
    fs::current_path(old);
    // Exactly one entry in data, the config.ini itself, with no leftover temporary file.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path / "data"), fs::directory_iterator()), 1);
}

TEST(ConfigSettingsWrite, FailedWriteLeavesThePreviousFileWhole)
{
    TempDir dir;
    const fs::path file = dir.path / "config.ini";
    // The old file holds the default text, and the new record differs only in width, so any
    // partial write would show up as changed bytes.
    const std::string previous = ConfigSettings().toText();
    writeFile(file, previous);

    // A file-size limit makes the write fail part-way, as a full disk would.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved;
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // With files limited to 16 bytes and SIGXFSZ ignored, a write past 16 bytes fails with an
    // error instead of ending the process; the full text is far longer than that.
    small.rlim_cur = 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    ConfigSettings changed;
    changed.width = 320;
    // saveTo runs under the limit, and the old limit is restored on the very next line, before any
    // check reads files.
    const bool ok = changed.saveTo(file.string());
    ::setrlimit(RLIMIT_FSIZE, &saved);

    EXPECT_FALSE(ok);
    EXPECT_EQ(readFile(file), previous);
    // One entry means the folder holds only config.ini.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1) << "temporary file left";
}

TEST(ConfigSettingsGenerator, ShipsACompleteFileWithDebugOff)
{
    TempDir dir;
    mkdata::writeConfigIni(dir.path);
    const std::string text = readFile(dir.path / "config.ini");
    // Each of the twelve tags must appear followed by a line break, that is, on its own line.
    for (const char* tag : {"[debug]", "[gamma]", "[display]", "[keys]", "[server_xml]", "[server_tchat]", "[mouse]",
                            "[music_on]", "[viseur]", "[armes]", "[sound]", "[tenues]"})
        EXPECT_NE(text.find(std::string(tag) + "\n"), std::string::npos) << tag;
    ConfigSettings s((dir.path / "config.ini").string());
    EXPECT_EQ(s, mkdata::shippedConfig());
    EXPECT_FALSE(s.debug); // a new player sees the game's own texts, not the debug captions
    // The shipped display line differs from the default 640,480,16 in size and colour depth.
    EXPECT_EQ(text.find("[display]\n800,600,32,60,0,false,false\n") != std::string::npos, true);
}

} // namespace

TEST(ConfigSettingsGenerator, RebuildingTheDataKeepsThePlayersSettings)
{
    TempDir dir;
    mkdata::writeConfigIni(dir.path);
    // Starting from the shipped record makes width, height and key 0 the only edits.
    ConfigSettings mine = mkdata::shippedConfig();
    mine.width = 1024;
    mine.height = 768;
    mine.keys[0] = 87;
    ASSERT_TRUE(mine.saveTo((dir.path / "config.ini").string()));
    const std::string edited = readFile(dir.path / "config.ini");

    // The second run must leave the saved file byte for byte as the player edited it.
    mkdata::writeConfigIni(dir.path); // what every rebuild of the data set runs
    EXPECT_EQ(readFile(dir.path / "config.ini"), edited);
}
