// vtconfig and the game agree: for every key the tool can capture on an AZERTY keyboard, the code it
// stores is the code the game records for the same key, and the tool refuses the keys the game never sees.
#include "config_tool/key_names.h"
#include "platform/window/keymap.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

using K = sf::Keyboard;

// The French layout's printable keys as the X server lists them: unshifted level, shifted level.
const std::vector<platform::KeySymLevels> frenchKeys = {
    {0x26, '1'}, {0xe9, '2'}, {0x22, '3'}, {0x27, '4'}, {0x28, '5'}, {0x2d, '6'}, {0xe8, '7'}, {0x5f, '8'},
    {0xe7, '9'}, {0xe0, '0'}, {0x29, 0xb0}, {'=', '+'}, {',', '?'}, {';', '.'}, {':', '/'}, {'!', 0xa7},
    {'$', 0xa3}, {'*', 0xb5}, {0xf9, '%'}, {'<', '>'}, {0xb2, 0}, {'a', 'A'}, {'z', 'Z'}, {'q', 'Q'},
    {'m', 'M'}, {'w', 'W'}, {' ', ' '}, {0xffb1, 0xffb1}, // keypad 1 (not a top-row digit)
    {0xff9f, 0xffae},                                     // keypad decimal
};

platform::KeySymLevels frenchKey(uint32_t unshifted)
{
    for (const auto& levels : frenchKeys)
        if (levels[0] == unshifted)
            return levels;
    ADD_FAILURE() << "no French key " << unshifted;
    return {};
}

struct SameKey {
    const char* what;
    int qtKey;
    Qt::KeyboardModifiers modifiers;
    K::Key sfKey; // K::Unknown: named by its French levels below
    uint32_t frenchUnshifted;
};

const SameKey sameKeys[] = {
    {"top row 1 (&)", Qt::Key_Ampersand, Qt::NoModifier, K::Unknown, 0x26},
    {"top row 2 (é)", Qt::Key_Eacute, Qt::NoModifier, K::Unknown, 0xe9},
    {"top row 3 (\")", Qt::Key_QuoteDbl, Qt::NoModifier, K::Unknown, 0x22},
    {"top row 4 (')", Qt::Key_Apostrophe, Qt::NoModifier, K::Unknown, 0x27},
    {"top row 5 (()", Qt::Key_ParenLeft, Qt::NoModifier, K::Unknown, 0x28},
    {"top row 6 (-)", Qt::Key_Minus, Qt::NoModifier, K::Unknown, 0x2d},
    {"top row 7 (è)", Qt::Key_Egrave, Qt::NoModifier, K::Unknown, 0xe8},
    {"top row 8 (_)", Qt::Key_Underscore, Qt::NoModifier, K::Unknown, 0x5f},
    {"top row 9 (ç)", Qt::Key_Ccedilla, Qt::NoModifier, K::Unknown, 0xe7},
    {"top row 0 (à)", Qt::Key_Agrave, Qt::NoModifier, K::Unknown, 0xe0},
    {"shifted top row 4", Qt::Key_4, Qt::ShiftModifier, K::Unknown, 0x27},
    {")", Qt::Key_ParenRight, Qt::NoModifier, K::Unknown, 0x29},
    {"=", Qt::Key_Equal, Qt::NoModifier, K::Unknown, '='},
    {"+ (shifted =)", Qt::Key_Plus, Qt::ShiftModifier, K::Unknown, '='},
    {",", Qt::Key_Comma, Qt::NoModifier, K::Unknown, ','},
    {";", Qt::Key_Semicolon, Qt::NoModifier, K::Unknown, ';'},
    {". (shifted ;)", Qt::Key_Period, Qt::ShiftModifier, K::Unknown, ';'},
    {":", Qt::Key_Colon, Qt::NoModifier, K::Unknown, ':'},
    {"!", Qt::Key_Exclam, Qt::NoModifier, K::Unknown, '!'},
    {"$", Qt::Key_Dollar, Qt::NoModifier, K::Unknown, '$'},
    {"*", Qt::Key_Asterisk, Qt::NoModifier, K::Unknown, '*'},
    {"ù", Qt::Key_Ugrave, Qt::NoModifier, K::Unknown, 0xf9},
    {"<", Qt::Key_Less, Qt::NoModifier, K::Unknown, '<'},
    {"²", Qt::Key_twosuperior, Qt::NoModifier, K::Unknown, 0xb2},
    {"A", Qt::Key_A, Qt::NoModifier, K::Unknown, 'a'},
    {"Z", Qt::Key_Z, Qt::NoModifier, K::Unknown, 'z'},
    {"Q", Qt::Key_Q, Qt::NoModifier, K::Unknown, 'q'},
    {"M", Qt::Key_M, Qt::NoModifier, K::Unknown, 'm'},
    {"W", Qt::Key_W, Qt::NoModifier, K::Unknown, 'w'},
    {"space", Qt::Key_Space, Qt::NoModifier, K::Unknown, ' '},
    {"keypad 0", Qt::Key_0, Qt::KeypadModifier, K::Numpad0, 0},
    {"keypad 9", Qt::Key_9, Qt::KeypadModifier, K::Numpad9, 0},
    {"keypad *", Qt::Key_Asterisk, Qt::KeypadModifier, K::Multiply, 0},
    {"keypad +", Qt::Key_Plus, Qt::KeypadModifier, K::Add, 0},
    {"keypad -", Qt::Key_Minus, Qt::KeypadModifier, K::Subtract, 0},
    {"keypad /", Qt::Key_Slash, Qt::KeypadModifier, K::Divide, 0},
    {"keypad decimal", Qt::Key_Period, Qt::KeypadModifier, K::Unknown, 0xff9f},
    {"Escape", Qt::Key_Escape, Qt::NoModifier, K::Escape, 0},
    {"Tab", Qt::Key_Tab, Qt::NoModifier, K::Tab, 0},
    {"Backspace", Qt::Key_Backspace, Qt::NoModifier, K::Backspace, 0},
    {"Enter", Qt::Key_Return, Qt::NoModifier, K::Enter, 0},
    {"Insert", Qt::Key_Insert, Qt::NoModifier, K::Insert, 0},
    {"Delete", Qt::Key_Delete, Qt::NoModifier, K::Delete, 0},
    {"Home", Qt::Key_Home, Qt::NoModifier, K::Home, 0},
    {"End", Qt::Key_End, Qt::NoModifier, K::End, 0},
    {"Page Up", Qt::Key_PageUp, Qt::NoModifier, K::PageUp, 0},
    {"Page Down", Qt::Key_PageDown, Qt::NoModifier, K::PageDown, 0},
    {"Left", Qt::Key_Left, Qt::NoModifier, K::Left, 0},
    {"Up", Qt::Key_Up, Qt::NoModifier, K::Up, 0},
    {"Right", Qt::Key_Right, Qt::NoModifier, K::Right, 0},
    {"Down", Qt::Key_Down, Qt::NoModifier, K::Down, 0},
    {"Pause", Qt::Key_Pause, Qt::NoModifier, K::Pause, 0},
    {"Shift", Qt::Key_Shift, Qt::NoModifier, K::LShift, 0},
    {"Ctrl", Qt::Key_Control, Qt::NoModifier, K::LControl, 0},
    {"Alt", Qt::Key_Alt, Qt::NoModifier, K::LAlt, 0},
    {"AltGr", Qt::Key_AltGr, Qt::NoModifier, K::RAlt, 0},
    {"Windows left", Qt::Key_Super_L, Qt::NoModifier, K::LSystem, 0},
    {"Windows right", Qt::Key_Super_R, Qt::NoModifier, K::RSystem, 0},
    {"Menu", Qt::Key_Menu, Qt::NoModifier, K::Menu, 0},
    {"F1", Qt::Key_F1, Qt::NoModifier, K::F1, 0},
    {"F9", Qt::Key_F9, Qt::NoModifier, K::F9, 0},
    {"F10", Qt::Key_F10, Qt::NoModifier, K::F10, 0},
    {"F12", Qt::Key_F12, Qt::NoModifier, K::F12, 0},
    {"Caps Lock", Qt::Key_CapsLock, Qt::NoModifier, K::Unknown, 0},
    {"Num Lock", Qt::Key_NumLock, Qt::NoModifier, K::Unknown, 0},
    {"Scroll Lock", Qt::Key_ScrollLock, Qt::NoModifier, K::Unknown, 0},
    {"Print Screen", Qt::Key_Print, Qt::NoModifier, K::Unknown, 0},
};

// What the game records for a key: its code, or 0 when the key never reaches the key table.
int gameCode(K::Key key)
{
    if (key == K::Unknown || platform::isSystemKey(key, false))
        return 0;
    return platform::sfmlKeyToVk(key);
}

// What the game records for a key of the French map, read by its X key code.
int gameCodeOfLevels(const platform::KeySymLevels& levels)
{
    const platform::XKeyCode key = platform::classifyKeySymLevels(levels);
    return key.systemKey ? 0 : key.vk;
}

struct FrenchLayout {
    FrenchLayout() { platform::setKeyLayout(platform::sfmlKeyLayout(frenchKeys)); }
    ~FrenchLayout() { platform::setKeyLayout({}); }
};

} // namespace

TEST(KeyTablesAgree, EveryCapturedKeyStoresTheCodeTheGameRecords)
{
    FrenchLayout french;
    for (const SameKey& k : sameKeys) {
        const int game = k.frenchUnshifted ? gameCodeOfLevels(frenchKey(k.frenchUnshifted)) : gameCode(k.sfKey);
        const int tool = qtKeyEventToVk(k.qtKey, k.modifiers);
        if (gameRecordsCode(tool))
            EXPECT_EQ(tool, game) << k.what;
        else
            EXPECT_EQ(game, 0) << k.what << ": the tool refuses code " << tool << ", the game records it";
    }
    // The top row gives the digit codes in the game as on Windows, for the keys SFML names otherwise too.
    for (int d = 0; d < 10; ++d)
        EXPECT_EQ(gameCode(platform::sfmlKeyForLevels(frenchKeys[size_t(d)])), d == 9 ? '0' : '1' + d) << d;
}

TEST(KeyTablesAgree, TheToolAcceptsExactlyTheCodesTheGameCanRecord)
{
    std::set<int> recorded = {1, 2}; // the two mouse buttons the game copies into its key table
    for (bool frenchLayout : {false, true}) {
        platform::setKeyLayout(frenchLayout ? platform::sfmlKeyLayout(frenchKeys) : platform::KeyLayout{});
        for (int k = 0; k < K::KeyCount; ++k)
            if (int code = gameCode(K::Key(k)))
                recorded.insert(code);
    }
    platform::setKeyLayout({});
    for (const auto& levels : frenchKeys)
        if (int code = gameCodeOfLevels(levels))
            recorded.insert(code);
    for (int code = 0; code < 256; ++code)
        EXPECT_EQ(gameRecordsCode(code), recorded.count(code) == 1) << "code " << code;
}

TEST(KeyLayout, KeysSfmlNamesTakeTheCodeOfTheirKeyOnTheMap)
{
    // A US keyboard: every key SFML names is already the one its code says, so nothing changes.
    const std::vector<platform::KeySymLevels> us = {{'1', '!'}, {'4', '$'}, {'-', '_'}, {'\'', '"'}, {';', ':'}};
    platform::KeyLayout layout = platform::sfmlKeyLayout(us);
    for (int k = 0; k < K::KeyCount; ++k)
        EXPECT_EQ(layout.vk[k], 0) << k;

    // French: Quote and Hyphen are the "4" and "6" keys, Semicolon the "; ." key; & é " ( è _ ç à are already
    // named after their digit.
    layout = platform::sfmlKeyLayout(frenchKeys);
    EXPECT_EQ(layout.vk[K::Quote], '4');
    EXPECT_EQ(layout.vk[K::Hyphen], '6');
    EXPECT_EQ(layout.vk[K::Semicolon], 0xBE);
    int overridden = 0;
    for (int k = 0; k < K::KeyCount; ++k)
        overridden += layout.vk[k] != 0;
    EXPECT_EQ(overridden, 3);

    // Short or empty entries, as a sparse map lists them, change nothing.
    layout = platform::sfmlKeyLayout({{}, {0x27}, {0, '5'}});
    for (int k = 0; k < K::KeyCount; ++k)
        EXPECT_EQ(layout.vk[k], 0) << k;
}

TEST(KeyTablesAgree, WithTheKeyCodeTheToolReadsTheGamesTable)
{
    // Key codes 8.. : the French ";" key, a US ";" key, left Alt. The tool follows the map, not Qt's symbol.
    platform::setXKeycodeTable({{';', '.'}, {';', ':'}, {0xffe9, 0xffe7}}, 8);
    EXPECT_EQ(qtKeyEventToVk(Qt::Key_Semicolon, Qt::NoModifier, 8), 190);
    EXPECT_EQ(qtKeyEventToVk(Qt::Key_Period, Qt::ShiftModifier, 8), 190);
    EXPECT_EQ(qtKeyEventToVk(Qt::Key_Semicolon, Qt::NoModifier, 9), 186);
    EXPECT_EQ(qtKeyEventToVk(Qt::Key_Semicolon, Qt::NoModifier, 60), 190) << "a code off the map: by the symbol";
    EXPECT_EQ(qtKeyEventToVk(Qt::Key_Alt, Qt::AltModifier, 10), 164) << "special keys keep the tool's own codes";
    platform::setXKeycodeTable({}, 8);
}
