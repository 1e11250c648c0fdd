// Typing on a French keyboard into a real window: X key events through the game's event pump and its text
// entry reach the input box as the characters the keyboard shows. Runs on a display of its own.
#include "core/gl_window.h"
#include "platform/window/event_pump.h"
#include "ui/text_entry.h"
#include "tests/support/wait_until.h"

#include <SFML/Window/Window.hpp>
#include <gtest/gtest.h>
// After the test framework: Xlib defines macros (None, Bool, Status) its headers use as names.
#include "tests/platform/window/french_keyboard.h"
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <string>
#include <vector>

namespace {

// The window's side: the game's own input state, fed by the pump; counts the key events it is handed.
struct KeyTable : GLWindow {
    int events = 0;
    void onKeyDown(int vk, uint8_t held) override { GLWindow::onKeyDown(vk, held), ++events; }
    void onKeyUp(int vk) override { GLWindow::onKeyUp(vk), ++events; }
};

enum Mod { Plain, Shift, AltGr };

// A window with the keyboard's focus on a display that holds the French map (loaded before the window
// opens); the display is closed however the test ends.
struct FrenchWindow {
    Display* display;
    sf::Window window;
    explicit FrenchWindow(const char* title) : display(openWithFrenchMap()), window(sf::VideoMode(200, 150), title)
    {
        window.setKeyRepeatEnabled(false);
        if (!display)
            return;
        XSetInputFocus(display, window.getSystemHandle(), RevertToParent, CurrentTime);
        XSync(display, False);
    }
    ~FrenchWindow()
    {
        if (display)
            XCloseDisplay(display);
    }
    static Display* openWithFrenchMap()
    {
        Display* d = XOpenDisplay(nullptr);
        if (d)
            loadCoreFrenchMap(d);
        return d;
    }
};

struct Typist {
    Display* display;
    sf::Window& window;
    KeyTable table;
    std::string text;
    float backspaceTimer = 0.f;
    int focus = 0;
    bool prevKeys[256] = {};

    // Sends one X key event and pumps the window until the key table saw it.
    bool send(KeyCode code, bool down)
    {
        const int before = table.events;
        XTestFakeKeyEvent(display, code, down ? True : False, CurrentTime);
        XSync(display, False);
        return testsupport::waitUntil([&] {
            while (platform::pumpOneMessage(&window, table)) {
            }
            return table.events != before;
        }, testsupport::kGenerousWaitMs, 2);
    }
    void frame()
    {
        TextEntryInput in;
        in.keys = table.keys;
        in.prevKeys = prevKeys;
        in.heldAtPress = table.heldAtPress;
        in.dt = 0.016f;
        applyTextEntry(in, text, 64, 500, backspaceTimer, focus);
        table.inputSeenByFrame();
    }
    // Presses and releases a key with its modifier, one frame after each change, as the game's frames do.
    bool type(KeySym keySym, Mod mod)
    {
        const KeyCode key = XKeysymToKeycode(display, keySym);
        const KeyCode modKey = mod == Shift ? XKeysymToKeycode(display, XK_Shift_L)
                               : mod == AltGr ? XKeysymToKeycode(display, XK_ISO_Level3_Shift) : 0;
        if (!key || (mod != Plain && !modKey))
            return false;
        bool ok = true;
        if (modKey)
            ok = ok && send(modKey, true), frame();
        ok = ok && send(key, true), frame();
        ok = ok && send(key, false), frame();
        if (modKey)
            ok = ok && send(modKey, false), frame();
        return ok;
    }
    // A quick typist: the modifier goes up right after the key goes down, before any frame has looked.
    bool typeLettingGoEarly(KeySym keySym, Mod mod)
    {
        const KeyCode key = XKeysymToKeycode(display, keySym);
        const KeyCode modKey = XKeysymToKeycode(display, mod == Shift ? XK_Shift_L : XK_ISO_Level3_Shift);
        if (!key || !modKey)
            return false;
        bool ok = send(modKey, true);
        frame();
        ok = ok && send(key, true) && send(modKey, false);
        frame();
        ok = ok && send(key, false);
        frame();
        return ok;
    }
};

struct Stroke {
    KeySym key; // the key's unshifted symbol on the French map
    Mod mod;
};

} // namespace

TEST(X11FrenchTyping, AddressesMailAndTheSymbolRowsReachTheInputBox)
{
    ASSERT_NE(std::getenv("DISPLAY"), nullptr);
    FrenchWindow french("typing");
    ASSERT_NE(french.display, nullptr);
    Display* display = french.display;
    sf::Window& window = french.window;

    const KeySym kp1 = XK_KP_1, kp2 = XK_KP_2, kp7 = XK_KP_7, kp0 = XK_KP_0, kpDot = XK_KP_Decimal;
    const KeySym dot = XK_semicolon, one = XK_ampersand, two = XK_eacute, seven = XK_egrave, zero = XK_agrave;
    struct Case {
        const char* what;
        std::vector<Stroke> strokes;
        std::string expected; // Windows-1252 bytes
    } cases[] = {
        {"127.0.0.1 on the keypad",
         {{kp1, Plain}, {kp2, Plain}, {kp7, Plain}, {kpDot, Plain}, {kp0, Plain}, {kpDot, Plain}, {kp0, Plain},
          {kpDot, Plain}, {kp1, Plain}},
         "127.0.0.1"},
        {"127.0.0.1 on the top row",
         {{one, Shift}, {two, Shift}, {seven, Shift}, {dot, Shift}, {zero, Shift}, {dot, Shift}, {zero, Shift},
          {dot, Shift}, {one, Shift}},
         "127.0.0.1"},
        {"e-mail",
         {{XK_n, Plain}, {XK_o, Plain}, {XK_m, Plain}, {zero, AltGr}, {XK_e, Plain}, {XK_x, Plain}, {XK_e, Plain},
          {XK_m, Plain}, {XK_p, Plain}, {XK_l, Plain}, {XK_e, Plain}, {dot, Shift}, {XK_f, Plain}, {XK_r, Plain}},
         "nom@exemple.fr"},
        {"symbol row",
         {{XK_twosuperior, Plain}, {one, Plain}, {two, Plain}, {XK_quotedbl, Plain}, {XK_apostrophe, Plain},
          {XK_parenleft, Plain}, {XK_minus, Plain}, {seven, Plain}, {XK_underscore, Plain}, {XK_ccedilla, Plain},
          {zero, Plain}, {XK_parenright, Plain}, {XK_equal, Plain}},
         "^&\xE9\"'(-\xE8_\xE7\xE0)="},
        {"symbol row with Shift",
         {{one, Shift}, {XK_ccedilla, Shift}, {zero, Shift}, {XK_parenright, Shift}, {XK_equal, Shift}},
         "190\xB0+"},
        {"symbol row with AltGr",
         {{two, AltGr}, {XK_quotedbl, AltGr}, {XK_apostrophe, AltGr}, {XK_parenleft, AltGr}, {XK_minus, AltGr},
          {seven, AltGr}, {XK_underscore, AltGr}, {XK_ccedilla, AltGr}, {zero, AltGr}, {XK_parenright, AltGr},
          {XK_equal, AltGr}},
         "~#{[|`\\^@]}"},
        {"the other symbol keys, plain and with Shift",
         {{XK_dead_circumflex, Plain}, {XK_ugrave, Plain}, {XK_asterisk, Plain}, {XK_comma, Plain}, {dot, Plain},
          {XK_colon, Plain}, {XK_exclam, Plain}, {XK_dead_circumflex, Shift}, {XK_ugrave, Shift},
          {XK_asterisk, Shift}, {XK_comma, Shift}, {XK_colon, Shift}, {XK_exclam, Shift}},
         "^\xF9*,;:!\xA8%\xB5?/\xA7"},
    };
    for (const Case& c : cases) {
        Typist typist{display, window};
        for (const Stroke& s : c.strokes)
            ASSERT_TRUE(typist.type(s.key, s.mod)) << c.what << ": key " << XKeysymToString(s.key) << " lost";
        EXPECT_EQ(typist.text, c.expected) << c.what;
    }
}

TEST(X11FrenchTyping, ALayoutSwitchWhileRunningIsFollowed)
{
    FrenchWindow french("switch");
    ASSERT_NE(french.display, nullptr);
    Typist typist{french.display, french.window};
    ASSERT_TRUE(typist.type(XK_parenright, Plain)); // French: right of "0" types ")"

    // That key now carries the US "]" (0xDD), which the text entry types as "^"; a stale table would
    // still give 0xDB, a second ")".
    KeySym us[2] = {XK_bracketright, XK_braceright};
    XChangeKeyboardMapping(typist.display, 20, 2, us, 1);
    XSync(typist.display, False);
    ASSERT_TRUE(typist.type(XK_bracketright, Plain));
    EXPECT_EQ(typist.text, ")^");
}

TEST(X11FrenchTyping, AModifierLetGoBeforeTheFrameStillCountsForTheKeyItChanged)
{
    FrenchWindow french("quick");
    ASSERT_NE(french.display, nullptr);
    Typist typist{french.display, french.window};
    while (platform::pumpOneMessage(&typist.window, typist.table)) { // the window starts listening to its keys
    }
    const KeySym dot = XK_semicolon, one = XK_ampersand, two = XK_eacute, seven = XK_egrave, zero = XK_agrave;
    for (KeySym key : {one, two, seven, dot, zero, dot, zero, dot, one})
        ASSERT_TRUE(typist.typeLettingGoEarly(key, Shift)) << XKeysymToString(key);
    ASSERT_TRUE(typist.typeLettingGoEarly(zero, AltGr));
    ASSERT_TRUE(typist.type(XK_a, Plain)); // and a key after them types plain again
    EXPECT_EQ(typist.text, "127.0.0.1@a");
}
