// Real key events on a French keyboard map: the top-row digit keys reach the game as the digit codes.
// Runs on a display of its own (the test command starts one), so the keyboard map it sets stays there.
#include "platform/window/event_pump.h"
#include "platform/window/keymap.h"
#include "tests/platform/window/key_recorder.h"

#include <SFML/Window/Event.hpp>
#include <SFML/Window/Window.hpp>
#include <gtest/gtest.h>
// After the test framework: Xlib defines macros (None, Bool, Status) its headers use as names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {


// Presses and releases the key that carries sym, then hands the window's events to the recorder until
// the release came. Returns the SFML key of the release (Unknown when none came within two seconds).
sf::Keyboard::Key typeKey(Display* display, sf::Window& window, KeySym sym, Recorder& recorder)
{
    const KeyCode code = XKeysymToKeycode(display, sym);
    if (!code)
        return sf::Keyboard::Unknown;
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    XSync(display, False);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < until) {
        sf::Event e;
        while (window.pollEvent(e)) {
            platform::dispatchEvent(e, recorder);
            if (e.type == sf::Event::KeyReleased)
                return e.key.code;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return sf::Keyboard::Unknown;
}

// Gives the display the French keyboard's map for the keys the test types. (setxkbmap -layout fr leaves
// the map of Debian 12's Xvfb unchanged, so the keys are mapped through the core protocol, as xmodmap
// does; the server then reports exactly what a French keyboard reports for them.)
void loadFrenchKeys(Display* display)
{
    const struct {
        int keycode; // evdev key codes: AE01-AE10 the top row, AD01 AD02 AC01 AB07
        KeySym levels[2];
    } french[] = {
        {10, {XK_ampersand, XK_1}}, {11, {XK_eacute, XK_2}},     {12, {XK_quotedbl, XK_3}},
        {13, {XK_apostrophe, XK_4}}, {14, {XK_parenleft, XK_5}}, {15, {XK_minus, XK_6}},
        {16, {XK_egrave, XK_7}},    {17, {XK_underscore, XK_8}}, {18, {XK_ccedilla, XK_9}},
        {19, {XK_agrave, XK_0}},    {24, {XK_a, XK_A}},          {25, {XK_z, XK_Z}},
        {38, {XK_q, XK_Q}},         {58, {XK_comma, XK_question}},
    };
    for (const auto& key : french) {
        KeySym levels[2] = {key.levels[0], key.levels[1]};
        XChangeKeyboardMapping(display, key.keycode, 2, levels, 1);
    }
    XSync(display, False);
}

} // namespace

TEST(X11FrenchKeyboard, TopRowDigitKeysRecordTheDigitCodes)
{
    ASSERT_NE(std::getenv("DISPLAY"), nullptr);
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    loadFrenchKeys(display);

    // SFML reads the keyboard map when it first connects: the window comes after the map.
    sf::Window window(sf::VideoMode(200, 150), "keys");
    XSetInputFocus(display, window.getSystemHandle(), RevertToParent, CurrentTime);
    XSync(display, False);
    ASSERT_TRUE(platform::readKeyLayoutFromDisplay());

    struct Case {
        const char* what;
        KeySym sym;           // the key's unshifted symbol on the French map
        sf::Keyboard::Key sf; // what SFML 2.5 names it
        int vk;               // what Windows gives, and the game records
    } cases[] = {
        {"4 (apostrophe)", XK_apostrophe, sf::Keyboard::Quote, '4'},
        {"6 (minus)", XK_minus, sf::Keyboard::Hyphen, '6'},
        {"1 (ampersand)", XK_ampersand, sf::Keyboard::Num1, '1'},
        {"2 (e acute)", XK_eacute, sf::Keyboard::Num2, '2'},
        {"0 (a grave)", XK_agrave, sf::Keyboard::Num0, '0'},
        {"Z", XK_z, sf::Keyboard::Z, 'Z'},
        {"Q", XK_q, sf::Keyboard::Q, 'Q'},
        {"comma", XK_comma, sf::Keyboard::Comma, 188},
    };
    for (const Case& c : cases) {
        Recorder recorder;
        EXPECT_EQ(typeKey(display, window, c.sym, recorder), c.sf) << c.what;
        EXPECT_EQ(recorder.down, std::vector<int>{c.vk}) << c.what;
        EXPECT_EQ(recorder.up, std::vector<int>{c.vk}) << c.what;
    }
    XCloseDisplay(display);
}
