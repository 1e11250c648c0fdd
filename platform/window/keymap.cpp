// Key table. SFML follows the keyboard layout as virtual-key codes do, so an AZERTY "Z" is 'Z' in both.
#include "platform/window/keymap.h"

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

KeyLayout digitRowLayout(const std::vector<KeySymLevels>& keys)
{
    KeyLayout layout;
    for (const KeySymLevels& levels : keys) {
        if (levels.size() < 2 || (levels[0] >= '0' && levels[0] <= '9') || levels[1] < '0' || levels[1] > '9')
            continue;
        sf::Keyboard::Key key = sfmlKeyForLevels(levels);
        if (key == sf::Keyboard::Unknown || (key >= sf::Keyboard::Num0 && key <= sf::Keyboard::Num9))
            continue; // SFML already names it after its digit, or never reports it
        layout.vk[key] = int(levels[1]);
    }
    return layout;
}

bool isSystemKey(sf::Keyboard::Key key, bool altHeld)
{
    return altHeld || key == sf::Keyboard::LAlt || key == sf::Keyboard::RAlt || key == sf::Keyboard::F10;
}

} // namespace platform
