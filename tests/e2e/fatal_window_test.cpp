// The fatal error window: shown while a display is there (until read, here until its time cap), and
// reported as not shown without one, so the caller knows the terminal holds the only copy.
#include "platform/window/fatal_window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

TEST(FatalWindow, ShownUntilReadAndNotWithoutADisplay)
{
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run it on a display (CTest gives it one: vt_own_display)";
    setenv("VT_FATAL_WINDOW_SECONDS", "0.5", 1);
    std::string longText = "erreur fatale : dossier de données introuvable (cherché : ";
    for (int i = 0; i < 12; ++i)
        longText += "/un/très/long/chemin/de/dossier/" + std::to_string(i) + "/data, ";
    longText += "sansblancdutoutcequiobligeàcouperlemotàlalargeurdelafenêtrecarilestbientroplongpourtenir)";
    // Shown until its time cap: it lets go no sooner.
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(platform::showFatalErrorWindow("VANTORELLE", longText));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(450));

    // Without a display it answers at once, without waiting for its time cap: a cap far longer than any delay
    // of a busy machine tells the two apart.
    setenv("VT_FATAL_WINDOW_SECONDS", "600", 1);
    const std::string display = std::getenv("DISPLAY");
    unsetenv("DISPLAY");
    start = std::chrono::steady_clock::now();
    EXPECT_FALSE(platform::showFatalErrorWindow("VANTORELLE", "aucun affichage"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(300));
    setenv("DISPLAY", display.c_str(), 1);
}
