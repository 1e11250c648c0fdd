// Reads the X server's keyboard map (a short-lived connection of our own) for the layout overrides.
#include "platform/window/keymap.h"

#include <X11/Xlib.h>

namespace platform {

bool readKeyLayoutFromDisplay()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    int minCode = 0, maxCode = 0;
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
    XCloseDisplay(display);
    setKeyLayout(digitRowLayout(keys));
    return true;
}

} // namespace platform
