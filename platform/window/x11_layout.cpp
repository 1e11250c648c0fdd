// Reads the X server's keyboard map for the key tables, and the window's key events by X key code.
#include "platform/window/keymap.h"
#include "platform/window/x11_keys.h"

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

// Keys heard on the window's own connection. Xlib turns each event it reads off the wire into an XEvent
// through a procedure per event type; wrapping the ones for keys and map changes records them, in the
// order they came, before SFML takes them out of the queue (so none can slip past between two looks).
struct HeardEvent {
    int type = 0; // KeyPress, KeyRelease, or MappingNotify for any change of the keyboard map
    unsigned keycode = 0;
    unsigned state = 0;
};
using WireToEvent = Bool (*)(Display*, XEvent*, xEvent*);
constexpr std::size_t kEventTypes = 128;
constexpr std::size_t kMaxHeard = 1024; // a pump that stops taking them loses the newest, not memory

struct HeardOnWindowConnection {
    Display* display = nullptr;
    unsigned long window = 0;
    int xkbEventBase = -1;
    WireToEvent original[kEventTypes] = {}; // Xlib's own procedures (the same for every connection)
    std::deque<HeardEvent> events;
};
HeardOnWindowConnection g_heard;

Bool hearEvent(Display* display, XEvent* out, xEvent* wire)
{
    const std::size_t type = std::size_t(wire->u.u.type & 0x7f);
    const Bool kept = g_heard.original[type](display, out, wire);
    if (!kept || display != g_heard.display || g_heard.events.size() >= kMaxHeard)
        return kept;
    if (out->type == KeyPress || out->type == KeyRelease) {
        if (out->xkey.window == g_heard.window)
            g_heard.events.push_back({out->type, out->xkey.keycode, out->xkey.state});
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
    if (display_ && !ownDisplay_) {
        // The wrapped procedures stay (the connection is SFML's and may be gone already); they record
        // nothing once no window is heard.
        g_heard.display = nullptr;
        g_heard.window = 0;
        g_heard.events.clear();
    }
    display_ = nullptr;
    ownDisplay_ = false;
    window_ = 0;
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
    } else {
        // SFML selected the window's keys on this connection already.
        g_heard.display = display;
        g_heard.window = window;
        g_heard.xkbEventBase = xkbEventBase_;
        g_heard.events.clear();
        for (int type : {KeyPress, KeyRelease, MappingNotify, xkbEventBase_})
            hear(display, type);
    }
    XFlush(display);
    readMap();
    return true;
}

namespace {
void fill(RawKeyEvent& out, int type, unsigned keycode, unsigned state, unsigned altGrMask)
{
    const XKeyCode key = xKeycodeToVk(keycode);
    out.vk = key.vk;
    out.down = type == KeyPress;
    out.systemKey = key.systemKey;
    out.altHeld = (state & Mod1Mask) != 0;
    // A typist lets go of Shift soon after the key it changes: what the key types is decided here, by the
    // state the server gave the press, not by the keys still held when a frame looks.
    out.held = uint8_t(((state & ShiftMask) ? kShiftHeld : 0) | ((state & altGrMask) ? kAltGrHeld : 0));
}
} // namespace

bool X11KeySource::take(RawKeyEvent& out)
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
            fill(out, heard.type, heard.keycode, heard.state, altGrMask_);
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
        fill(out, e.type, e.xkey.keycode, e.xkey.state, altGrMask_);
        return true;
    }
    return false;
}

} // namespace platform
