// Key events read from the X server beside SFML's: they carry the X key code, which names the physical key.
#pragma once

#include "platform/window/held_modifiers.h"

#include <optional>

namespace platform {

// One key press or release in the game's terms.
struct RawKeyEvent {
    int vk = 0;
    bool down = false;
    bool systemKey = false; // Alt or F10 itself
    bool altHeld = false;   // left or right Alt held (not AltGr)
    uint8_t held = 0;       // HeldModifier bits at the press
    unsigned long time = 0; // the X server's time of the event, in milliseconds
};

// SFML 2.5 reports a key only by the first of its symbols it knows, and nothing for the others (")", "^",
// AltGr...). This source opens a connection of its own to the window's display and receives the same key
// events with their key codes, which the keyboard map turns into the codes Windows gives. When the server
// admits no further client, it hears them on the window's own connection instead, as Xlib reads them.
class X11KeySource {
public:
    X11KeySource() = default;
    X11KeySource(const X11KeySource&) = delete;
    X11KeySource& operator=(const X11KeySource&) = delete;
    ~X11KeySource();

    // Listens to the key events of this X window (0 detaches). windowDisplay is the Display the window was
    // made on (windowConnection below), heard when no connection of our own can be opened. False when
    // neither is there.
    bool attach(unsigned long window, void* windowDisplay = nullptr);
    bool attachedTo(unsigned long window) const { return window != 0 && window == window_; }
    bool attached() const { return display_ != nullptr; }

    // The next pending key event, left pending; false when none is.
    bool peek(RawKeyEvent& out);
    // Takes one pending key event; false when none is pending.
    bool take(RawKeyEvent& out);

    // The keys come on a connection of their own and SFML hands over the window's buttons from its own: a
    // click and the keys typed right after it, both pending, would otherwise reach the game keys first.
    // Whether a press or release of the left, middle or right button that the server sent no later than
    // this key is still for SFML to hand over (so the key waits for it).
    bool buttonComesFirst(const RawKeyEvent& key);
    // SFML handed over one press or release of the left, middle or right button.
    void buttonHandedOver();
    // SFML has nothing more to hand over: no button still counted will come.
    void windowQueueEmpty();

private:
    void detach();
    void readMap();
    bool readOne(RawKeyEvent& out);

    void* display_ = nullptr; // Display*
    bool ownDisplay_ = false;  // opened here (else the window's, which is never closed here)
    unsigned long window_ = 0;
    int xkbEventBase_ = -1; // keyboard map changes arrive as XKB events when the extension is there
    unsigned altGrMask_ = 0; // the modifier bits AltGr sets in an event's state
    std::optional<RawKeyEvent> next_; // read, not yet taken
};

// The Display the GL context current on this thread was made current with, when it draws to this window:
// SFML makes a window and its context on one shared connection. Null otherwise.
void* windowConnection(unsigned long window);

} // namespace platform
