// A reported error reaches the player whole, in lines that fit the window, until a key or a click
// dismisses it or a newer one takes its place.
#include "platform/core/cp1252.h"
#include "platform/core/error_sink.h"
#include "ui/error_lines.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string joined(const ErrorLines& shown)
{
    std::string all;
    for (const std::string& line : shown.lines())
        all += (all.empty() ? "" : " ") + line;
    return all;
}

} // namespace

TEST(ErrorLines, LongErrorsAreWrappedToTheWindowWithoutLosingACharacter)
{
    platform::takePendingErrors();
    const std::string audio = "aucun périphérique audio : le son est coupé";
    const std::string correction = "data/config.ini : [display] width=99999 hors limites, remplacé par 800 ; [display] "
                                   "height=abc n'est pas un nombre, remplacé par 600 ; [sound] volume=-4 hors limites";
    for (const std::string& text : {audio, correction})
        for (int width : {640, 800, 1024}) {
            SCOPED_TRACE(width);
            ErrorLines shown;
            platform::messageBox("VANTORELLE", text);
            shown.update(width, 0);
            const auto columns = std::size_t(errorLineColumns(width));
            EXPECT_LE(kErrorMargin + int(columns) * kErrorCharPixels, width - kErrorMargin);
            ASSERT_FALSE(shown.lines().empty());
            for (const std::string& line : shown.lines())
                EXPECT_LE(line.size(), columns); // CP1252: one byte a character
            EXPECT_EQ(joined(shown), platform::utf8ToCp1252("VANTORELLE : " + text));
        }
    EXPECT_TRUE(platform::takePendingErrors().empty());
}

TEST(ErrorLines, ANewerErrorReplacesTheShownOneAndAKeyOrClickDismissesIt)
{
    platform::takePendingErrors();
    ErrorLines shown;
    for (int i = 0; i < 4; ++i)
        platform::messageBox("VANTORELLE", "erreur accés xml");
    platform::messageBox("VANTORELLE", "aucun périphérique audio : le son est coupé");
    shown.update(800, 3);
    EXPECT_EQ(joined(shown), platform::utf8ToCp1252("VANTORELLE : aucun périphérique audio : le son est coupé"));
    // It stays while the player presses nothing, however many frames pass.
    for (int frame = 0; frame < 100; ++frame)
        shown.update(800, 3);
    EXPECT_FALSE(shown.lines().empty());
    // A newer one takes its place.
    platform::messageBox("VANTORELLE", "erreur accés xml");
    shown.update(800, 3);
    EXPECT_EQ(joined(shown), platform::utf8ToCp1252("VANTORELLE : erreur accés xml"));
    // The press that made the error (a click on CONNEXION) does not close it; the next one does.
    platform::messageBox("VANTORELLE", "erreur accés xml");
    shown.update(800, 4);
    shown.update(800, 4);
    EXPECT_FALSE(shown.lines().empty());
    shown.update(800, 5);
    EXPECT_TRUE(shown.lines().empty());
    shown.update(800, 6);
    EXPECT_TRUE(shown.lines().empty());
}
