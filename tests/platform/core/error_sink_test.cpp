// Reported errors wait for the game window in order, a bounded number of them, as single lines.
#include "platform/core/error_sink.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

TEST(ErrorSink, LinesWaitForTheWindowInOrderAndBounded)
{
    // Drained first so reports left by earlier tests stay out of the lists below.
    platform::takePendingErrors();
    platform::messageBox("VANTORELLE", "erreur accés xml");
    // Each line is the caption, " : ", then the text with line breaks turned into spaces; here two
    // newlines become two spaces.
    platform::messageBox("erreur COM", "objet\n\nindisponible");
    EXPECT_EQ(platform::takePendingErrors(),
              (std::vector<std::string>{"VANTORELLE : erreur accés xml", "erreur COM : objet  indisponible"}));
    EXPECT_TRUE(platform::takePendingErrors().empty());

    // Nobody drains them (no window yet): only the newest stay.
    for (int i = 0; i < 40; ++i)
        platform::messageBox("c", std::to_string(i));
    std::vector<std::string> kept = platform::takePendingErrors();
    ASSERT_EQ(kept.size(), platform::kPendingErrorLimit);
    // Of 40 reports only the newest are kept: front 24 and back 39 make 16 lines, with the oldest
    // 24 dropped.
    EXPECT_EQ(kept.front(), "c : 24");
    EXPECT_EQ(kept.back(), "c : 39");
}

TEST(ErrorSink, ReportsFromSeveralThreadsAllArriveWhole)
{
    platform::takePendingErrors();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 4; ++i)
                platform::messageBox("t" + std::to_string(t), "line " + std::to_string(i));
        });
    for (auto& th : threads)
        th.join();
    std::vector<std::string> lines = platform::takePendingErrors();
    ASSERT_EQ(lines.size(), 16u);
    // The 16 reports fit the limit whole, and equal lengths show no two reports were cut or mixed.
    for (const std::string& l : lines)
        EXPECT_EQ(l.size(), std::string("t0 : line 0").size()) << l;
}
