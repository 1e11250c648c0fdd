// Key capture after the keyboard map changed under the running tool: each key of the French layout, mapped
// through the core protocol on a display of its own, is stored with the code the game records for it.
#include "config_tool/config_window.h"
#include "config_tool/key_button.h"
#include "tests/config_tool/tool_fixture.h"
#include "platform/window/keymap.h"

#include <QApplication>
#include <QChar>
#include <QKeyEvent>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {
// Releases a key as Qt reports it on X: its Qt key code and its X key code.
void releaseKey(QWidget* target, int qtKey, int keycode)
{
    QKeyEvent release(QEvent::KeyRelease, qtKey, Qt::NoModifier, quint32(keycode), 0, 0);
    QApplication::sendEvent(target, &release);
}
} // namespace

// After the test framework and Qt: Xlib defines macros (None, Bool, Status) their headers use as names.
#include "tests/platform/window/french_keyboard.h"
#include <X11/Xutil.h>

namespace {

// The Qt key code Qt gives a key by its unshifted symbol: the upper-case form of a Latin-1 character.
int qtKeyOf(KeySym plain)
{
    if (plain == XK_dead_circumflex)
        return Qt::Key_Dead_Circumflex;
    return QChar(char16_t(plain)).toUpper().unicode();
}

} // namespace

TEST(KeyCaptureOnX, KeysOfAMapLoadedSinceTheToolStartedTakeTheGamesCodes)
{
    ASSERT_NE(std::getenv("DISPLAY"), nullptr);
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    ASSERT_TRUE(platform::readKeyLayoutFromDisplay()); // as the tool does at start, on the server's US map
    loadCoreFrenchMap(display);

    ToolFolder folder;
    ConfigWindow win;
    win.setCaptureSliceMs(40); // two seconds at most, should an input get lost
    win.show();
    QKeyButton* button = win.keyButton("avancer");
    for (const FrenchKey& key : kFrench) {
        if (IsKeypadKey(key.plain) || IsKeypadKey(key.shifted))
            continue; // Qt names the keypad's keys after the Num Lock state, not by a character
        SCOPED_TRACE(XKeysymToString(key.plain));
        QTimer::singleShot(60, &win, [&] { releaseKey(&win, qtKeyOf(key.plain), key.keycode); });
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(button->key(), key.vk);
    }
    XCloseDisplay(display);
}
