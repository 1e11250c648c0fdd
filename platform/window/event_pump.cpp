// Event translation: key codes through the key table, wheel notches to units of 120 by the sink.
#include "platform/window/event_pump.h"

#include "platform/core/user_messages.h"
#include "platform/window/keymap.h"
#include "platform/window/x11_keys.h"

#include <SFML/Window/Event.hpp>
#include <SFML/Window/Window.hpp>

namespace platform {

void dispatchEvent(const sf::Event& e, WindowEventSink& sink)
{
    switch (e.type) {
    case sf::Event::KeyPressed: {
        if (isSystemKey(e.key.code, e.key.alt))
            return;
        int vk = sfmlKeyToVk(e.key.code);
        if (vk)
            sink.onKeyDown(vk, e.key.shift ? kShiftHeld : 0); // AltGr reaches SFML as Alt: a system key
        return;
    }
    case sf::Event::KeyReleased: {
        // Releases are always recorded, even with Alt held, so no key stays stuck down.
        int vk = sfmlKeyToVk(e.key.code);
        if (vk && e.key.code != sf::Keyboard::LAlt && e.key.code != sf::Keyboard::RAlt && e.key.code != sf::Keyboard::F10)
            sink.onKeyUp(vk);
        return;
    }
    case sf::Event::MouseMoved:
        sink.onMouseMove(e.mouseMove.x, e.mouseMove.y);
        return;
    case sf::Event::MouseButtonPressed:
    case sf::Event::MouseButtonReleased: {
        bool down = e.type == sf::Event::MouseButtonPressed;
        int b = e.mouseButton.button == sf::Mouse::Left ? 0 : e.mouseButton.button == sf::Mouse::Right ? 1 : e.mouseButton.button == sf::Mouse::Middle ? 2 : -1;
        if (b >= 0)
            sink.onMouseButton(b, down);
        return;
    }
    case sf::Event::MouseWheelScrolled:
        if (e.mouseWheelScroll.wheel == sf::Mouse::VerticalWheel) {
            // Fractional deltas (touchpads) are rounded to whole notches, at least one.
            float d = e.mouseWheelScroll.delta;
            int notches = d > 0 ? (d < 1 ? 1 : int(d + 0.5f)) : (d > -1 ? -1 : int(d - 0.5f));
            if (d != 0)
                sink.onMouseWheel(notches);
        }
        return;
    case sf::Event::Resized:
        sink.onSizeChanged(int(e.size.width), int(e.size.height), e.size.width == 0 || e.size.height == 0);
        return;
    case sf::Event::Closed: // the game ends only through its own quit actions
    default:
        return;
    }
}

void dispatchRawKey(const RawKeyEvent& e, WindowEventSink& sink)
{
    if (!e.vk)
        return;
    if (e.down) {
        if (!e.systemKey && !e.altHeld)
            sink.onKeyDown(e.vk, e.held);
    } else if (!e.systemKey) {
        sink.onKeyUp(e.vk); // releases always go through, so no key stays stuck down
    }
}

bool pumpOneMessage(sf::Window* window, WindowEventSink& sink)
{
    uint32_t code;
    if (takeUserMessage(code)) {
        sink.onUserMessage();
        return true;
    }
    // The window's keys come by X key code (on a connection of the key source's own, or on the window's when
    // the server admits no further client); SFML's own key events are then dropped, since they name many
    // keys wrongly or not at all.
    static X11KeySource keySource;
    const unsigned long handle = window && window->isOpen() ? (unsigned long)window->getSystemHandle() : 0;
    if (!keySource.attachedTo(handle))
        keySource.attach(handle, windowConnection(handle));
    // The keys go in the order the server sent them with the window's button presses and releases, which
    // SFML hands over: a key waits behind a click made before it (the letters typed right after a click on
    // a box go to that box).
    RawKeyEvent key;
    const bool keyPending = keySource.peek(key);
    if (keyPending && !keySource.buttonComesFirst(key)) {
        keySource.take(key);
        dispatchRawKey(key, sink);
        return true;
    }
    sf::Event e;
    if (window && window->isOpen() && window->pollEvent(e)) {
        const bool keyEvent = e.type == sf::Event::KeyPressed || e.type == sf::Event::KeyReleased;
        const bool buttonEvent = (e.type == sf::Event::MouseButtonPressed || e.type == sf::Event::MouseButtonReleased) &&
                                 (e.mouseButton.button == sf::Mouse::Left || e.mouseButton.button == sf::Mouse::Right ||
                                  e.mouseButton.button == sf::Mouse::Middle);
        if (buttonEvent)
            keySource.buttonHandedOver();
        if (!(keyEvent && keySource.attached()))
            dispatchEvent(e, sink);
        return true;
    }
    if (keyPending) {
        keySource.windowQueueEmpty(); // a button heard but never handed over holds no key back
        keySource.take(key);
        dispatchRawKey(key, sink);
        return true;
    }
    return false;
}

} // namespace platform
