// Message pump: takes one pending window event (or user message) and hands it to the window as input.
#pragma once

#include "platform/window/held_modifiers.h"

namespace sf {
class Event;
class Window;
}

namespace platform {

// What the game's window receives, in its own terms.
class WindowEventSink {
public:
    virtual ~WindowEventSink() = default;
    virtual void onKeyDown(int vk, uint8_t held) = 0; // held: the HeldModifier bits at the press
    virtual void onKeyUp(int vk) = 0;
    virtual void onMouseMove(int x, int y) = 0;
    virtual void onMouseButton(int button, bool down) = 0; // 0 left, 1 right, 2 middle
    virtual void onMouseWheel(int notches) = 0;            // positive away from the user
    virtual void onSizeChanged(int w, int h, bool minimised) = 0;
    virtual void onUserMessage() = 0;
};

// Hands one SFML event to the sink. Closing the window and Escape have no effect beyond the key state:
// only the game's own quit actions end it.
void dispatchEvent(const sf::Event& e, WindowEventSink& sink);

struct RawKeyEvent;
// Hands one key event read by X key code to the sink: Alt itself, F10, and presses with Alt held are
// Windows system keys the game never records; AltGr records the Alt code and lets its keys through.
void dispatchRawKey(const RawKeyEvent& e, WindowEventSink& sink);

// Takes one pending message: a posted user message first, then a window event. Returns false when idle.
bool pumpOneMessage(sf::Window* window, WindowEventSink& sink);

} // namespace platform
