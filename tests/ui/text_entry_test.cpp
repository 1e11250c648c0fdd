// Keyboard text entry: AZERTY characters by virtual-key code, the once-a-frame limit, Backspace repeat, Tab.
#include "ui/text_entry.h"

#include "platform/window/held_modifiers.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace {

struct Keyboard {
    bool keys[256] = {};
    bool prev[256] = {};
    uint8_t heldAtPress[256] = {};
    std::string text;
    float timer = 0.f;
    int focus = 0;
    // One frame with exactly these keys held; the keys that went down since the last frame went down with
    // the Shift (16) and AltGr (18) of the list.
    void frame(std::initializer_list<int> held, int maxLength = 15, float dt = 0.016f, bool chat = false, bool login = false)
    {
        bool now[256] = {};
        for (int k : held)
            now[k] = true;
        const uint8_t mods = uint8_t((now[16] ? platform::kShiftHeld : 0) | (now[18] ? platform::kAltGrHeld : 0));
        for (int k = 0; k < 256; ++k) {
            if (now[k] && !keys[k])
                heldAtPress[k] = mods;
            keys[k] = now[k];
        }
        TextEntryInput in;
        in.keys = keys;
        in.prevKeys = prev;
        in.heldAtPress = heldAtPress;
        in.dt = dt;
        in.chatOpen = chat;
        in.loginForm = login;
        applyTextEntry(in, text, maxLength, 499, timer, focus);
    }
    std::string type(std::initializer_list<int> held)
    {
        text.clear();
        frame(held);
        frame({});
        return text;
    }
};

} // namespace

TEST(TextEntry, AzertyCharactersByKeyAndModifier)
{
    struct Case {
        std::initializer_list<int> keys;
        std::string expect;
    } cases[] = {
        {{65}, "a"},           {{16, 65}, "A"},        {{48}, "\xE0"},       {{16, 48}, "0"},
        {{18, 48}, "@"},       {{18, 49}, " "},        {{50}, "\xE9"},       {{57}, "\xE7"},
        {{18, 187}, "}"},      {{18, 219}, "]"},       {{16, 219}, "\xB0"},  {{192}, "\xF9"},
        {{16, 223}, "\xA7"},   {{97}, "1"},            {{105}, "9"},         {{110}, "."},
        {{106}, "*"},          {{16, 107}, ""},        {{16, 110}, ""},      {{190}, ";"},
        {{16, 190}, "."},      {{222}, "^"},           {{16, 188}, "?"},     {{32}, " "},
    };
    for (const auto& c : cases) {
        Keyboard kb;
        EXPECT_EQ(kb.type(c.keys), c.expect) << "first key " << *c.keys.begin();
    }
}

TEST(TextEntry, LimitTestedOncePerFrameButNeverPastCapacity)
{
    Keyboard kb;
    kb.text = std::string(14, 'x');
    kb.frame({65, 66, 67}, 15); // one character of room: all three keys of the frame go in
    EXPECT_EQ(kb.text.size(), 17u);
    kb.frame({68}, 15); // full now: typed nothing, and D's press is kept for later
    EXPECT_EQ(kb.text.size(), 17u);
    kb.text.resize(10);
    kb.frame({68}, 15);
    EXPECT_EQ(kb.text, std::string(10, 'x') + "d");

    Keyboard big;
    big.text = std::string(498, 'x');
    bool held[256] = {};
    for (int k = 65; k <= 90; ++k)
        held[k] = true;
    TextEntryInput in;
    in.keys = held;
    in.prevKeys = big.prev;
    in.heldAtPress = big.heldAtPress;
    applyTextEntry(in, big.text, 100000, 499, big.timer, big.focus);
    EXPECT_EQ(big.text.size(), 499u);
}

TEST(TextEntry, BackspaceTakesOneCharacterAPressAndRepeatsOnlyWhenHeld)
{
    {
        // Ten quick presses at 60 frames a second, each seen down for one frame and up for the next.
        Keyboard quick;
        quick.text = "127.0.0.1xyz";
        for (int i = 0; i < 10; ++i) {
            quick.frame({8});
            quick.frame({});
        }
        EXPECT_EQ(quick.text, "12");
    }

    Keyboard kb;
    kb.text = "abcdefghij";
    kb.frame({8}, 15, 0.04f); // deletes at once
    EXPECT_EQ(kb.text, "abcdefghi");
    // The timer runs down on the frames that delete nothing, so at 25 frames a second the next deletion
    // comes on the fourth frame after: 0.04, 0.08 and 0.12 s have been subtracted by then.
    for (int i = 0; i < 3; ++i)
        kb.frame({8}, 15, 0.04f);
    EXPECT_EQ(kb.text.size(), 9u);
    kb.frame({8}, 15, 0.04f);
    EXPECT_EQ(kb.text.size(), 8u);
    kb.frame({}, 15, 1.f);
    kb.frame({8}, 15, 0.04f);
    kb.frame({}, 15, 0.04f);
    EXPECT_EQ(kb.text.size(), 7u); // a tap deletes exactly one
    kb.text = std::string(15, 'x');
    kb.timer = 0.f;
    kb.frame({8}, 15); // a full box still deletes
    EXPECT_EQ(kb.text.size(), 14u);
}

TEST(TextEntry, TabMovesFocusOnlyInLoginFormAndNeverWithChatOpen)
{
    Keyboard kb;
    kb.frame({9}, 15, 0.016f, false, true);
    EXPECT_EQ(kb.focus, 1);
    kb.frame({}, 15, 0.016f, false, true);
    kb.frame({9}, 15, 0.016f, false, true);
    EXPECT_EQ(kb.focus, 0);
    kb.frame({}, 15, 0.016f, false, false);
    kb.frame({9}, 15, 0.016f, false, false);
    EXPECT_EQ(kb.focus, 0);
    kb.frame({}, 15);
    kb.frame({9}, 15, 0.016f, true, true);
    EXPECT_EQ(kb.focus, 0);
}
