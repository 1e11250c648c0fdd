// Message panel: cut to 255, burst spreading, 20-line cap, colours.
#include "ui/cchat.h"

#include <gtest/gtest.h>

TEST(Cchat, CutsLongTextAndKeepsTwentyNewest)
{
    Cchat p(10, 120, 10, nullptr);
    p.add(std::string(300, 'x'), 0);
    EXPECT_EQ(p.snapshot()[0].text.size(), 255u);
    for (int i = 0; i < 25; ++i)
        p.add("line " + std::to_string(i), 2);
    auto lines = p.snapshot();
    ASSERT_EQ(lines.size(), 20u);
    EXPECT_EQ(lines.front().text, "line 5");
    EXPECT_EQ(lines.back().text, "line 24");
    // The oldest kept line was pushed by each of the 19 later additions.
    EXPECT_FLOAT_EQ(lines.front().age, 19 * 1.5f);
    EXPECT_FLOAT_EQ(lines.back().age, 0.f);
}

TEST(Cchat, ColourCodes)
{
    auto w = messageColourRgba(7);
    EXPECT_EQ(w.r + w.g + w.b, 3 * 255);
    EXPECT_EQ(messageColourRgba(0).g, 255);
    EXPECT_EQ(messageColourRgba(0).r, 0);
    EXPECT_EQ(messageColourRgba(1).r, 255);
    EXPECT_EQ(messageColourRgba(3).b, 255);
    EXPECT_EQ(messageColourRgba(3).r, 128);
}

