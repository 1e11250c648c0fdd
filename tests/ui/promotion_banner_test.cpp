// Promotion banner blinks green and red, then leaves the panel empty.
#include "ui/promotion_banner.h"
#include "ui/cchat.h"

#include <gtest/gtest.h>

#include <vector>

TEST(PromotionBannerBlink, GreenRedSequenceThenEmpty)
{
    Cchat panel(0, 0, 6, nullptr);
    panel.ageing = false;
    PromotionBanner b;
    b.start();
    std::vector<int> colours;
    for (int i = 0; i < 60; ++i) { // 6 s at 10 frames a second
        b.step(0.1f, &panel);
        auto lines = panel.snapshot();
        if (!lines.empty() && (colours.empty() || colours.back() != lines[0].colour))
            colours.push_back(lines[0].colour);
    }
    EXPECT_EQ(colours, (std::vector<int>{0, 1, 0, 1}));
    EXPECT_EQ(panel.lineCount(), 0u);
}
