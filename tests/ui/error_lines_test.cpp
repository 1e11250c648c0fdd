// A long reported error reaches the panel whole, in lines that fit between the panel and the window's edge.
#include "platform/core/cp1252.h"
#include "platform/core/error_sink.h"
#include "ui/cchat.h"
#include "ui/error_lines.h"

#include <gtest/gtest.h>

#include <string>

TEST(ErrorLines, LongConfigErrorIsWrappedToTheWindowNotCut)
{
    platform::takePendingErrors();
    const std::string correction = "[display] width=99999 hors limites, remplacé par 800 ; [display] height=abc n'est pas "
                                   "un nombre, remplacé par 600 ; [sound] volume=-4 hors limites, remplacé par 0";

    struct Window {
        int width;
        float panelX;
    };
    for (Window w : {Window{800, 400.f}, Window{640, 320.f}, Window{1024, 512.f}}) {
        SCOPED_TRACE(w.width);
        Cchat panel(w.panelX, 0.f, 6.f, nullptr);
        platform::messageBox("VANTORELLE", "data/config.ini : " + correction);
        showReportedErrors(&panel, w.width);
        const auto lines = panel.snapshot();
        ASSERT_GT(lines.size(), 1u);
        const auto columns = std::size_t(errorLineColumns(panel, w.width));
        EXPECT_LE(w.panelX + float(columns * kErrorCharPixels), float(w.width));
        std::string joined;
        for (const CchatLine& line : lines) {
            EXPECT_LE(line.text.size(), columns); // CP1252: one byte a character
            EXPECT_EQ(line.colour, 1);
            joined += (joined.empty() ? "" : " ") + line.text;
        }
        EXPECT_EQ(joined, platform::utf8ToCp1252("VANTORELLE : data/config.ini : " + correction));
    }
    EXPECT_TRUE(platform::takePendingErrors().empty());
}
