// Key events read from the X server beside SFML's: they carry the X key code, which names the physical key.
#pragma once

namespace platform {

// One key press or release in the game's terms.
struct RawKeyEvent {
    int vk = 0;
    bool down = false;
    bool systemKey = false; // Alt or F10 itself
    bool altHeld = false;   // left or right Alt held (not AltGr)
};

// SFML 2.5 reports a key only by the first of its symbols it knows, and nothing for the others (")", "^",
// AltGr...). This source opens a connection of its own to the window's display and receives the same key
// events with their key codes, which the keyboard map turns into the codes Windows gives.
class X11KeySource {
public:
    X11KeySource() = default;
    X11KeySource(const X11KeySource&) = delete;
    X11KeySource& operator=(const X11KeySource&) = delete;
    ~X11KeySource();

    // Listens to the key events of this X window (0 detaches). False when the display cannot be opened.
    bool attach(unsigned long window);
    bool attachedTo(unsigned long window) const { return window != 0 && window == window_; }
    bool attached() const { return display_ != nullptr; }

    // Takes one pending key event; false when none is pending.
    bool take(RawKeyEvent& out);

private:
    void detach();
    void readMap();

    void* display_ = nullptr; // Display*
    unsigned long window_ = 0;
    int xkbEventBase_ = -1; // keyboard map changes arrive as XKB events when the extension is there
};

} // namespace platform
