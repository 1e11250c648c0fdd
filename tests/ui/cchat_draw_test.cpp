// The message panels the game makes at start, as the frame draws them, on a clock the test moves (each draw's
// dt), with the 2D drawing recorded: a line is drawn at the panel's anchor in its colour, rises 10 pixels a
// second, and is gone once older than the panel's lifetime (10 s for the messages, 5 s for the kill feed), a newer
// line staying its own time; the information panel, which does not age, keeps its lines.
#include "core/engine.h"
#include "core/text_renderer.h"
#include "support/ui/recording_renderer.h"
#include "ui/cchat.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 800, kHeight = 600;
constexpr float kFrame = 0.25f; // exact in binary: ages add up without rounding

// The texts one draw of the panel shows, with where and in which colour.
std::vector<RecordingRenderer::TextCall> drawOnce(Cchat& panel, RecordingRenderer& rec, int height = kHeight)
{
    rec.clear();
    panel.draw(kFrame, height, kWidth);
    return rec.texts;
}

// The panels of a game whose window is kWidth wide, as its start makes them; with no window they have no font of
// their own, so each gets one the recording renderer names (no glyphs).
class GamePanels : public ::testing::Test {
protected:
    void SetUp() override
    {
        game.width = kWidth;
        game.height = kHeight;
        game.createTextPanels();
        auto font = std::make_shared<TextRenderer>(nullptr, nullptr);
        font->size = 12;
        for (Cchat* panel : {game.messagePanel.get(), game.infoPanel.get(), game.killFeed.get()})
            panel->setFont(font);
    }
    Engine game;
};

} // namespace

TEST_F(GamePanels, ALineIsDrawnRisesAndIsGoneAfterItsTimeWhileANewerOneStays)
{
    RecordingRenderer rec;
    const struct {
        const char* what;
        Cchat* panel;
        float x, y, lifetime; // where the game shows the panel's lines, and for how long
    } panels[] = {{"message panel", game.messagePanel.get(), 10, 120, 10}, {"kill feed", game.killFeed.get(), 350, 60, 5}};
    for (const auto& p : panels) {
        SCOPED_TRACE(p.what);
        Cchat* panel = p.panel;
        panel->add("Config sauvegardee", 0);
        // Frames until the line is as old as the panel's lifetime: drawn every time, rising from the anchor.
        const int framesShown = int(p.lifetime / kFrame) + 1;
        const int newerAt = framesShown / 2; // a second line, long after the first: no jump
        int lastY = 0;
        for (int frame = 0; frame < framesShown; ++frame) {
            if (frame == newerAt)
                panel->add("bob a tue alice", 1);
            const auto texts = drawOnce(*panel, rec);
            ASSERT_EQ(texts.size(), frame < newerAt ? 1u : 2u) << "frame " << frame;
            const auto& first = texts.front();
            EXPECT_EQ(first.text, "Config sauvegardee");
            EXPECT_EQ(first.x, int(p.x));
            EXPECT_EQ(first.size, 12);
            EXPECT_TRUE(first.colour == (Rgba{0, 255, 0, 255}));
            if (frame == 0)
                EXPECT_EQ(first.y, kHeight - int(p.y)) << "a new line's bottom edge is y pixels below the top";
            else
                EXPECT_GE(first.y, lastY);
            lastY = first.y;
        }
        EXPECT_EQ(lastY, kHeight - int(p.y) + int(10 * p.lifetime)) << "10 pixels a second";

        // Older than its time: gone from the next frame on, the newer line still shown in its colour, and gone
        // in turn once as old.
        int frame = framesShown;
        for (; frame < newerAt + framesShown; ++frame) {
            const auto texts = drawOnce(*panel, rec);
            ASSERT_EQ(texts.size(), 1u) << "frame " << frame;
            EXPECT_EQ(texts[0].text, "bob a tue alice");
            EXPECT_TRUE(texts[0].colour == (Rgba{255, 0, 0, 255}));
        }
        EXPECT_TRUE(drawOnce(*panel, rec).empty()) << "frame " << frame;
        EXPECT_EQ(panel->lineCount(), 0u);
    }
}

// The information panel does not age: its lines stay however long it is drawn, and each new line pushes the
// earlier ones 15 pixels up.
TEST_F(GamePanels, TheInformationPanelKeepsItsLinesWhateverTheTime)
{
    RecordingRenderer rec;
    Cchat* info = game.infoPanel.get();
    info->add("1. Allez", 2);
    info->add("2. Repliez-vous", 2);
    for (int frame = 0; frame < int(60 / kFrame); ++frame) {
        const auto texts = drawOnce(*info, rec, kHeight / 4);
        ASSERT_EQ(texts.size(), 2u) << "frame " << frame;
        EXPECT_EQ(texts[0].x, kWidth / 2) << "anchored at half the window's width";
        EXPECT_EQ(texts[0].y, kHeight / 4 + 15);
        EXPECT_EQ(texts[1].y, kHeight / 4);
    }
}
