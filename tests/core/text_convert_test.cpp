// CP1252 <-> UTF-16 with the French accents the game's texts use, bounded by the destination.
#include "core/text_convert.h"
#include "platform/core/cp1252.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Every case goes both ways through the bounded buffers, the view overloads and the UTF-8
// routines.
TEST(TextConvert, FrenchAccentsBothWays)
{
    // "\xE9" "e" is split because a hex escape would otherwise swallow the e.
    const struct { const char16_t* wide; const char* ansi; const char* utf8; } cases[] = {
        {u"é", "\xE9", "é"}, {u"è", "\xE8", "è"}, {u"à", "\xE0", "à"}, {u"ç", "\xE7", "ç"},
        {u"œ", "\x9C", "œ"}, {u"€", "\x80", "€"}, {u"Œ", "\x8C", "Œ"}, {u"ù", "\xF9", "ù"},
        {u"erreur accés xml", "erreur acc\xE9s xml", "erreur accés xml"},
        {u"« privée »", "\xAB priv\xE9" "e \xBB", "« privée »"},
    };
    for (const auto& c : cases) {
        char ansi[64];
        wideToAnsi(ansi, c.wide);
        EXPECT_STREQ(ansi, c.ansi);
        char16_t wide[64];
        ansiToWide(wide, c.ansi);
        EXPECT_EQ(std::u16string(wide), std::u16string(c.wide));
        EXPECT_EQ(platform::utf8ToCp1252(c.utf8), c.ansi);
        EXPECT_EQ(platform::cp1252ToUtf8(c.ansi), c.utf8);
        EXPECT_EQ(wideToAnsi(std::u16string_view(c.wide)), c.ansi);
        EXPECT_EQ(ansiToWide(std::string_view(c.ansi)), c.wide);
    }
}

TEST(TextConvert, DestinationCapacityBoundsTheCopy)
{
    char small[8];
    std::memset(small, 'X', sizeof small);
    // A capacity of 4 counts the terminator, so three characters are written and 3 is returned.
    EXPECT_EQ(wideToAnsi(small, 4, u"élève"), 3u);
    EXPECT_STREQ(small, "\xE9l\xE8");
    EXPECT_EQ(small[4], 'X') << "nothing past the capacity";

    // One byte holds only the terminator.
    char one[1] = {'X'};
    EXPECT_EQ(wideToAnsi(one, u"abc"), 0u);
    EXPECT_EQ(one[0], '\0');
    EXPECT_EQ(wideToAnsi(small, 0, u"abc"), 0u);
    // small[0] still holds the \xE9 written earlier, showing that capacity 0 writes nothing.
    EXPECT_EQ(small[0], '\xE9') << "capacity 0 writes nothing";
    EXPECT_EQ(wideToAnsi(nullptr, 4, u"abc"), 0u);

    // The capacity comes from the array, so 3 gives two characters plus the terminator.
    char16_t wide[3];
    EXPECT_EQ(ansiToWide(wide, "\xE0 la"), 2u);
    EXPECT_EQ(std::u16string(wide), u"à ");
}

TEST(TextConvert, CharactersOutsideCp1252BecomeQuestionMarks)
{
    char out[16];
    // A surrogate pair yields a single '?', not two.
    wideToAnsi(out, u"a\u4E2Db\U0001F600c"); // a CJK character and an emoji (a surrogate pair)
    EXPECT_STREQ(out, "a?b?c");
    // A truncated lead byte, a 0xFF byte and a stray continuation byte each become one '?'.
    EXPECT_EQ(platform::utf8ToCp1252("x\xC3"), "x?") << "truncated sequence";
    EXPECT_EQ(platform::utf8ToCp1252("\xFF\x80z"), "??z");
    // The five undefined bytes round-trip through their control code points.
    for (uint8_t b : {0x81, 0x8D, 0x8F, 0x90, 0x9D})
        EXPECT_EQ(platform::unicodeToCp1252(platform::cp1252ToUnicode(b)), b);
}

} // namespace
