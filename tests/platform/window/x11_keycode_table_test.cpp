// The X keyboard map turned into Windows key codes: every key of a French (and a US) keyboard, by its levels.
#include "platform/window/event_pump.h"
#include "platform/window/keymap.h"
#include "tests/platform/window/key_recorder.h"
#include "platform/window/x11_keys.h"

#include <gtest/gtest.h>
#include <X11/keysym.h>

#include <vector>

namespace {

using platform::KeySymLevels;

struct Key {
    const char* what;
    KeySymLevels levels; // as the X server lists them: unshifted, shifted, then the AltGr levels
    int vk;              // what Windows gives the same physical key on that layout
};

// The French layout, as xkeyboard-config's "fr" lists each key.
const std::vector<Key> frenchKeys = {
    {"square", {XK_twosuperior, XK_asciitilde}, 0xDE},
    {"1 &", {XK_ampersand, XK_1, XK_onesuperior}, '1'},
    {"2 e acute", {XK_eacute, XK_2, XK_asciitilde}, '2'},
    {"3 quote", {XK_quotedbl, XK_3, XK_numbersign}, '3'},
    {"4 apostrophe", {XK_apostrophe, XK_4, XK_braceleft}, '4'},
    {"5 (", {XK_parenleft, XK_5, XK_bracketleft}, '5'},
    {"6 -", {XK_minus, XK_6, XK_bar}, '6'},
    {"7 e grave", {XK_egrave, XK_7, XK_grave}, '7'},
    {"8 _", {XK_underscore, XK_8, XK_backslash}, '8'},
    {"9 c cedilla", {XK_ccedilla, XK_9, XK_asciicircum}, '9'},
    {"0 a grave", {XK_agrave, XK_0, XK_at}, '0'},
    {") right of 0", {XK_parenright, XK_degree, XK_bracketright}, 0xDB},
    {"= +", {XK_equal, XK_plus, XK_braceright}, 0xBB},
    {"A", {XK_a, XK_A}, 'A'},
    {"Z", {XK_z, XK_Z}, 'Z'},
    {"Q", {XK_q, XK_Q}, 'Q'},
    {"M", {XK_m, XK_M}, 'M'},
    {"W", {XK_w, XK_W}, 'W'},
    {"^ dead circumflex", {XK_dead_circumflex, XK_dead_diaeresis}, 0xDD},
    {"$", {XK_dollar, XK_sterling, XK_currency}, 0xBA},
    {"u grave", {XK_ugrave, XK_percent}, 0xC0},
    {"* mu", {XK_asterisk, XK_mu}, 0xDC},
    {", ?", {XK_comma, XK_question}, 0xBC},
    {"; .", {XK_semicolon, XK_period}, 0xBE},
    {": /", {XK_colon, XK_slash}, 0xBF},
    {"! section", {XK_exclam, XK_section}, 0xDF},
    {"< >", {XK_less, XK_greater}, 0xE2},
    {"space", {XK_space, XK_space}, 0x20},
    {"keypad 1, Num Lock off", {XK_KP_End, XK_KP_1}, 0x61},
    {"keypad 0, Num Lock on order", {XK_KP_0, XK_KP_Insert}, 0x60},
    {"keypad decimal", {XK_KP_Delete, XK_KP_Decimal}, 0x6E},
    {"keypad *", {XK_KP_Multiply, XK_KP_Multiply}, 0x6A},
    {"keypad +", {XK_KP_Add, XK_KP_Add}, 0x6B},
    {"keypad -", {XK_KP_Subtract, XK_KP_Subtract}, 0x6D},
    {"keypad /", {XK_KP_Divide, XK_KP_Divide}, 0x6F},
    {"keypad Enter", {XK_KP_Enter}, 0x0D},
    {"AltGr", {XK_ISO_Level3_Shift}, 0x12},
    {"Shift", {XK_Shift_L}, 0x10},
    {"Backspace", {XK_BackSpace, XK_BackSpace}, 0x08},
    {"Tab", {XK_Tab, XK_ISO_Left_Tab}, 0x09},
    {"F1", {XK_F1}, 0x70},
    {"an unknown symbol", {XK_Hangul}, 0},
    {"no symbol", {}, 0},
};

// The US layout keeps its own codes (the ";" key is 0xBA there, the "." key 0xBE).
const std::vector<Key> usKeys = {
    {"`", {XK_grave, XK_asciitilde}, 0xC0},         {"-", {XK_minus, XK_underscore}, 0xBD},
    {"=", {XK_equal, XK_plus}, 0xBB},               {"[", {XK_bracketleft, XK_braceleft}, 0xDB},
    {"]", {XK_bracketright, XK_braceright}, 0xDD},  {";", {XK_semicolon, XK_colon}, 0xBA},
    {"'", {XK_apostrophe, XK_quotedbl}, 0xDE},      {"\\", {XK_backslash, XK_bar}, 0xDC},
    {",", {XK_comma, XK_less}, 0xBC},               {".", {XK_period, XK_greater}, 0xBE},
    {"/", {XK_slash, XK_question}, 0xBF},           {"1", {XK_1, XK_exclam}, '1'},
};

TEST(X11KeycodeTable, EveryFrenchAndUsKeyGivesItsWindowsCode)
{
    for (const Key& k : frenchKeys)
        EXPECT_EQ(platform::vkForKeySymLevels(k.levels), k.vk) << "French " << k.what;
    for (const Key& k : usKeys)
        EXPECT_EQ(platform::vkForKeySymLevels(k.levels), k.vk) << "US " << k.what;
}

TEST(X11KeycodeTable, EveryFrenchKeyGivesItsCodeWhetherTheMapComesFromXkbOrTheCoreProtocol)
{
    // The same layout as XKB lists it (AltGr levels after the shifted one) and as a map set through the core
    // protocol with two levels a key (xmodmap, XChangeKeyboardMapping). By key code every key gives its
    // code; through SFML's key names, every key SFML names gives it too, the others nothing.
    for (bool core : {false, true}) {
        std::vector<KeySymLevels> map;
        for (const Key& k : frenchKeys)
            map.push_back(core && k.levels.size() > 2 ? KeySymLevels(k.levels.begin(), k.levels.begin() + 2) : k.levels);
        platform::setXKeycodeTable(map, 8);
        platform::setKeyLayout(platform::sfmlKeyLayout(map));
        const char* source = core ? "core protocol" : "XKB";
        for (std::size_t i = 0; i < map.size(); ++i) {
            const Key& k = frenchKeys[i];
            const platform::XKeyCode byCode = platform::xKeycodeToVk(unsigned(8 + i));
            EXPECT_EQ(byCode.systemKey ? 0 : byCode.vk, k.vk) << source << ", by key code: " << k.what;
            const sf::Keyboard::Key named = platform::sfmlKeyForLevels(map[i]);
            if (named != sf::Keyboard::Unknown && k.vk != 0)
                EXPECT_EQ(platform::sfmlKeyToVk(named), k.vk) << source << ", by SFML's name: " << k.what;
        }
    }
    platform::setXKeycodeTable({}, 8);
    platform::setKeyLayout({});
}

TEST(X11KeycodeTable, KeyCodesFollowTheMapAndLeftAltStaysASystemKey)
{
    // Key codes 8.. as a server lists them: right of "0", AltGr, left Alt, right Alt on a US map, F10.
    const std::vector<KeySymLevels> map = {
        {XK_parenright, XK_degree, XK_bracketright}, {XK_ISO_Level3_Shift}, {XK_Alt_L, XK_Meta_L}, {XK_Alt_R}, {XK_F10},
    };
    platform::setXKeycodeTable(map, 8);
    EXPECT_EQ(platform::xKeycodeToVk(8).vk, 0xDB);
    EXPECT_FALSE(platform::xKeycodeToVk(8).systemKey);
    EXPECT_EQ(platform::xKeycodeToVk(9).vk, 0x12);
    EXPECT_FALSE(platform::xKeycodeToVk(9).systemKey) << "AltGr must reach the game";
    EXPECT_TRUE(platform::xKeycodeToVk(10).systemKey);
    EXPECT_TRUE(platform::xKeycodeToVk(11).systemKey);
    EXPECT_TRUE(platform::xKeycodeToVk(12).systemKey);
    EXPECT_EQ(platform::xKeycodeToVk(7).vk, 0);   // below the map
    EXPECT_EQ(platform::xKeycodeToVk(13).vk, 0);  // above it
    EXPECT_EQ(platform::xKeycodeToVk(999).vk, 0); // beyond any key code
    platform::setXKeycodeTable({}, 8);
}


TEST(X11KeycodeTable, AltGrKeysAreRecordedAltKeysAreNot)
{
    Recorder r;
    auto key = [](int vk, bool down, bool system, bool alt) {
        platform::RawKeyEvent e;
        e.vk = vk;
        e.down = down;
        e.systemKey = system;
        e.altHeld = alt;
        return e;
    };
    platform::dispatchRawKey(key(0x12, true, false, false), r); // AltGr down
    platform::dispatchRawKey(key('0', true, false, false), r);  // "@" with AltGr held
    platform::dispatchRawKey(key(0x12, true, true, false), r);  // left Alt: system key
    platform::dispatchRawKey(key('E', true, false, true), r);   // a key with left Alt held
    platform::dispatchRawKey(key('E', false, false, true), r);  // its release still goes through
    platform::dispatchRawKey(key(0x12, false, true, true), r);  // left Alt up
    platform::dispatchRawKey(key(0, true, false, false), r);    // a key without a code
    EXPECT_EQ(r.down, (std::vector<int>{0x12, '0'}));
    EXPECT_EQ(r.up, (std::vector<int>{'E'}));
}

} // namespace
