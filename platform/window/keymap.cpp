// Key tables. The X key code route names every physical key as Windows does; the SFML one is the fallback.
#include "platform/window/keymap.h"

#include <X11/keysym.h>

namespace platform {

namespace {
KeyLayout g_layout;

int tableVk(sf::Keyboard::Key key)
{
    using K = sf::Keyboard;
    if (key >= K::A && key <= K::Z)
        return 'A' + (key - K::A);
    if (key >= K::Num0 && key <= K::Num9)
        return '0' + (key - K::Num0);
    if (key >= K::Numpad0 && key <= K::Numpad9)
        return 0x60 + (key - K::Numpad0);
    if (key >= K::F1 && key <= K::F15)
        return 0x70 + (key - K::F1);
    switch (key) {
    case K::Escape: return 0x1B;
    case K::LControl:
    case K::RControl: return 0x11;
    case K::LShift:
    case K::RShift: return 0x10;
    case K::LAlt:
    case K::RAlt: return 0x12;
    case K::LSystem: return 0x5B;
    case K::RSystem: return 0x5C;
    case K::Menu: return 0x5D;
    case K::LBracket: return 0xDB;
    case K::RBracket: return 0xDD;
    case K::Semicolon: return 0xBA;
    case K::Comma: return 0xBC;
    case K::Period: return 0xBE;
    case K::Quote: return 0xDE;
    case K::Slash: return 0xBF;
    case K::Backslash: return 0xDC;
    case K::Tilde: return 0xC0;
    case K::Equal: return 0xBB;
    case K::Hyphen: return 0xBD;
    case K::Space: return 0x20;
    case K::Enter: return 0x0D;
    case K::Backspace: return 0x08;
    case K::Tab: return 0x09;
    case K::PageUp: return 0x21;
    case K::PageDown: return 0x22;
    case K::End: return 0x23;
    case K::Home: return 0x24;
    case K::Insert: return 0x2D;
    case K::Delete: return 0x2E;
    case K::Add: return 0x6B;
    case K::Subtract: return 0x6D;
    case K::Multiply: return 0x6A;
    case K::Divide: return 0x6F;
    case K::Left: return 0x25;
    case K::Right: return 0x27;
    case K::Up: return 0x26;
    case K::Down: return 0x28;
    case K::Pause: return 0x13;
    default: return 0;
    }
}
} // namespace

int sfmlKeyToVk(sf::Keyboard::Key key)
{
    if (key >= 0 && key < sf::Keyboard::KeyCount && g_layout.vk[key])
        return g_layout.vk[key];
    return tableVk(key);
}

void setKeyLayout(const KeyLayout& layout) { g_layout = layout; }

sf::Keyboard::Key sfmlKeyForLevels(const KeySymLevels& levels)
{
    using K = sf::Keyboard;
    // The printable keysyms SFML 2.5 names (X keysyms equal Latin-1 here); keys that carry a digit on
    // their shifted level are all printable, so the others need no entry.
    for (std::size_t i = 0; i < levels.size() && i < 4; ++i) {
        uint32_t sym = levels[i];
        if (sym >= 'a' && sym <= 'z')
            return K::Key(K::A + (sym - 'a'));
        if (sym >= 'A' && sym <= 'Z')
            return K::Key(K::A + (sym - 'A'));
        if (sym >= '0' && sym <= '9')
            return K::Key(K::Num0 + (sym - '0'));
        switch (sym) {
        case ';': return K::Semicolon;
        case '/': return K::Slash;
        case '=': return K::Equal;
        case '-': return K::Hyphen;
        case '[': return K::LBracket;
        case ']': return K::RBracket;
        case ',': return K::Comma;
        case '.': return K::Period;
        case '\'': return K::Quote;
        case '\\': return K::Backslash;
        case '`': return K::Tilde;
        case ' ': return K::Space;
        default: break;
        }
    }
    return K::Unknown;
}

KeyLayout sfmlKeyLayout(const std::vector<KeySymLevels>& keys)
{
    KeyLayout layout;
    for (const KeySymLevels& levels : keys) {
        const sf::Keyboard::Key key = sfmlKeyForLevels(levels);
        if (key == sf::Keyboard::Unknown || layout.vk[key])
            continue; // never reported, or an earlier key already took the name
        const int vk = vkForKeySymLevels(levels);
        if (vk && vk != tableVk(key))
            layout.vk[key] = vk;
    }
    return layout;
}

namespace {
std::vector<XKeyCode> g_xKeys; // indexed by X key code

bool isDigitSym(uint32_t sym) { return sym >= '0' && sym <= '9'; }

int functionKeyVk(uint32_t sym)
{
    if (sym >= XK_F1 && sym <= XK_F24)
        return 0x70 + int(sym - XK_F1);
    switch (sym) {
    case XK_Return: return 0x0D;
    case XK_KP_Enter: return 0x0D;
    case XK_BackSpace: return 0x08;
    case XK_Tab:
    case XK_ISO_Left_Tab: return 0x09;
    case XK_Escape: return 0x1B;
    case XK_Shift_L:
    case XK_Shift_R: return 0x10;
    case XK_Control_L:
    case XK_Control_R: return 0x11;
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_Meta_L:
    case XK_Meta_R:
    case XK_ISO_Level3_Shift:
    case XK_Mode_switch: return 0x12;
    case XK_Pause: return 0x13;
    case XK_Caps_Lock: return 0x14;
    case XK_Prior: return 0x21;
    case XK_Next: return 0x22;
    case XK_End: return 0x23;
    case XK_Home: return 0x24;
    case XK_Left: return 0x25;
    case XK_Up: return 0x26;
    case XK_Right: return 0x27;
    case XK_Down: return 0x28;
    case XK_Print: return 0x2C;
    case XK_Insert: return 0x2D;
    case XK_Delete: return 0x2E;
    case XK_Super_L: return 0x5B;
    case XK_Super_R: return 0x5C;
    case XK_Menu: return 0x5D;
    case XK_Num_Lock: return 0x90;
    case XK_Scroll_Lock: return 0x91;
    default: return 0;
    }
}

// The keypad: its digits with Num Lock on or off (typing an address must not depend on the lock), its
// decimal key and its operators.
int keypadVk(uint32_t sym)
{
    if (sym >= XK_KP_0 && sym <= XK_KP_9)
        return 0x60 + int(sym - XK_KP_0);
    switch (sym) {
    case XK_KP_Multiply: return 0x6A;
    case XK_KP_Add: return 0x6B;
    case XK_KP_Separator: return 0x6C;
    case XK_KP_Subtract: return 0x6D;
    case XK_KP_Decimal: return 0x6E;
    case XK_KP_Divide: return 0x6F;
    default: return 0;
    }
}

// Punctuation keys by their unshifted symbol, where the French and US layouts never disagree: the keys
// Windows names by ",", ".", "+" and "-" are taken out before, so ";" (French: the "." key) is not mixed
// up with the US ";" key.
int punctuationVk(uint32_t sym)
{
    switch (sym) {
    case XK_twosuperior: return 0xDE;     // French: the square key
    case XK_parenright: return 0xDB;      // French: right of "0"
    case XK_dead_circumflex:
    case XK_asciicircum: return 0xDD;     // French: right of "P"
    case XK_dollar: return 0xBA;          // French: left of Enter
    case XK_ugrave: return 0xC0;          // French: right of "M"
    case XK_asterisk: return 0xDC;        // French: beside Enter
    case XK_colon: return 0xBF;           // French
    case XK_exclam: return 0xDF;          // French: left of right Shift
    case XK_less: return 0xE2;            // the 102nd key
    case XK_grave:
    case XK_dead_grave: return 0xC0;      // US
    case XK_bracketleft: return 0xDB;     // US
    case XK_bracketright: return 0xDD;    // US
    case XK_semicolon: return 0xBA;       // US
    case XK_apostrophe: return 0xDE;      // US
    case XK_backslash: return 0xDC;       // US
    case XK_slash: return 0xBF;           // US
    case XK_equal: return 0xBB;
    case XK_space: return 0x20;
    default: return 0;
    }
}
} // namespace

int vkForKeySymLevels(const KeySymLevels& levels)
{
    const uint32_t plain = levels.empty() ? 0 : levels[0];
    const uint32_t shifted = levels.size() > 1 ? levels[1] : 0;
    if (plain >= 'a' && plain <= 'z')
        return 'A' + int(plain - 'a');
    if (plain >= 'A' && plain <= 'Z')
        return int(plain);
    if (isDigitSym(plain))
        return int(plain);
    if (isDigitSym(shifted))
        return int(shifted); // French top row: the digit is the shifted level
    if (int vk = keypadVk(shifted) ? keypadVk(shifted) : keypadVk(plain))
        return vk;
    if (int vk = functionKeyVk(plain))
        return vk;
    for (uint32_t sym : {plain, shifted}) {
        switch (sym) {
        case XK_comma: return 0xBC;
        case XK_period: return 0xBE;
        case XK_plus: return 0xBB;
        case XK_minus: return 0xBD;
        default: break;
        }
    }
    return punctuationVk(plain);
}

XKeyCode classifyKeySymLevels(const KeySymLevels& levels)
{
    XKeyCode key;
    key.vk = vkForKeySymLevels(levels);
    const uint32_t plain = levels.empty() ? 0 : levels[0];
    key.systemKey = plain == XK_Alt_L || plain == XK_Alt_R || plain == XK_Meta_L || plain == XK_Meta_R || plain == XK_F10;
    return key;
}

void setXKeycodeTable(const std::vector<KeySymLevels>& keys, int firstCode)
{
    g_xKeys.assign(256, XKeyCode{});
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const long code = long(firstCode) + long(i);
        if (code >= 0 && code < 256)
            g_xKeys[std::size_t(code)] = classifyKeySymLevels(keys[i]);
    }
}

XKeyCode xKeycodeToVk(unsigned keycode)
{
    return keycode < g_xKeys.size() ? g_xKeys[keycode] : XKeyCode{};
}

bool isSystemKey(sf::Keyboard::Key key, bool altHeld)
{
    return altHeld || key == sf::Keyboard::LAlt || key == sf::Keyboard::RAlt || key == sf::Keyboard::F10;
}

} // namespace platform
