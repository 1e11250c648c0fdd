// A click and the keys typed around it on a real X server, all made before the window takes its events (one
// slow frame), reach the game in the order they were made: whether the window layer hears the keys on a
// connection of its own or on the window's (the server admitting no further client). Runs on a display of
// its own.
#include "platform/window/event_pump.h"
#include "platform/window/keymap.h"
#include "tests/support/wait_until.h"

#include <SFML/Window/Window.hpp>
#include <gtest/gtest.h>
// After the test framework: Xlib defines macros (None, Bool, Status) its headers use as names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include "tests/platform/window/x11_client_slots.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// What the window hands over, in order: "A" a key down, "a" its release, "[" the left button down, "]" up.
struct OrderRecorder : platform::WindowEventSink {
    std::string seen;
    void onKeyDown(int vk, uint8_t) override { seen += char(vk); }
    void onKeyUp(int vk) override { seen += char(vk - 'A' + 'a'); }
    void onMouseMove(int, int) override {}
    void onMouseButton(int button, bool down) override
    {
        if (button == 0)
            seen += down ? '[' : ']';
    }
    void onMouseWheel(int) override {}
    void onSizeChanged(int, int, bool) override {}
    void onUserMessage() override {}
};

} // namespace

TEST(X11ClickOrder, AClickAndTheKeysAroundItArriveInTheOrderTheyWereMade)
{
    ASSERT_NE(std::getenv("DISPLAY"), nullptr);
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const KeyCode h = XKeysymToKeycode(display, XK_h), s = XKeysymToKeycode(display, XK_s),
                  e = XKeysymToKeycode(display, XK_e);
    ASSERT_TRUE(h && s && e);

    for (bool serverFull : {false, true}) {
        SCOPED_TRACE(serverFull ? "the server admitting no further client" : "a connection of the layer's own");
        OrderRecorder idle;
        platform::pumpOneMessage(nullptr, idle); // the window layer lets go of the last window
        sf::Window window(sf::VideoMode(200, 150), "click order");
        window.setKeyRepeatEnabled(false);
        platform::readKeyLayoutFromDisplay();
        const Window handle = window.getSystemHandle();
        XSetInputFocus(display, handle, RevertToParent, CurrentTime);
        XSync(display, False);
        std::optional<AllClientSlotsTaken> full;
        if (serverFull)
            full.emplace();
        while (platform::pumpOneMessage(&window, idle)) { // the window layer starts listening
        }
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(display, handle, DefaultRootWindow(display), 100, 75, &x, &y, &child);
        XTestFakeMotionEvent(display, -1, x, y, CurrentTime);

        // h typed, a click, then "se" typed; each made after the server has taken the one before (as a
        // hand makes them), and none taken by the window until all are made.
        auto key = [&](KeyCode code, bool down) { XTestFakeKeyEvent(display, code, down ? True : False, CurrentTime); };
        auto button = [&](bool down) { XTestFakeButtonEvent(display, 1, down ? True : False, CurrentTime); };
        const std::vector<std::function<void()>> hand = {
            [&] { key(h, true); },  [&] { key(h, false); }, [&] { button(true); }, [&] { button(false); },
            [&] { key(s, true); },  [&] { key(s, false); }, [&] { key(e, true); }, [&] { key(e, false); }};
        for (const auto& act : hand) {
            act();
            XSync(display, False);
            std::this_thread::sleep_for(std::chrono::milliseconds(3)); // the server's clock moves on (1 ms steps)
        }

        OrderRecorder order;
        EXPECT_TRUE(testsupport::waitUntil([&] {
            while (platform::pumpOneMessage(&window, order)) {
            }
            return order.seen.size() >= 8;
        }, testsupport::kGenerousWaitMs, 2));
        EXPECT_EQ(order.seen, "Hh[]SsEe");
    }
    XCloseDisplay(display);
}
