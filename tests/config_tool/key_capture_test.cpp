// Key capture in the settings window: real key and mouse events during a capture, time-out, close and delete.
#include "config_tool/config_window.h"
#include "config_tool/key_button.h"
#include "config_tool/key_names.h"
#include "config_tool/tool_fixture.h"
#include "support/wait_deadlines.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <set>

namespace {

// Sends a press and then a release with the same key and modifiers straight to the target, so the
// window gets both events whichever widget has focus.
void releaseKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(target, &release);
}

// Returns true only when no QKeyButton under the window is disabled, and also when there are none.
// The time-out test shows the key buttons are disabled during a capture, so this checks that they
// were all re-enabled after it.
bool allKeyButtonsEnabled(ConfigWindow& win)
{
    for (QKeyButton* b : win.findChildren<QKeyButton*>())
        if (!b->isEnabled())
            return false;
    return true;
}

// One capture input: what labels the failure trace, input delivers the event while the capture
// runs, code is the value the button and the record must then hold, and name is the button's
// expected text.
struct CaptureCase {
    const char* what;
    std::function<void(ConfigWindow&)> input;
    int code;
    QString name;
};

// QTest::mouseClick on a key button returns only once the capture has ended. Each input is
// therefore scheduled beforehand on a 60 ms single-shot timer, which fires while the capture is
// still processing events.
TEST(KeyCaptureTest, TakesTheNextKeyOrButton)
{
    ToolFolder folder;
    ConfigWindow win;
    win.setCaptureSliceMs(40); // two seconds at most, should an input get lost
    win.show();
    // The top-row AZERTY symbols store digit codes: & gives 49, shown as "1". Keypad 1 gives 97
    // while top-row 1 gives 49, and the right mouse button is a press on the window, not a key.
    const CaptureCase cases[] = {
        {"Z", [](ConfigWindow& w) { releaseKey(&w, Qt::Key_Z); }, 90, "Z"},
        {"Shift", [](ConfigWindow& w) { releaseKey(&w, Qt::Key_Shift); }, 16, "Shift"},
        {"& of the AZERTY top row", [](ConfigWindow& w) { releaseKey(&w, Qt::Key_Ampersand); }, 49, "1"},
        {"' of the AZERTY top row", [](ConfigWindow& w) { releaseKey(&w, Qt::Key_Apostrophe); }, 52, "4"},
        {"keypad 1", [](ConfigWindow& w) { releaseKey(&w, Qt::Key_1, Qt::KeypadModifier); }, 97, "num 1"},
        {"top-row 1 is the game's top-row code", [](ConfigWindow& w) { releaseKey(&w, Qt::Key_1); }, 49, "1"},
        {"keypad *", [](ConfigWindow& w) { releaseKey(&w, Qt::Key_Asterisk, Qt::KeypadModifier); }, 106, "*"},
        {"comma", [](ConfigWindow& w) { releaseKey(&w, Qt::Key_Comma); }, 188, QStringLiteral("¼")},
        {"right button", [](ConfigWindow& w) { QTest::mousePress(&w, Qt::RightButton); }, 2, "Clic D"},
        {"F6", [](ConfigWindow& w) { releaseKey(&w, Qt::Key_F6); }, 117, "F6"},
        // The AZERTY keys the game's window now records, by their Windows codes.
        {"keypad decimal", [](ConfigWindow& w) { releaseKey(&w, Qt::Key_Period, Qt::KeypadModifier); }, 110, "Inconnu"},
        {"$", [](ConfigWindow& w) { releaseKey(&w, Qt::Key_Dollar); }, 186, QStringLiteral("º")},
        {"u grave", [](ConfigWindow& w) { releaseKey(&w, Qt::Key_Ugrave); }, 192, QStringLiteral("À")},
        {") right of 0", [](ConfigWindow& w) { releaseKey(&w, Qt::Key_ParenRight); }, 219, QStringLiteral("Û")},
        {"!", [](ConfigWindow& w) { releaseKey(&w, Qt::Key_Exclam); }, 223, QStringLiteral("ß")},
    };
    // The loop checks this button against keySlot(0) of the record.
    QKeyButton* button = win.keyButton("avancer");
    // Taken before any capture, so the timer can check that the countdown text keeps the button at
    // its usual width.
    const int width = button->width();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The lambda holds c and button by reference. It runs inside this iteration's mouseClick,
        // before c moves on, and the countdown must still read 5 at that point.
        QTimer::singleShot(60, &win, [&] {
            EXPECT_TRUE(win.isCapturing());
            EXPECT_EQ(button->text(), QStringLiteral("Appuyez...5"));
            EXPECT_EQ(button->width(), width) << "the countdown widened the button";
            c.input(win);
        });
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(button->key(), c.code);
        EXPECT_EQ(button->text(), c.name);
        EXPECT_EQ(win.record().keySlot(0), c.code);
        EXPECT_FALSE(win.isCapturing());
        // The other key buttons were disabled for the capture and must all be usable again.
        EXPECT_TRUE(allKeyButtonsEnabled(win));
    }
    // The capture only changed the record: the file is written by a save.
    EXPECT_FALSE(QFile::exists("data/config.ini"));
}

// Each refused input leaves the sniper binding, 54 in both the button and record slot 28, in
// place. AltGr is simulated as a Control release carrying the Alt modifier.
TEST(KeyCaptureTest, KeysTheGameNeverReceivesAreRefusedAndTheBindingKept)
{
    ToolFolder folder;
    ConfigWindow win;
    win.setCaptureSliceMs(40);
    win.show();
    const std::pair<const char*, std::function<void(ConfigWindow&)>> refused[] = {
        {"Alt", [](ConfigWindow& w) { releaseKey(&w, Qt::Key_Alt); }},
        {"AltGr (Ctrl released with Alt held)", [](ConfigWindow& w) { releaseKey(&w, Qt::Key_Control, Qt::AltModifier); }},
        {"F10", [](ConfigWindow& w) { releaseKey(&w, Qt::Key_F10); }},
        {"Caps Lock", [](ConfigWindow& w) { releaseKey(&w, Qt::Key_CapsLock); }},
        {"Num Lock", [](ConfigWindow& w) { releaseKey(&w, Qt::Key_NumLock); }},
        {"Scroll Lock", [](ConfigWindow& w) { releaseKey(&w, Qt::Key_ScrollLock); }},
        {"Print Screen", [](ConfigWindow& w) { releaseKey(&w, Qt::Key_Print); }},
        {"Meta", [](ConfigWindow& w) { releaseKey(&w, Qt::Key_Meta); }},
        {"key code 0", [](ConfigWindow& w) { releaseKey(&w, 0); }},
        {"middle button", [](ConfigWindow& w) { QTest::mousePress(&w, Qt::MiddleButton); }},
        {"second extra button", [](ConfigWindow& w) { QTest::mousePress(&w, Qt::XButton2); }},
    };
    QKeyButton* button = win.keyButton("sniper");
    for (const auto& [what, input] : refused) {
        SCOPED_TRACE(what);
        const auto& act = input; // a named reference: clang 14 cannot capture a structured binding
        QTimer::singleShot(60, &win, [&] { act(win); });
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(button->text(), QString::fromUtf8(QKeyButton::refusedText));
        EXPECT_EQ(button->key(), 54);
        EXPECT_EQ(win.record().keySlot(28), 54);
        EXPECT_TRUE(allKeyButtonsEnabled(win));
    }
    // The word gives way to the kept key's name.
    QTRY_COMPARE_WITH_TIMEOUT(button->text(), QStringLiteral("6"), 3000);
}

// A left click on the Annuler button during a capture is taken as the left-button binding (1,
// "Clic G"), and the window stays open.
TEST(KeyCaptureTest, AClickOnAnotherControlIsTheBindingNotAClick)
{
    ToolFolder folder;
    ConfigWindow win;
    win.setCaptureSliceMs(40);
    win.show();
    // The button is found by its visible text; if none matches, the ASSERT ends the test.
    QPushButton* cancel = nullptr;
    for (QPushButton* b : win.findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Annuler"))
            cancel = b;
    ASSERT_NE(cancel, nullptr);
    QTimer::singleShot(60, &win, [&] { QTest::mouseClick(cancel, Qt::LeftButton); });
    QTest::mouseClick(win.keyButton("sauter"), Qt::LeftButton);
    EXPECT_TRUE(win.isVisible());
    EXPECT_EQ(win.record().keySlot(4), 1);
    EXPECT_EQ(win.keyButton("sauter")->text(), QStringLiteral("Clic G"));
}

// At the default 100 ms slice, fifty slices are 5 s. At 10 ms they are 500 ms, and the elapsed
// bound requires at least 490 ms.
TEST(KeyCaptureTest, TimesOutAfterFiftySlicesAndKeepsTheBinding)
{
    ToolFolder folder;
    ConfigWindow win;
    EXPECT_EQ(win.captureSliceMs(), 100);
    win.setCaptureSliceMs(10);
    win.show();
    QKeyButton* button = win.keyButton("avancer");
    std::set<QString> shown;
    bool othersDisabled = true;
    // Samples every 2 ms inside the capture's event processing and records only while capturing.
    // This is why "Appuyez...0" must never appear and why both buttons must stay disabled in every
    // sample.
    QTimer watch;
    watch.setInterval(2);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!win.isCapturing())
            return;
        shown.insert(button->text());
        othersDisabled = othersDisabled && !win.keyButton("reculer")->isEnabled() && !button->isEnabled();
    });
    watch.start();
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(button, Qt::LeftButton);
    watch.stop();
    EXPECT_GE(clock.elapsed(), 490);
    EXPECT_TRUE(shown.count("Appuyez...5"));
    EXPECT_TRUE(shown.count("Appuyez...1"));
    EXPECT_FALSE(shown.count("Appuyez...0"));
    EXPECT_TRUE(othersDisabled);
    // After the time-out the default binding, 90 shown as "Z", is unchanged.
    EXPECT_EQ(button->text(), QStringLiteral("Z"));
    EXPECT_EQ(win.record().keySlot(0), 90);
    EXPECT_TRUE(allKeyButtonsEnabled(win));
    EXPECT_FALSE(win.isCapturing());
}

// The capture's own time-out is put at the generous deadline: ending before it, the capture was ended by the
// close or the deletion.
TEST(KeyCaptureTest, ClosingOrDestroyingTheWindowEndsTheCapture)
{
    // Integer division rounds down, so fifty slices never exceed kGenerousWaitMs; a 5000 ms
    // deadline, for example, gives 100 ms slices.
    constexpr int kSliceMs = testsupport::kGenerousWaitMs / 50;
    ToolFolder folder;
    {
        ConfigWindow win;
        win.setCaptureSliceMs(kSliceMs);
        win.show();
        QElapsedTimer clock;
        clock.start();
        // The close comes 30 ms into the capture, so mouseClick must return long before the
        // capture's own time-out.
        QTimer::singleShot(30, &win, [&] { win.close(); });
        QTest::mouseClick(win.keyButton("tirer"), Qt::LeftButton);
        EXPECT_LT(clock.elapsed(), testsupport::kGenerousWaitMs);
        EXPECT_FALSE(win.isVisible());
        EXPECT_EQ(win.keyButton("tirer")->text(), QStringLiteral("Clic G"));
        EXPECT_TRUE(allKeyButtonsEnabled(win));
        EXPECT_FALSE(win.isCapturing());
    }
    {
        // Built on the heap so that it can be deleted while its own button's capture is running.
        auto* win = new ConfigWindow;
        win->setCaptureSliceMs(kSliceMs);
        win->show();
        // The QPointer becomes null when the window is destroyed, so the test can see the deletion
        // without touching the freed window.
        QPointer<ConfigWindow> watch = win;
        // This timer has no context object, so the window's deletion does not cancel it.
        QTimer::singleShot(30, [win] { delete win; });
        QElapsedTimer clock;
        clock.start();
        // Calls the capture slot by name through the meta-object. The call returns only when the
        // capture ends, here through the window's deletion; win must not be used afterwards.
        QMetaObject::invokeMethod(win->keyButton("tirer"), "saisirKey");
        EXPECT_LT(clock.elapsed(), testsupport::kGenerousWaitMs);
        EXPECT_TRUE(watch.isNull());
        // The application still takes events normally once the window is gone.
        QWidget other;
        other.show();
        QTest::mouseClick(&other, Qt::LeftButton);
    }
}

TEST(KeyNamesTest, NamesAndTables)
{
    const std::pair<int, const char*> names[] = {
        {38, "flech H"}, {91, "Win keft"}, {96, "num 0"}, {105, "num 9"}, {112, "F1"}, {123, "F12"},
        {110, "Inconnu"}, {108, "sep"}, {27, "Echape"}, {20, "MAJ LK"}, {59, ";"}, {65, "A"}, {48, "0"}};
    for (const auto& [code, name] : names)
        EXPECT_EQ(keyName(code), QString::fromUtf8(name)) << code;
    EXPECT_EQ(keyName(233), QStringLiteral("é"));

    // Without modifiers qtKeyToVk maps Key_1 to the keypad code 97. The event form uses the
    // modifiers and gives 49 for an unmodified Key_1, as the capture test shows.
    EXPECT_EQ(qtKeyToVk(Qt::Key_1), 97);
    EXPECT_EQ(qtKeyToVk(Qt::Key_Agrave), 48);
    EXPECT_EQ(qtKeyToVk(Qt::Key_Ccedilla), 57);
    EXPECT_EQ(qtKeyToVk(Qt::Key_Period), 110);
    EXPECT_EQ(qtKeyEventToVk(Qt::Key_Period, Qt::KeypadModifier), 110);
    EXPECT_EQ(qtKeyEventToVk(Qt::Key_Semicolon, Qt::NoModifier), 190); // the AZERTY ";" key is 0xBE on Windows
    EXPECT_EQ(qtKeyToVk(Qt::Key_F12), 123);
    EXPECT_EQ(qtKeyToVk(Qt::Key_Backtab), 8);
    EXPECT_EQ(mouseButtonToVk(Qt::LeftButton), 1);
    EXPECT_EQ(mouseButtonToVk(Qt::XButton1), 5);
    EXPECT_EQ(mouseButtonToVk(0x20), 6);
}

} // namespace
