// config.ini reader and writer of the settings tool: golden default save, round trip, edge files, failed saves.
#include "config_tool/tool_settings.h"
#include "config_tool/tool_fixture.h"

#include <QFile>

#include <sys/stat.h>

#include <climits>
#include <functional>
#include <string>

namespace {

// Text is passed as a pointer and a length, so an embedded NUL reaches the reader instead of
// ending the input.
ToolSettings parse(const std::string& text)
{
    ToolSettings s;
    s.readText(text.data(), text.size());
    return s;
}

// With no file the record holds the 35 default keys, and saving writes exactly defaultConfigText.
TEST(ToolSettingsFile, MissingFileSavesTheGoldenDefaults)
{
    ToolFolder folder;
    ToolSettings s("data/config.ini");
    EXPECT_EQ(s.keyVector().size(), 35);
    ASSERT_TRUE(s.save().ok);
    EXPECT_EQ(folder.read("data/config.ini"), QByteArray(defaultConfigText()));
}

TEST(ToolSettingsFile, ReadSaveReadGivesTheSameRecordAndBytes)
{
    ToolFolder folder;
    // This must be laid out exactly as the writer emits it, because the saved bytes are compared
    // with it. Its keys line has 35 values, the default count.
    const QByteArray original =
        "[debug]\ntrue\n[gamma]\n2\n[display]\n1024,768,16,85,75,true,true\n"
        "[keys]\n1,2,4,5,6,255,97,49,165,164,16,17,90,81,83,68,112,113,114,115,116,117,118,119,120,121,122,123,"
        "13,9,84,59,32,8,27\n"
        "[server_xml]\ncomptes.exemple.fr\n[server_tchat]\ntchat.exemple.fr:2001\n[mouse]\n-7\n[music_on]\nfalse\n"
        "[viseur]\n16,2,true,false\n[armes]\n0,1,2,3,0,1,2\n[sound]\n12,0\n[tenues]\n6,5\n";
    folder.write("data/config.ini", original);
    ToolSettings first("data/config.ini");
    ASSERT_TRUE(first.save().ok);
    EXPECT_EQ(folder.read("data/config.ini"), original);
    ToolSettings second("data/config.ini");
    EXPECT_EQ(second.toText(), first.toText());
    EXPECT_EQ(second.keyVector(), first.keyVector());
    EXPECT_EQ(second.serverTchat(), QStringLiteral("tchat.exemple.fr:2001"));
    EXPECT_FALSE(second.musicOn());
    EXPECT_EQ(second.mouse(), -7);
}

struct EdgeCase {
    const char* name;
    std::string text;
    std::function<void(const ToolSettings&)> check;
};

TEST(ToolSettingsFile, EdgeFiles)
{
    const std::string longHost(300, 'h');
    // sizeof - 1 keeps the NUL inside the text and drops only the terminating one.
    static const char nulText[] = "[mouse]\n5\0 9\n[gamma]\n2\n";
    // Values 200 to 349, with a trailing comma.
    std::string manyKeys = "[keys]\n";
    for (int i = 0; i < 150; ++i)
        manyKeys += std::to_string(200 + i) + ",";
    const EdgeCase cases[] = {
        {"gamma 12 on the tag line is clamped to 8", "[gamma] 12", [](auto& s) { EXPECT_EQ(s.gamma(), 8); }},
        {"negative gamma is clamped to 0", "[gamma]\n-3\n", [](auto& s) { EXPECT_EQ(s.gamma(), 0); }},
        {"display with two values keeps the rest", "[display]\n800,600\n",
         [](auto& s) {
             EXPECT_EQ(s.width(), 800);
             EXPECT_EQ(s.height(), 600);
             // The two missing display values keep their defaults, 32 and 60.
             EXPECT_EQ(s.bpp(), 32);
             EXPECT_EQ(s.hz(), 60);
         }},
        {"key=value pairs are two values", "[display]\n1024=768\n",
         [](auto& s) {
             EXPECT_EQ(s.width(), 1024);
             EXPECT_EQ(s.height(), 768);
         }},
        {"a second full display section is ignored", "[display]\n800,600,16,70,70,true,true\n[display]\n1,2,3,4,5,false,false\n",
         [](auto& s) {
             EXPECT_EQ(s.width(), 800);
             EXPECT_EQ(s.fps(), 70);
             EXPECT_TRUE(s.fullscreen());
         }},
        {"a repeated section goes on at its counter", "[display]\n800\n[gamma]\n3\n[display]\n600\n",
         [](auto& s) {
             EXPECT_EQ(s.width(), 800);
             EXPECT_EQ(s.height(), 600);
         }},
        {"value line without its tag belongs to the section before", "[gamma]\n4\n1024,768,16,60,60,false,false\n[sound]\n5\n",
         [](auto& s) {
             // The untagged line leaves gamma at 0 and width at its default 640, while the sound
             // section after it is still read.
             EXPECT_EQ(s.gamma(), 0);
             EXPECT_EQ(s.width(), 640);
             EXPECT_EQ(s.volumeSound(), 5);
             EXPECT_EQ(s.volumeMusic(), 100);
         }},
        {"twenty keys keep the other defaults", "[keys]\n1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1\n",
         [](auto& s) {
             EXPECT_EQ(s.keySlot(19), 1);
             // Slots past the twentieth keep their defaults, for example 112 and 48.
             EXPECT_EQ(s.keySlot(20), 112);
             EXPECT_EQ(s.keySlot(33), 48);
         }},
        {"150 keys fill 100 slots and stop", manyKeys + "\n[mouse]\n9\n",
         [](auto& s) {
             // Slots 0 to 99 take 200 to 299, the other fifty values are dropped, and the mouse
             // section after them is still read.
             EXPECT_EQ(s.keySlot(0), 200);
             EXPECT_EQ(s.keySlot(99), 299);
             EXPECT_EQ(s.mouse(), 9);
         }},
        {"a second armes section does not write past the seven categories", "[armes]\n0,1,2,3,0,1,2\n[armes]\n1,1,1,1,1,1,1,1\n[tenues]\n4,5\n",
         [](auto& s) {
             // The second section's eighth value does not reach the tenues, which are still read
             // as 4 and 5.
             EXPECT_EQ(s.arme(0), 0);
             EXPECT_EQ(s.arme(6), 2);
             EXPECT_EQ(s.tenue1(), 4);
             EXPECT_EQ(s.tenue2(), 5);
         }},
        {"a 300-byte host is cut to 99 bytes", "[server_xml]\n" + longHost + "\n[server_tchat]\nchat\n",
         [&](auto& s) {
             EXPECT_EQ(s.serverXml(), QString::fromStdString(longHost.substr(0, 99)));
             EXPECT_EQ(s.serverTchat(), QStringLiteral("chat"));
         }},
        {"two words under a host leave the second", "[server_xml]\nun deux\n", [](auto& s) { EXPECT_EQ(s.serverXml(), QStringLiteral("deux")); }},
        {"booleans: only true and TRUE", "[debug]\nTrue\n[viseur]\n3,1,TRUE,1\n",
         [](auto& s) {
             // "True" is not accepted, "TRUE" sets zoom, and "1" leaves zoomPerm false.
             EXPECT_FALSE(s.debug());
             EXPECT_TRUE(s.zoom());
             EXPECT_FALSE(s.zoomPerm());
         }},
        {"music_on is false only for false and FALSE", "[music_on]\nnon\n", [](auto& s) { EXPECT_TRUE(s.musicOn()); }},
        {"music_on FALSE", "[music_on]\nFALSE\n", [](auto& s) { EXPECT_FALSE(s.musicOn()); }},
        {"comment lines are skipped, a later // is not a comment", "// [mouse] 5\n[mouse]\n7 //x 8\n",
         [](auto& s) { EXPECT_EQ(s.mouse(), 8); }},
        {"tokens before the first tag are ignored, unknown tags are values", "12 [display]\n[keys]\n[Keys],5\n",
         [](auto& s) {
             // "12 [display]" comes before any tag, so the width stays 640. "[Keys]" is no known
             // tag, so it fills slot 0 with 0 and 5 goes to slot 1.
             EXPECT_EQ(s.width(), 640);
             EXPECT_EQ(s.keySlot(0), 0);
             EXPECT_EQ(s.keySlot(1), 5);
         }},
        {"integers are whole tokens in the int32 range", "[display]\n1024,768,800x,+7,2147483648\n[mouse]\n-2147483648\n",
         [](auto& s) {
             // "800x" is not a whole number and 2147483648 is out of range, so both read as 0.
             // "+7" reads as 7, and INT_MIN is accepted.
             EXPECT_EQ(s.bpp(), 0);
             EXPECT_EQ(s.fps(), 7);
             EXPECT_EQ(s.hz(), 0);
             EXPECT_EQ(s.mouse(), INT_MIN);
         }},
        {"CRLF lines; a tab is not a separator", "[mouse]\r\n55\r\n[gamma]\r\n\t3\r\n",
         [](auto& s) {
             EXPECT_EQ(s.mouse(), 55);
             // The tab makes "\t3" unreadable, so gamma is 0.
             EXPECT_EQ(s.gamma(), 0);
         }},
        {"a long line arrives in pieces of 1023 bytes", "[mouse]\n//" + std::string(1021, 'a') + "77\n",
         [](auto& s) { EXPECT_EQ(s.mouse(), 77); }},
        {"a NUL ends its line", std::string(nulText, sizeof nulText - 1),
         [](auto& s) {
             // The 9 after the NUL is lost, but the next line is read as usual.
             EXPECT_EQ(s.mouse(), 5);
             EXPECT_EQ(s.gamma(), 2);
         }},
        {"no sound section leaves both volumes at 100", "[mouse]\n1\n",
         [](auto& s) {
             EXPECT_EQ(s.volumeSound(), 100);
             EXPECT_EQ(s.volumeMusic(), 100);
         }},
    };
    // SCOPED_TRACE adds the case's name to any failure inside check.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.check(parse(c.text));
    }
}

TEST(ToolSettingsFile, AFileThatGivesNoSettingsIsNamedAsTheGameNamesIt)
{
    struct Case {
        const char* name;
        std::function<void(const ToolFolder&)> make;
        QString notice; // after "data/config.ini illisible (", empty when nothing is said
    };
    // Every notice ends with this text after the reason given in the case.
    const QString tail = QStringLiteral(") : réglages par défaut utilisés");
    // A missing file and a readable one both give no notice. A pipe or a folder, an empty file, a
    // file with no section and a 64 MiB file each give their own reason.
    const Case cases[] = {
        {"missing", [](const ToolFolder&) {}, {}},
        {"settings", [](const ToolFolder& f) { f.write("data/config.ini", "[mouse]\n50\n"); }, {}},
        {"pipe", [](const ToolFolder& f) { ASSERT_EQ(::mkfifo(f.path("data/config.ini").toLocal8Bit().constData(), 0644), 0); },
         QStringLiteral("ce n'est pas un fichier lisible")},
        {"folder", [](const ToolFolder& f) { QDir(f.path("data")).mkdir("config.ini"); },
         QStringLiteral("ce n'est pas un fichier lisible")},
        {"empty", [](const ToolFolder& f) { f.write("data/config.ini", ""); }, QStringLiteral("fichier vide")},
        {"comments only", [](const ToolFolder& f) { f.write("data/config.ini", "// rien\n50\n"); },
         QStringLiteral("aucune section de réglages")},
        {"larger than a settings file", [](const ToolFolder& f) {
             QFile file(f.path("data/config.ini"));
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             ASSERT_TRUE(file.resize(64 << 20)); // sparse: costs no disk
         }, QStringLiteral("fichier trop grand")},
    };
    // Each case gets a fresh folder, so no file is left over from the case before.
    for (const Case& c : cases) {
        ToolFolder folder;
        c.make(folder);
        const ToolSettings s("data/config.ini");
        EXPECT_EQ(s.unusedFileNotice(), c.notice.isEmpty() ? QString() : "data/config.ini illisible (" + c.notice + tail)
            << c.name;
        // Whenever a notice is given, the record must be the defaults, compared through the text
        // it would save.
        if (!c.notice.isEmpty()) {
            EXPECT_EQ(s.toText(), QByteArray(defaultConfigText())) << c.name;
        }
    }
}

// Out-of-range values are held at their limits: arme 9 gives 3, -4 gives 0, 250 gives 100 and 7
// gives 6. The 151-character host is cut to 99, and "€" becomes "?" while "ô" is kept.
TEST(ToolSettingsFile, SettersKeepTheirLimits)
{
    ToolSettings s;
    s.setArme(2, 9);
    s.setTailleViseur(-4);
    s.setVolumeMusic(250);
    s.setTenue2(7);
    s.setServerXml(QString(150, QChar('x')) + QStringLiteral("y"));
    s.setServerTchat(QStringLiteral("hôte€"));
    EXPECT_EQ(s.arme(2), 3);
    EXPECT_EQ(s.tailleViseur(), 0);
    EXPECT_EQ(s.volumeMusic(), 100);
    EXPECT_EQ(s.tenue2(), 6);
    EXPECT_EQ(s.serverXml(), QString(99, QChar('x')));
    EXPECT_EQ(s.serverTchat(), QStringLiteral("hôte?"));
}

TEST(ToolSettingsFile, WindowSizesTheGameCannotDrawBecomeTheDefault)
{
    // Widths of 0, negative, 7681, the int32 maximum or beyond the int32 range all give 640×480;
    // 1366×768 and 320×200 are kept.
    const std::pair<const char*, std::pair<int, int>> cases[] = {
        {"100000,600", {640, 480}}, {"2147483647,2147483647", {640, 480}}, {"99999999999,600", {640, 480}},
        {"0,0", {640, 480}},        {"-1024,768", {640, 480}},             {"7681,600", {640, 480}},
        {"1366,768", {1366, 768}},  {"320,200", {320, 200}},
    };
    for (const auto& [display, size] : cases) {
        const ToolSettings s = parse(std::string("[display]\n") + display + "\n");
        EXPECT_EQ(s.width(), size.first) << display;
        EXPECT_EQ(s.height(), size.second) << display;
    }
}

TEST(ToolSettingsFile, FailedSavesLeaveTheFileAsItWas)
{
    ToolFolder folder;
    const QByteArray before = "// mes réglages\n[mouse]\n50\n";
    folder.write("data/config.ini", before);
    ToolSettings s("data/config.ini");
    s.setMouse(200);

    // Removing write permission makes the save fail. The file keeps its bytes, and the data folder
    // holds no other file afterwards.
    QFile::setPermissions(folder.path("data/config.ini"), QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    const SaveResult readOnly = s.save();
    EXPECT_FALSE(readOnly.ok);
    EXPECT_FALSE(readOnly.error.isEmpty());
    EXPECT_EQ(folder.read("data/config.ini"), before);
    EXPECT_EQ(QDir(folder.path("data")).entryList(QDir::Files), QStringList{"config.ini"});

    EXPECT_EQ(readOnly.error, QStringLiteral("pas le droit d'y ecrire"));

    // A link planted at the settings file is replaced; the file it pointed at is never written.
    QFile::setPermissions(folder.path("data/config.ini"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QFile::remove(folder.path("data/config.ini"));
    folder.write("victim.txt", "not yours");
    ASSERT_TRUE(QFile::link(folder.path("victim.txt"), folder.path("data/config.ini")));
    // The save succeeds by replacing the link with a regular file.
    EXPECT_TRUE(s.save().ok);
    EXPECT_EQ(folder.read("victim.txt"), QByteArray("not yours"));
    EXPECT_FALSE(QFileInfo(folder.path("data/config.ini")).isSymLink());
    EXPECT_EQ(ToolSettings("data/config.ini").mouse(), 200);

    // With the data folder gone, the save fails and does not create the folder again.
    QDir(folder.path("data")).removeRecursively();
    EXPECT_FALSE(s.save().ok);
    EXPECT_FALSE(QFile::exists(folder.path("data")));
}

} // namespace
