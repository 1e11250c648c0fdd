// The settings window: controls filled from config.ini, no write before a save, pictures, failed saves.
#include "config_tool/config_window.h"
#include "config_tool/key_button.h"
#include "config_tool/tool_fixture.h"
#include "support/wait_deadlines.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <functional>

#include <sys/stat.h>

namespace {

// Colour of one 32-pixel cell of the crosshair sheet. Red grows with the row and green with the
// column, so every cell differs; for example, cellColour(3, 2) is (200, 140, 40).
QColor cellColour(int row, int column)
{
    return QColor(20 + row * 60, 20 + column * 60, 40);
}

// A 4 x 4 crosshair sheet whose cells each have their own colour and a pure blue centre.
void writeCrosshairSheet(const ToolFolder& folder)
{
    // Each side of 128 pixels holds four 32-pixel cells, and y / 32 and x / 32 give the row and
    // column. For example, pixel (70, 10) falls in row 0, column 2.
    QImage sheet(128, 128, QImage::Format_RGB32);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
            sheet.setPixelColor(x, y, cellColour(y / 32, x / 32));
    // Colours only the middle pixel of each cell, at (c*32+16, r*32+16), so the corner pixel of a
    // cell still shows its own colour.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            sheet.setPixelColor(c * 32 + 16, r * 32 + 16, QColor(0, 0, 255));
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    // Encoded as BMP in memory because the tool is expected to read the sheet from a .bmp path.
    sheet.save(&buffer, "BMP");
    folder.write("data/img/viseurs/lescroix.bmp", bmp);
}

// A flat-coloured picture of the given size, so tests can compare the size the window shows it at.
void writePng(const ToolFolder& folder, const QString& path, int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(90, 120, 30));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    folder.write(path, png);
}

// findChildren searches all descendants, not only direct children. This returns the first match in
// that order, or nullptr, and most callers dereference the result directly.
template <class T>
T* findWhere(QWidget& root, const std::function<bool(T*)>& match)
{
    for (T* w : root.findChildren<T*>())
        if (match(w))
            return w;
    return nullptr;
}

QPushButton* pushButton(QWidget& root, const QString& text)
{
    return findWhere<QPushButton>(root, [&](QPushButton* b) { return b->text() == text; });
}

// The suffix tells the display boxes apart: " bits", " FPS" and " Hz" each pick one box.
QSpinBox* spinWithSuffix(QWidget& root, const QString& suffix)
{
    return findWhere<QSpinBox>(root, [&](QSpinBox* s) { return s->suffix() == suffix; });
}

// Sliders are told apart by their maximum. The one with 240 is the mouse setting, since setting it
// changes record().mouse().
QSlider* sliderWithMaximum(QWidget& root, int maximum)
{
    return findWhere<QSlider>(root, [&](QSlider* s) { return s->maximum() == maximum; });
}

// Matches on any item the combo holds, not its current text, so "640 x 480" finds the resolution
// box even while it shows another size.
QComboBox* comboHolding(QWidget& root, const QString& item)
{
    return findWhere<QComboBox>(root, [&](QComboBox* c) { return c->findText(item) >= 0; });
}

// Runs trigger while answering the first modal message box; returns its text (empty when none came).
QString answerMessageBox(const std::function<void()>& trigger)
{
    // A modal box blocks inside trigger() in its own event loop, and that loop still fires this
    // timer. Each tick accepts whatever message box is the active modal widget and keeps its text.
    QString text;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            text = box->text();
            box->accept();
        }
    });
    poll.start();
    trigger();
    poll.stop();
    return text;
}

// Uses CRLF line ends, a leading comment line, an extra display field, a short keys list and an
// arme value of 9 outside the weapon choices. This lets tests check that values the controls
// cannot show survive opening and saving.
const QByteArray userFile =
    "// réglages de Paul\r\n[debug]\r\ntrue\r\n[display]\r\n1366,768,16,30,75,true,false,extra\r\n"
    "[keys]\r\n90,83,68,81\r\n[mouse]\r\n300\r\n[viseur]\r\n16,0,false,true\r\n[armes]\r\n0,1,2,3,9\r\n"
    "[server_xml]\r\ncomptes.exemple.fr\r\n[tenues]\r\n2,6\r\n";

// With no config.ini present, every control must show its default, and building the window alone
// must not create the file.
TEST(ConfigWindowTest, OpensOnTheDefaultsWithoutConfigFile)
{
    ToolFolder folder;
    ConfigWindow win;
    EXPECT_EQ(win.windowTitle(), QStringLiteral("Utilitaire de configuration de Vantorelle"));
    EXPECT_EQ(comboHolding(win, "640 x 480")->currentText(), QStringLiteral("640 x 480"));
    EXPECT_EQ(spinWithSuffix(win, " bits")->value(), 32);
    EXPECT_EQ(spinWithSuffix(win, " FPS")->value(), 60);
    EXPECT_EQ(spinWithSuffix(win, " Hz")->value(), 60);
    EXPECT_EQ(sliderWithMaximum(win, 8)->value(), 5);
    EXPECT_EQ(sliderWithMaximum(win, 240)->value(), 120);
    EXPECT_EQ(comboHolding(win, "petit")->currentText(), QStringLiteral("petit"));
    EXPECT_EQ(comboHolding(win, "agtx")->currentText(), QStringLiteral("agtx"));
    EXPECT_EQ(comboHolding(win, "wolfgang")->currentText(), QStringLiteral("anarchiste"));
    const char* chosen[] = {"Colt", "SPAS", "AK-47", "M249", "M4", "Silver-AWP", "plasma"};
    for (int c = 0; c < 7; ++c)
        EXPECT_EQ(win.armeCombo(c)->currentText(), QString::fromLatin1(chosen[c]));
    // Adds the bools as 0 or 1, so the total is the number of ticked boxes.
    int ticked = 0;
    for (QCheckBox* box : win.findChildren<QCheckBox*>())
        ticked += box->isChecked();
    EXPECT_EQ(ticked, 1);

    ASSERT_EQ(win.tabs()->count(), 3);
    EXPECT_EQ(win.tabs()->tabText(0), QStringLiteral("divers"));
    EXPECT_EQ(win.tabs()->tabText(1), QStringLiteral("touches"));
    EXPECT_EQ(win.tabs()->tabText(2), QStringLiteral("armes"));
    EXPECT_EQ(win.tabs()->currentIndex(), 0);
    // One key button per action. The default [keys] line in defaultConfigText also has 35 values.
    EXPECT_EQ(win.findChildren<QKeyButton*>().size(), 35);
    for (const char* action : ConfigWindow::actionNames)
        EXPECT_NE(win.keyButton(QString::fromLatin1(action)), nullptr) << action;
    EXPECT_EQ(win.keyButton("message_spec")->text(), QStringLiteral("0"));
    EXPECT_NE(findWhere<QLabel>(win, [](QLabel* l) { return l->text() == QStringLiteral("Tchat équipe:"); }), nullptr);
    EXPECT_NE(findWhere<QLabel>(win, [](QLabel* l) { return l->text() == QStringLiteral("Switch:"); }), nullptr);
    // An '&' in a row label is shown, not taken as a shortcut mark.
    QLabel* scoreLabel = findWhere<QLabel>(win, [](QLabel* l) { return l->text() == QStringLiteral("Score & fps:"); });
    ASSERT_NE(scoreLabel, nullptr);
    EXPECT_EQ(scoreLabel->buddy(), nullptr);
    EXPECT_FALSE(QFile::exists("data/config.ini"));
}

// The two scoped windows are left once by Annuler and once by close(). After both are destroyed,
// the file must still match userFile exactly, including the comment line and CRLF ends.
TEST(ConfigWindowTest, OpeningAndLeavingKeepsConfigIniByteForByte)
{
    ToolFolder folder;
    folder.write("data/config.ini", userFile);
    // Read straight from the file, this gives the reference for what the window's record must hold
    // before any edit.
    const ToolSettings fresh("data/config.ini");
    {
        ConfigWindow win;
        win.show();
        // The record is as read: no slot ran while the controls took their values.
        EXPECT_EQ(win.record().toText(), fresh.toText());
        // What the file holds is what the controls show, even outside their usual choices.
        EXPECT_EQ(comboHolding(win, "640 x 480")->currentText(), QStringLiteral("1366 x 768"));
        EXPECT_EQ(spinWithSuffix(win, " FPS")->text(), QStringLiteral("30 FPS"));
        EXPECT_EQ(sliderWithMaximum(win, 240)->value(), 240);
        // A stored value of 9 matches no weapon item, so the combo shows no selection instead of a
        // substitute.
        EXPECT_EQ(win.armeCombo(4)->currentIndex(), -1);
        QTest::mouseClick(pushButton(win, "Annuler"), Qt::LeftButton);
        EXPECT_FALSE(win.isVisible());
    }
    {
        ConfigWindow win;
        win.show();
        win.close();
    }
    EXPECT_EQ(folder.read("data/config.ini"), userFile);

    // Each [display] pair must select the listed combo index. 1366,768 sits at 24, one after
    // 2560,1600 at 23, and the earlier check shows its text as "1366 x 768".
    const struct {
        QByteArray display;
        int index;
    } sizes[] = {{"1024,768", 6}, {"2560,1600", 23}, {"1366,768", 24}};
    // The same folder is reused, and each pass overwrites config.ini with only a [display]
    // section.
    for (const auto& s : sizes) {
        folder.write("data/config.ini", "[display]\n" + s.display + "\n");
        ConfigWindow win;
        EXPECT_EQ(comboHolding(win, "640 x 480")->currentIndex(), s.index) << s.display.constData();
    }
}

TEST(ConfigWindowTest, WhatTheWindowShowsIsWhatASaveWrites)
{
    // Each case pairs a [display] line with what the window shows and what Appliquer writes. A
    // refresh of 0 shows as "auto" and saves as 0. A width of 100000 or 0 falls back to 640 x 480,
    // and the refresh rate is kept. 1366 x 768 at 120 Hz survives the round trip unchanged.
    struct Case {
        QByteArray display;
        QString size, hz;
        int savedWidth, savedHz;
    } cases[] = {
        {"800,600,32,60,0", "800 x 600", "auto", 800, 0},
        {"100000,600,32,60,75", "640 x 480", "75 Hz", 640, 75},
        {"0,0,32,60,60", "640 x 480", "60 Hz", 640, 60},
        {"1366,768,32,60,120", "1366 x 768", "120 Hz", 1366, 120},
    };
    for (const Case& c : cases) {
        // A new folder per case, so each save starts from that case's file alone.
        ToolFolder folder;
        folder.write("data/config.ini", "[display]\n" + c.display + "\n");
        ConfigWindow win;
        win.show();
        EXPECT_EQ(comboHolding(win, "640 x 480")->currentText(), c.size) << c.display.constData();
        EXPECT_EQ(spinWithSuffix(win, " Hz")->text(), c.hz) << c.display.constData();
        QTest::mouseClick(pushButton(win, "Appliquer"), Qt::LeftButton);
        const ToolSettings saved("data/config.ini");
        EXPECT_EQ(saved.width(), c.savedWidth) << c.display.constData();
        EXPECT_EQ(saved.hz(), c.savedHz) << c.display.constData();
    }

    // "auto" is a step of the box: stepping up from it gives 50 Hz, stepping back gives 0 again.
    ToolFolder folder;
    folder.write("data/config.ini", "[display]\n800,600,32,60,0\n");
    ConfigWindow win;
    QSpinBox* hz = spinWithSuffix(win, " Hz");
    hz->stepUp();
    // The record follows the box at once, with no save.
    EXPECT_EQ(win.record().hz(), 50);
    hz->stepDown();
    EXPECT_EQ(win.record().hz(), 0);
}

TEST(ConfigWindowTest, ControlsWriteTheRecordAndOnlySavingWritesTheFile)
{
    ToolFolder folder;
    folder.write("data/config.ini", userFile);
    ConfigWindow win;
    win.show();

    // Editing controls updates win.record() immediately. The file stays as written until a button
    // saves.
    sliderWithMaximum(win, 240)->setValue(77);
    // userFile sets only [server_xml], so the edit still showing "localhost" is the chat server,
    // as the serverTchat() check confirms.
    findWhere<QLineEdit>(win, [](QLineEdit* e) { return e->text() == QStringLiteral("localhost"); })->setText("tchat.fr");
    EXPECT_EQ(win.record().mouse(), 77);
    EXPECT_EQ(win.record().serverTchat(), QStringLiteral("tchat.fr"));
    EXPECT_EQ(folder.read("data/config.ini"), userFile);

    QTest::mouseClick(pushButton(win, "Appliquer"), Qt::LeftButton);
    // Appliquer saves and leaves the window open. Enregistrer, further down, saves and hides it.
    EXPECT_TRUE(win.isVisible());
    const ToolSettings applied("data/config.ini");
    EXPECT_EQ(applied.mouse(), 77);
    EXPECT_EQ(applied.serverTchat(), QStringLiteral("tchat.fr"));
    // Values the controls cannot show go back as they were read.
    EXPECT_EQ(applied.width(), 1366);
    EXPECT_EQ(applied.fps(), 30);
    EXPECT_EQ(applied.arme(4), 9);

    // Index 6 is 1024 x 768, as in the sizes table of the previous test. Annuler drops this
    // change, so the saved width stays 1366.
    comboHolding(win, "640 x 480")->setCurrentIndex(6);
    QTest::mouseClick(pushButton(win, "Annuler"), Qt::LeftButton);
    EXPECT_EQ(ToolSettings("data/config.ini").width(), 1366);

    // A new window rereads the file Appliquer wrote. Enregistrer then writes 1024 x 768 and hides
    // the window.
    ConfigWindow again;
    again.show();
    comboHolding(again, "640 x 480")->setCurrentIndex(6);
    QTest::mouseClick(pushButton(again, "Enregistrer"), Qt::LeftButton);
    EXPECT_FALSE(again.isVisible());
    EXPECT_EQ(ToolSettings("data/config.ini").width(), 1024);
    EXPECT_EQ(ToolSettings("data/config.ini").height(), 768);
}

// The checks are consistent with cells numbered 1 to 16 row by row: 16 is row 3, column 3, 1 is
// row 0, column 0, and 15 is row 3, column 2. "->" from 16 wraps to 1, and "<-" from 1 wraps to
// 16.
TEST(ConfigWindowTest, CrosshairWrapsAndShowsItsCell)
{
    ToolFolder folder;
    writeCrosshairSheet(folder);
    folder.write("data/config.ini", "[viseur]\n16,0,false,true\n");
    ConfigWindow win;
    // The top-left pixel is away from the blue centre, so its colour identifies which sheet cell
    // is shown.
    auto cornerColour = [&] { return win.crosshairCell()->toImage().pixelColor(0, 0); };
    ASSERT_NE(win.crosshairCell(), nullptr);
    EXPECT_EQ(cornerColour(), cellColour(3, 3));
    // The second [viseur] field is the size index. Size 0 gives a margin of 48 here, size 1 gives
    // 32 in the next test, and size 2 gives 0 below.
    EXPECT_EQ(win.crosshairLabel()->margin(), 48);

    QTest::mouseClick(pushButton(win, "->"), Qt::LeftButton);
    EXPECT_EQ(win.record().viseur(), 1);
    EXPECT_EQ(cornerColour(), cellColour(0, 0));
    // The pure blue centre is see-through.
    EXPECT_EQ(win.crosshairCell()->toImage().pixelColor(16, 16).alpha(), 0);
    QTest::mouseClick(pushButton(win, "<-"), Qt::LeftButton);
    EXPECT_EQ(win.record().viseur(), 16);
    QTest::mouseClick(pushButton(win, "<-"), Qt::LeftButton);
    EXPECT_EQ(win.record().viseur(), 15);
    EXPECT_EQ(cornerColour(), cellColour(3, 2));

    comboHolding(win, "grand")->setCurrentIndex(2);
    EXPECT_EQ(win.record().tailleViseur(), 2);
    EXPECT_EQ(win.crosshairLabel()->margin(), 0);
}

TEST(ConfigWindowTest, CrosshairOutsideTheSheetOrMissingSheetDoesNotBreak)
{
    ToolFolder folder;
    // 2147483647 is the largest int, an index far past the 16 cells, and the line has only two
    // fields.
    folder.write("data/config.ini", "[viseur]\n2147483647,1\n");
    ConfigWindow win; // no sheet: a placeholder is shown
    ASSERT_NE(win.crosshairCell(), nullptr);
    EXPECT_FALSE(win.crosshairCell()->isNull());
    // The sheet is written after the first window is built, so only withSheet can load it.
    writeCrosshairSheet(folder);
    ConfigWindow withSheet;
    EXPECT_EQ(withSheet.crosshairLabel()->margin(), 32);
    QTest::mouseClick(pushButton(withSheet, "->"), Qt::LeftButton);
    // From an out-of-range index, "->" lands on 1 rather than overflowing.
    EXPECT_EQ(withSheet.record().viseur(), 1);
}

TEST(ConfigWindowTest, WeaponLevelCaptionAndPictures)
{
    ToolFolder folder;
    // Only the Colt thumbnail and one outfit picture exist, so every other picture must come from
    // a placeholder.
    writePng(folder, "data/weapons/thumbs/Colt.png", 200, 50);
    writePng(folder, "data/img/tenues/equipe1/agtx.png", 96, 192);
    ConfigWindow win;
    EXPECT_EQ(win.armeImage(0)->pixmap(Qt::ReturnByValue).size(), QSize(200, 50));
    // The default level 3 shows as red "Niveau 4". Index 0 shows black "Niveau 1" and index 2 blue
    // "Niveau 3", so the caption number is the index plus one.
    EXPECT_TRUE(win.armeLevel(0)->text().contains(QStringLiteral("color: red;\">Niveau 4</b>")));

    win.armeCombo(0)->setCurrentIndex(0);
    EXPECT_EQ(win.record().arme(0), 0);
    EXPECT_EQ(win.armeLevel(0)->text(), QStringLiteral("<b style=\"color: black;\">Niveau 1</b>"));
    // The caption is a child of the picture label, so it is drawn over the thumbnail.
    EXPECT_EQ(win.armeLevel(0)->parentWidget(), win.armeImage(0));
    // USP has no thumbnail: a placeholder keeps the row's shape.
    
    EXPECT_FALSE(win.armeImage(0)->pixmap(Qt::ReturnByValue).isNull());
    win.armeCombo(5)->setCurrentIndex(2);
    EXPECT_TRUE(win.armeLevel(5)->text().contains(QStringLiteral("color: blue;\">Niveau 3")));

    // The 96 x 192 outfit picture is shown at 64 x 128, keeping its ratio. Outfit 2 has no file
    // written and shows at 128 x 128.
    EXPECT_EQ(win.tenueLabel(1)->pixmap(Qt::ReturnByValue).size(), QSize(64, 128));
    EXPECT_EQ(win.tenueLabel(2)->pixmap(Qt::ReturnByValue).size(), QSize(128, 128));
    comboHolding(win, "wolfgang")->setCurrentIndex(6);
    EXPECT_EQ(win.record().tenue2(), 6);
}

// The file is made read-only for its owner. Both Appliquer and Enregistrer must report failure,
// the failed Enregistrer keeps the window open, the record keeps the edit, and the bytes stay
// unchanged.
TEST(ConfigWindowTest, UnwritableConfigIsReportedAndKeptAsItWas)
{
    ToolFolder folder;
    folder.write("data/config.ini", userFile);
    QFile::setPermissions(folder.path("data/config.ini"), QFileDevice::ReadOwner);
    ConfigWindow win;
    win.show();
    sliderWithMaximum(win, 240)->setValue(10);

    const QString applied = answerMessageBox([&] { QTest::mouseClick(pushButton(win, "Appliquer"), Qt::LeftButton); });
    EXPECT_TRUE(applied.contains(QStringLiteral("Impossible d'enregistrer data/config.ini"))) << applied.toStdString();
    const QString saved = answerMessageBox([&] { QTest::mouseClick(pushButton(win, "Enregistrer"), Qt::LeftButton); });
    EXPECT_FALSE(saved.isEmpty());
    EXPECT_TRUE(win.isVisible());
    EXPECT_EQ(win.record().mouse(), 10);
    QFile::setPermissions(folder.path("data/config.ini"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(folder.read("data/config.ini"), userFile);
}

// A pipe where the save's temporary goes (a shared folder): the save fails at once and the box says why in
// French, never in the system's English words.
TEST(ConfigWindowTest, APipeInTheSavesWayIsReportedInFrench)
{
    ToolFolder folder;
    folder.write("data/config.ini", userFile);
    // A FIFO takes the name ".config.ini.tmp" inside data/, the path the save is expected to use
    // for its temporary file.
    ASSERT_EQ(::mkfifo(folder.path("data/.config.ini.tmp").toLocal8Bit().constData(), 0600), 0);
    ConfigWindow win;
    win.show();
    sliderWithMaximum(win, 240)->setValue(10);

    const QString applied = answerMessageBox([&] { QTest::mouseClick(pushButton(win, "Appliquer"), Qt::LeftButton); });
    EXPECT_EQ(applied, QStringLiteral("Impossible d'enregistrer data/config.ini (nom du fichier temporaire deja pris).\n"
                                      "Le fichier n'a pas été modifié."));
    // The save stopped before touching config.ini.
    EXPECT_EQ(folder.read("data/config.ini"), userFile);
}

// A pipe named config.ini (nobody writes into it): the window opens on the defaults at once, says so over
// itself in the game's words, and leaves the pipe alone until a save puts a file in its place.
TEST(ConfigWindowTest, AConfigThatIsNoFileIsNamedAndLeftUntilASave)
{
    ToolFolder folder;
    const QByteArray config = folder.path("data/config.ini").toLocal8Bit();
    ASSERT_EQ(::mkfifo(config.constData(), 0644), 0);
    // Polls for up to testsupport::kGenerousWaitMs until a QMessageBox child of the window is
    // visible, and returns null on timeout. The notice is looked up as a child because window
    // construction and show() return without blocking on it.
    auto shownNotice = [](ConfigWindow& win) -> QMessageBox* {
        QMessageBox* box = nullptr;
        const bool shown = QTest::qWaitFor([&] {
            box = win.findChild<QMessageBox*>();
            return box && box->isVisible();
        }, testsupport::kGenerousWaitMs);
        return shown ? box : nullptr;
    };
    {
        ConfigWindow win;
        win.show();
        QMessageBox* box = shownNotice(win);
        ASSERT_NE(box, nullptr) << "nothing said about data/config.ini";
        EXPECT_EQ(box->text(), QStringLiteral("data/config.ini illisible (ce n'est pas un fichier lisible) : réglages par défaut utilisés"));
        EXPECT_EQ(box->windowTitle(), win.windowTitle());
        EXPECT_EQ(comboHolding(win, "640 x 480")->currentText(), QStringLiteral("640 x 480"));
        box->accept();
        win.hide();
        win.show(); // said once per window, not at each showing
        for (QMessageBox* shown : win.findChildren<QMessageBox*>())
            EXPECT_FALSE(shown->isVisible());
        QTest::mouseClick(pushButton(win, "Annuler"), Qt::LeftButton);
    }
    // lstat inspects the path itself, so S_ISFIFO proves that leaving through Annuler did not
    // replace the pipe.
    struct stat st {};
    ASSERT_EQ(::lstat(config.constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the file was changed without a save";

    ConfigWindow win;
    win.show();
    QMessageBox* box = shownNotice(win);
    ASSERT_NE(box, nullptr);
    box->accept();
    // Saving over the pipe must raise no message box and must leave a regular file holding the
    // full defaults.
    const QString said = answerMessageBox([&] { QTest::mouseClick(pushButton(win, "Appliquer"), Qt::LeftButton); });
    EXPECT_TRUE(said.isEmpty()) << said.toStdString();
    ASSERT_EQ(::lstat(config.constData(), &st), 0);
    ASSERT_TRUE(S_ISREG(st.st_mode)) << "the save left the pipe";
    EXPECT_EQ(folder.read("data/config.ini"), QByteArray(defaultConfigText()));
}

} // namespace
