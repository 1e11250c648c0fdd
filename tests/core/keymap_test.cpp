// SFML keys map to the Windows virtual-key codes config.ini stores; system keys are not recorded.
#include "core/gl_window.h"
#include "platform/window/event_pump.h"
#include "platform/window/keymap.h"

#include <SFML/Window/Event.hpp>

#include <gtest/gtest.h>

TEST(KeyTable, MapsToVirtualKeyCodes)
{
    struct Case {
        sf::Keyboard::Key key;
        int vk;
    } cases[] = {
        {sf::Keyboard::Z, 90}, {sf::Keyboard::Q, 81}, {sf::Keyboard::S, 83}, {sf::Keyboard::D, 68},
        {sf::Keyboard::A, 65}, {sf::Keyboard::Num0, 48}, {sf::Keyboard::Num7, 55}, {sf::Keyboard::Space, 32},
        {sf::Keyboard::LControl, 17}, {sf::Keyboard::RControl, 17}, {sf::Keyboard::LShift, 16},
        {sf::Keyboard::RShift, 16}, {sf::Keyboard::Escape, 27}, {sf::Keyboard::Enter, 13},
        {sf::Keyboard::Tab, 9}, {sf::Keyboard::Backspace, 8}, {sf::Keyboard::PageUp, 33},
        {sf::Keyboard::PageDown, 34}, {sf::Keyboard::End, 35}, {sf::Keyboard::Home, 36},
        {sf::Keyboard::Insert, 45}, {sf::Keyboard::Delete, 46}, {sf::Keyboard::Left, 37},
        {sf::Keyboard::Up, 38}, {sf::Keyboard::Right, 39}, {sf::Keyboard::Down, 40},
        {sf::Keyboard::F1, 112}, {sf::Keyboard::F3, 114}, {sf::Keyboard::F6, 117}, {sf::Keyboard::F11, 122},
        {sf::Keyboard::F12, 123}, {sf::Keyboard::Numpad0, 0x60}, {sf::Keyboard::Numpad9, 0x69},
        {sf::Keyboard::Semicolon, 0xBA}, {sf::Keyboard::Comma, 0xBC}, {sf::Keyboard::Quote, 0xDE},
        {sf::Keyboard::Unknown, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::sfmlKeyToVk(c.key), c.vk) << "SFML key " << int(c.key);
}

namespace {
sf::Event keyEvent(sf::Event::EventType type, sf::Keyboard::Key code, bool alt = false)
{
    sf::Event e{};
    e.type = type;
    e.key.code = code;
    e.key.alt = alt;
    return e;
}
} // namespace

TEST(WindowInput, KeysWheelButtonsAndSystemKeys)
{
    GLWindow w;
    platform::dispatchEvent(keyEvent(sf::Event::KeyPressed, sf::Keyboard::Z), w);
    EXPECT_TRUE(w.keys[90]);
    w.inputSeenByFrame();
    platform::dispatchEvent(keyEvent(sf::Event::KeyReleased, sf::Keyboard::Z), w);
    EXPECT_FALSE(w.keys[90]);

    // Alt, F10 and Alt+key are system keys: never recorded.
    platform::dispatchEvent(keyEvent(sf::Event::KeyPressed, sf::Keyboard::LAlt), w);
    platform::dispatchEvent(keyEvent(sf::Event::KeyPressed, sf::Keyboard::F10), w);
    platform::dispatchEvent(keyEvent(sf::Event::KeyPressed, sf::Keyboard::E, true), w);
    EXPECT_FALSE(w.keys[0x12]);
    EXPECT_FALSE(w.keys[0x79]);
    EXPECT_FALSE(w.keys['E']);

    // Escape is recorded and nothing else happens.
    platform::dispatchEvent(keyEvent(sf::Event::KeyPressed, sf::Keyboard::Escape), w);
    EXPECT_TRUE(w.keys[27]);

    sf::Event wheel{};
    wheel.type = sf::Event::MouseWheelScrolled;
    wheel.mouseWheelScroll.wheel = sf::Mouse::VerticalWheel;
    wheel.mouseWheelScroll.delta = -1.f; // one notch toward the user
    platform::dispatchEvent(wheel, w);
    EXPECT_EQ(w.wheelDelta, -120);
    EXPECT_TRUE(w.wheelMoved);

    sf::Event b{};
    b.type = sf::Event::MouseButtonPressed;
    b.mouseButton.button = sf::Mouse::Right;
    platform::dispatchEvent(b, w);
    EXPECT_TRUE(w.mouseRight);
    EXPECT_FALSE(w.mouseLeft);

    sf::Event m{};
    m.type = sf::Event::MouseMoved;
    m.mouseMove.x = 12;
    m.mouseMove.y = 34;
    platform::dispatchEvent(m, w);
    EXPECT_EQ(w.mouseX, 12);
    EXPECT_EQ(w.mouseY, 34);

    w.clearInput();
    EXPECT_FALSE(w.keys[27]);
    EXPECT_EQ(w.wheelDelta, 0);
    EXPECT_FALSE(w.mouseRight);
}

namespace {
struct ResizeCounter : GLWindow {
    int resizes = 0;
    void onResize() override { ++resizes; }
};
} // namespace

TEST(WindowInput, MinimisingDoesNotResizeAndClosingChangesNothing)
{
    ResizeCounter w;
    w.onSizeChanged(0, 0, true);
    EXPECT_EQ(w.resizes, 0);
    w.onSizeChanged(800, 600, false);
    EXPECT_EQ(w.resizes, 1);
    EXPECT_EQ(w.width, 800);
    EXPECT_EQ(w.height, 600);

    sf::Event closed{};
    closed.type = sf::Event::Closed;
    platform::dispatchEvent(closed, w);
    EXPECT_EQ(w.resizes, 1);
}

// The frames poll the key table and the buttons: a press released before any frame looked stays down for
// the next frame, and what came after the release waits behind it, in order.
TEST(WindowInput, APressReleasedBeforeAFrameLastsUntilAFrameHasSeenIt)
{
    GLWindow w;
    w.onKeyDown('U');
    w.onKeyUp('U');
    w.onKeyDown('T');
    w.onKeyUp('T');
    w.onMouseButton(0, true);
    w.onMouseMove(5, 6);
    w.onMouseButton(0, false);
    w.onMouseMove(7, 8);
    w.onKeyDown('K');
    // Frame 1 sees U alone; frame 2 T; frame 3 the click where it was made; then the pointer's last place
    // with the click's end; the key typed after the click only once a frame has seen the click end (a frame
    // reads the keys before the clicks).
    struct Seen {
        bool u, t, left, k;
        int x;
    };
    const Seen frames[] = {{true, false, false, false, 0}, {false, true, false, false, 0}, {false, false, true, false, 5},
                           {false, false, false, false, 7}, {false, false, false, true, 7}};
    for (const Seen& s : frames) {
        EXPECT_EQ(w.keys['U'], s.u);
        EXPECT_EQ(w.keys['T'], s.t);
        EXPECT_EQ(w.mouseLeft, s.left);
        EXPECT_EQ(w.keys['K'], s.k);
        EXPECT_EQ(w.mouseX, s.x);
        w.inputSeenByFrame();
    }
    w.onKeyUp('K');

    // A key held over frames goes up at once when released; a seen press again and again (key repeat) too.
    w.onKeyDown('A');
    w.inputSeenByFrame();
    w.onKeyDown('A');
    EXPECT_TRUE(w.keys['A']);
    w.inputSeenByFrame();
    w.onKeyUp('A');
    EXPECT_FALSE(w.keys['A']);

    // A flood no frame reads keeps a bounded queue: within a few hundred frames it has all gone through,
    // and no key stays down.
    for (int i = 0; i < 10000; ++i) {
        w.onKeyDown('B');
        w.onKeyUp('B');
    }
    for (int i = 0; i < 300; ++i)
        w.inputSeenByFrame();
    EXPECT_FALSE(w.keys['B']);
    w.clearInput();
    w.onKeyDown('C');
    w.onKeyUp('C');
    w.clearInput();
    w.inputSeenByFrame();
    EXPECT_FALSE(w.keys['C']);
}
