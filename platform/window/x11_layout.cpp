// Reads the X server's keyboard map for the key tables, and the window's key events by X key code.
#include "platform/window/keymap.h"
#include "platform/window/x11_keys.h"

#include <cstdint>
#include <deque>

#include <GL/glx.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xlibint.h>
#include <X11/keysym.h> // XESetWireToEvent: the procedures that turn wire events into XEvents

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
// The modifier bits of the keys that give the third symbol (AltGr), as the modifier map places them.
unsigned altGrModifiers(Display* display, const std::vector<KeySymLevels>& keys, int minCode)
{
    XModifierKeymap* map = XGetModifierMapping(display);
    if (!map)
        return 0;
    unsigned mask = 0;
    for (int modifier = 0; modifier < 8; ++modifier)
        for (int k = 0; k < map->max_keypermod; ++k) {
            const int code = map->modifiermap[modifier * map->max_keypermod + k];
            if (code < minCode || size_t(code - minCode) >= keys.size())
                continue;
            for (uint32_t sym : keys[size_t(code - minCode)])
                if (sym == XK_ISO_Level3_Shift || sym == XK_Mode_switch)
                    mask |= 1u << modifier;
        }
    XFreeModifiermap(map);
    return mask;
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

namespace {

// Events heard on the window's own connection. Xlib turns each event it reads off the wire into an XEvent
// through a procedure per event type; wrapping the ones for keys and map changes records them, in the
// order they came, before SFML takes them out of the queue (so none can slip past between two looks).
// The presses and releases of the mouse buttons are heard there too, for their times alone: SFML hands
// them over itself, and a key that came after one waits for it.
struct HeardEvent {
    int type = 0; // KeyPress, KeyRelease, or MappingNotify for any change of the keyboard map
    unsigned keycode = 0;
    unsigned state = 0;
    unsigned long time = 0;
};
using WireToEvent = Bool (*)(Display*, XEvent*, xEvent*);
constexpr std::size_t kEventTypes = 128;
constexpr std::size_t kMaxHeard = 1024; // a pump that stops taking them loses the newest, not memory

struct HeardOnWindowConnection {
    Display* display = nullptr;
    unsigned long window = 0;
    bool keys = false; // the keys are heard here (no connection of our own)
    int xkbEventBase = -1;
    WireToEvent original[kEventTypes] = {}; // Xlib's own procedures (the same for every connection)
    std::deque<HeardEvent> events;
    // The times of the left, middle and right buttons' presses and releases SFML has still to hand over.
    std::deque<unsigned long> buttonTimes;
};
HeardOnWindowConnection g_heard;

Bool hearEvent(Display* display, XEvent* out, xEvent* wire)
{
    const std::size_t type = std::size_t(wire->u.u.type & 0x7f);
    const Bool kept = g_heard.original[type](display, out, wire);
    if (!kept || display != g_heard.display)
        return kept;
    if (out->type == ButtonPress || out->type == ButtonRelease) {
        const unsigned button = out->xbutton.button;
        if (out->xbutton.window == g_heard.window && button >= Button1 && button <= Button3 &&
            g_heard.buttonTimes.size() < kMaxHeard)
            g_heard.buttonTimes.push_back(out->xbutton.time);
        return kept;
    }
    if (!g_heard.keys || g_heard.events.size() >= kMaxHeard)
        return kept;
    if (out->type == KeyPress || out->type == KeyRelease) {
        if (out->xkey.window == g_heard.window)
            g_heard.events.push_back({out->type, out->xkey.keycode, out->xkey.state, out->xkey.time});
    } else if (out->type == MappingNotify) {
        g_heard.events.push_back({MappingNotify, 0, 0});
    } else if (out->type == g_heard.xkbEventBase) {
        const int xkbType = reinterpret_cast<XkbAnyEvent*>(out)->xkb_type;
        if (xkbType == XkbMapNotify || xkbType == XkbNewKeyboardNotify)
            g_heard.events.push_back({MappingNotify, 0, 0});
    }
    return kept;
}

void hear(Display* display, int type)
{
    if (type < 0 || std::size_t(type) >= kEventTypes)
        return;
    const WireToEvent previous = XESetWireToEvent(display, type, hearEvent);
    if (previous != hearEvent) // not already wrapped by an earlier attach to this connection
        g_heard.original[type] = previous;
}

// Listens for changes of the keyboard map: with XKB in use Xlib reports them as XKB events, not
// MappingNotify. Returns XKB's event type, -1 without the extension.
int selectMapChanges(Display* display)
{
    int opcode = 0, eventBase = 0, errorBase = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    if (!XkbQueryExtension(display, &opcode, &eventBase, &errorBase, &major, &minor))
        return -1;
    const unsigned long mask = XkbMapNotifyMask | XkbNewKeyboardNotifyMask;
    return XkbSelectEvents(display, XkbUseCoreKbd, mask, mask) ? eventBase : -1;
}

} // namespace

void* windowConnection(unsigned long window)
{
    return window != 0 && glXGetCurrentDrawable() == GLXDrawable(window) ? glXGetCurrentDisplay() : nullptr;
}

X11KeySource::~X11KeySource() { detach(); }

void X11KeySource::detach()
{
    if (display_ && ownDisplay_)
        XCloseDisplay(static_cast<Display*>(display_));
    // The wrapped procedures stay (the connection is SFML's and may be gone already); they record nothing
    // once no window is heard.
    g_heard.display = nullptr;
    g_heard.window = 0;
    g_heard.keys = false;
    g_heard.events.clear();
    g_heard.buttonTimes.clear();
    display_ = nullptr;
    ownDisplay_ = false;
    window_ = 0;
    next_.reset();
}

void X11KeySource::readMap()
{
    int minCode = 0;
    const std::vector<KeySymLevels> keys = keyboardMap(static_cast<Display*>(display_), minCode);
    setKeyLayout(sfmlKeyLayout(keys));
    setXKeycodeTable(keys, minCode);
    altGrMask_ = altGrModifiers(static_cast<Display*>(display_), keys, minCode);
}

bool X11KeySource::attach(unsigned long window, void* windowDisplay)
{
    detach();
    if (window == 0)
        return true;
    Display* display = XOpenDisplay(nullptr);
    ownDisplay_ = display != nullptr;
    if (!display)
        display = static_cast<Display*>(windowDisplay); // the server admits no further client
    if (!display)
        return false;
    display_ = display;
    window_ = window;
    // Held keys send no release-press pairs on this connection (the window's own key repeat is off too).
    XkbSetDetectableAutoRepeat(display, True, nullptr);
    xkbEventBase_ = selectMapChanges(display);
    if (ownDisplay_) {
        // Key events may go to several clients: SFML keeps its own, this connection gets copies.
        XSelectInput(display, Window(window), KeyPressMask | KeyReleaseMask);
    }
    // On the window's connection SFML selected its keys and buttons already: the button presses and
    // releases are heard there for their times, and the keys too when no connection of our own could be
    // opened. Without that connection, no button is heard and the keys go as they come.
    if (Display* sfmlDisplay = static_cast<Display*>(windowDisplay)) {
        g_heard.display = sfmlDisplay;
        g_heard.window = window;
        g_heard.keys = !ownDisplay_;
        g_heard.xkbEventBase = xkbEventBase_;
        for (int type : {ButtonPress, ButtonRelease})
            hear(sfmlDisplay, type);
        if (!ownDisplay_)
            for (int type : {KeyPress, KeyRelease, MappingNotify, xkbEventBase_})
                hear(sfmlDisplay, type);
    }
    XFlush(display);
    readMap();
    return true;
}

namespace {
void fill(RawKeyEvent& out, int type, unsigned keycode, unsigned state, unsigned long time, unsigned altGrMask)
{
    const XKeyCode key = xKeycodeToVk(keycode);
    out.time = time;
    out.vk = key.vk;
    out.down = type == KeyPress;
    out.systemKey = key.systemKey;
    out.altHeld = (state & Mod1Mask) != 0;
    // A typist lets go of Shift soon after the key it changes: what the key types is decided here, by the
    // state the server gave the press, not by the keys still held when a frame looks.
    out.held = uint8_t(((state & ShiftMask) ? kShiftHeld : 0) | ((state & altGrMask) ? kAltGrHeld : 0));
}
} // namespace

bool X11KeySource::peek(RawKeyEvent& out)
{
    if (!next_) {
        RawKeyEvent read;
        if (!readOne(read))
            return false;
        next_ = read;
    }
    out = *next_;
    return true;
}

bool X11KeySource::take(RawKeyEvent& out)
{
    if (!peek(out))
        return false;
    next_.reset();
    return true;
}

bool X11KeySource::buttonComesFirst(const RawKeyEvent& key)
{
    if (!g_heard.display)
        return false;
    XEventsQueued(g_heard.display, QueuedAfterReading); // what has arrived there passes through hearEvent
    // The server's clock in milliseconds, which wraps: a button at the key's own millisecond goes first.
    return !g_heard.buttonTimes.empty() && int32_t(uint32_t(g_heard.buttonTimes.front()) - uint32_t(key.time)) <= 0;
}

void X11KeySource::buttonHandedOver()
{
    if (!g_heard.buttonTimes.empty())
        g_heard.buttonTimes.pop_front();
}

void X11KeySource::windowQueueEmpty() { g_heard.buttonTimes.clear(); }

bool X11KeySource::readOne(RawKeyEvent& out)
{
    Display* display = static_cast<Display*>(display_);
    if (!display)
        return false;
    if (!ownDisplay_) {
        XEventsQueued(display, QueuedAfterReading); // what has arrived passes through hearEvent
        // SFML takes only its window's events: the map changes would stay in its queue for good.
        XEvent e;
        while (XCheckTypedEvent(display, MappingNotify, &e) ||
               (xkbEventBase_ >= 0 && XCheckTypedEvent(display, xkbEventBase_, &e))) {
        }
        while (!g_heard.events.empty()) {
            const HeardEvent heard = g_heard.events.front();
            g_heard.events.pop_front();
            if (heard.type == MappingNotify) {
                readMap(); // the user switched layouts
                continue;
            }
            fill(out, heard.type, heard.keycode, heard.state, heard.time, altGrMask_);
            return true;
        }
        return false;
    }
    while (XPending(display) > 0) {
        XEvent e;
        XNextEvent(display, &e);
        if (e.type == MappingNotify || (xkbEventBase_ >= 0 && e.type == xkbEventBase_)) {
            readMap(); // the user switched layouts
            continue;
        }
        if (e.type != KeyPress && e.type != KeyRelease)
            continue;
        fill(out, e.type, e.xkey.keycode, e.xkey.state, e.xkey.time, altGrMask_);
        return true;
    }
    return false;
}

} // namespace platform
