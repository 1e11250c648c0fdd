// Real key events on a French keyboard map: the top-row digit keys reach the game as the digit codes.
// Runs on a display of its own (the test command starts one), so the keyboard map it sets stays there.
#include "platform/window/event_pump.h"
#include "platform/window/keymap.h"
#include "tests/platform/window/key_recorder.h"
#include "tests/support/wait_until.h"

#include <SFML/Window/Event.hpp>
#include <SFML/Window/Window.hpp>
#include <gtest/gtest.h>
// After the test framework: Xlib defines macros (None, Bool, Status) its headers use as names.
#include "tests/platform/window/french_keyboard.h"
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <vector>

namespace {


// Presses and releases the key that carries sym, then hands the window's events to the recorder until
// the release came. Returns the SFML key of the release (Unknown when none came within the generous deadline).
sf::Keyboard::Key typeKey(Display* display, sf::Window& window, KeySym sym, Recorder& recorder)
{
    const KeyCode code = XKeysymToKeycode(display, sym);
    if (!code)
        return sf::Keyboard::Unknown;
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    XSync(display, False);
    sf::Keyboard::Key released = sf::Keyboard::Unknown;
    const bool came = testsupport::waitUntil([&] {
        sf::Event e;
        while (window.pollEvent(e)) {
            platform::dispatchEvent(e, recorder);
            if (e.type == sf::Event::KeyReleased) {
                released = e.key.code;
                return true;
            }
        }
        return false;
    });
    return came ? released : sf::Keyboard::Unknown;
}

} // namespace

TEST(X11FrenchKeyboard, TopRowDigitKeysRecordTheDigitCodes)
{
    ASSERT_NE(std::getenv("DISPLAY"), nullptr);
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    loadCoreFrenchMap(display);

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
