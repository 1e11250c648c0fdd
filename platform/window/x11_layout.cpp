// Reads the X server's keyboard map for the key tables, and the window's key events by X key code.
#include "platform/window/keymap.h"
#include "platform/window/x11_keys.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace platform {

namespace {
// Every key code's levels, and the first key code.
std::vector<KeySymLevels> keyboardMap(Display* display, int& minCode)
{
    int maxCode = 0;
    minCode = 0;
    XDisplayKeycodes(display, &minCode, &maxCode);
    int perCode = 0;
    KeySym* syms = XGetKeyboardMapping(display, KeyCode(minCode), maxCode - minCode + 1, &perCode);
    std::vector<KeySymLevels> keys;
    if (syms && perCode > 0) {
        for (int code = minCode; code <= maxCode; ++code) {
            KeySymLevels levels;
            for (int level = 0; level < perCode; ++level)
                levels.push_back(uint32_t(syms[(code - minCode) * perCode + level]));
            keys.push_back(std::move(levels));
        }
    }
    if (syms)
        XFree(syms);
    return keys;
}
} // namespace

bool readKeyLayoutFromDisplay()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    int minCode = 0;
    const std::vector<KeySymLevels> keys = keyboardMap(display, minCode);
    XCloseDisplay(display);
    setKeyLayout(sfmlKeyLayout(keys));
    setXKeycodeTable(keys, minCode);
    return true;
}

X11KeySource::~X11KeySource() { detach(); }

void X11KeySource::detach()
{
    if (display_)
        XCloseDisplay(static_cast<Display*>(display_));
    display_ = nullptr;
    window_ = 0;
}

void X11KeySource::readMap()
{
    int minCode = 0;
    const std::vector<KeySymLevels> keys = keyboardMap(static_cast<Display*>(display_), minCode);
    setKeyLayout(sfmlKeyLayout(keys));
    setXKeycodeTable(keys, minCode);
}

bool X11KeySource::attach(unsigned long window)
{
    detach();
    if (window == 0)
        return true;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    display_ = display;
    window_ = window;
    // Key events may go to several clients: SFML keeps its own, this connection gets copies. Held keys
    // send no release-press pairs here, as the window's own key repeat is off.
    XkbSetDetectableAutoRepeat(display, True, nullptr);
    // A layout switch changes the map: with XKB in use Xlib reports it as an XKB event, not MappingNotify.
    int opcode = 0, eventBase = 0, errorBase = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    xkbEventBase_ = -1;
    if (XkbQueryExtension(display, &opcode, &eventBase, &errorBase, &major, &minor)) {
        const unsigned long mask = XkbMapNotifyMask | XkbNewKeyboardNotifyMask;
        if (XkbSelectEvents(display, XkbUseCoreKbd, mask, mask))
            xkbEventBase_ = eventBase;
    }
    XSelectInput(display, Window(window), KeyPressMask | KeyReleaseMask);
    XFlush(display);
    readMap();
    return true;
}

bool X11KeySource::take(RawKeyEvent& out)
{
    Display* display = static_cast<Display*>(display_);
    if (!display)
        return false;
    while (XPending(display) > 0) {
        XEvent e;
        XNextEvent(display, &e);
        if (e.type == MappingNotify || (xkbEventBase_ >= 0 && e.type == xkbEventBase_)) {
            readMap(); // the user switched layouts
            continue;
        }
        if (e.type != KeyPress && e.type != KeyRelease)
            continue;
        const XKeyCode key = xKeycodeToVk(e.xkey.keycode);
        out.vk = key.vk;
        out.down = e.type == KeyPress;
        out.systemKey = key.systemKey;
        out.altHeld = (e.xkey.state & Mod1Mask) != 0;
        return true;
    }
    return false;
}

} // namespace platform
