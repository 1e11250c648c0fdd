// Map list, HUD, scoreboard, news ticker and crosshairs, checked through the calls they would draw.
#include "online/download_list.h"
#include "support/ui/recording_renderer.h"
#include "ui/crosshair_set.h"
#include "ui/hud.h"
#include "ui/map_box.h"
#include "ui/news_ticker.h"
#include "ui/score_board.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace {
// Builds a list of n entries named "map0" to "map{n-1}" with count set to n; n must not exceed the
// entries table, since each index up to n is written.
DownloadList listOf(int n)
{
    DownloadList l;
    l.count = n;
    for (int i = 0; i < n; ++i)
        std::snprintf(l.entries[i].name, sizeof l.entries[i].name, "map%d", i);
    return l;
}
} // namespace

// Thirteen maps do not scroll and twenty stop at firstRow 7 (20 - 13), so thirteen rows fit in the
// box and the scroll range is the list length minus thirteen.
TEST(MapBox, ScrollingClampsToTheListAndDraggingPastTheEndStops)
{
    RecordingRenderer rec;
    rec.sizes["data/img/btn/suivant.bmp"] = {40, 32};
    rec.sizes["data/img/btn/precedent.bmp"] = {40, 32};
    MapBox box;
    box.setPosition(25, 370);
    DownloadList thirteen = listOf(13);
    box.setMapList(&thirteen);
    box.scrollDown();
    EXPECT_EQ(box.firstRow, 0);
    DownloadList twenty = listOf(20);
    box.setMapList(&twenty);
    for (int i = 0; i < 10; ++i)
        box.scrollDown();
    EXPECT_EQ(box.firstRow, 7);
    // A negative scroll request is clamped up to the first row.
    box.setScroll(-3);
    EXPECT_EQ(box.firstRow, 0);
    // Holding the button at the bottom end of the track asks for more than the span: the clamp holds.
    const int u = box.upArrow.y, d = box.downArrow.y;
    // The mouse is held at x 235 (box x 25 + 200 + 10), just above the down arrow; firstRow stays
    // at the maximum of 7 rather than running past the list.
    box.updateAndDraw(25 + 200 + 10, d - 33, 1000, 1000, true, false, 0.016f);
    EXPECT_EQ(box.firstRow, 7);
    // Holding the button just below the up arrow takes the scroll back to the top and stops there,
    // not below 0.
    box.updateAndDraw(25 + 200 + 10, u + 9, 1000, 1000, true, false, 0.016f);
    EXPECT_EQ(box.firstRow, 0);
}

TEST(MapBox, ClickSelectsARowAndAShorterListClampsTheSelection)
{
    RecordingRenderer rec;
    TextRenderer font(nullptr, nullptr);
    MapBox box;
    box.setFont(&font);
    box.setPosition(25, 370);
    DownloadList twenty = listOf(20);
    box.setMapList(&twenty);
    // Row 3 sits at y = 370 + 90 = 460; click at (100, 450).
    box.updateAndDraw(100, 450, 1000, 1000, true, false, 0.016f);
    // A selection needs both a press frame and a release frame at the same point.
    box.updateAndDraw(100, 450, 1000, 1000, false, false, 0.016f);
    EXPECT_EQ(box.selectedIndex(), 3);
    // The selected row is drawn as an opaque red quad.
    bool band = false;
    for (auto& q : rec.quads)
        band |= q.colour == Rgba{255, 0, 0, 255};
    EXPECT_TRUE(band);
    // Shrinking the list to two entries pulls selection 3 back to the last index, 1; an empty list
    // leaves it at 0.
    DownloadList two = listOf(2);
    box.setMapList(&two);
    EXPECT_EQ(box.selectedIndex(), 1);
    DownloadList none = listOf(0);
    box.setMapList(&none);
    EXPECT_EQ(box.selectedIndex(), 0);
    DownloadList hostile = listOf(0);
    hostile.count = 5000; // a count past the table is read as the table
    box.setMapList(&hostile);
    // The row table is sized from the capped count, never from the raw count.
    EXPECT_EQ(box.rows.size(), size_t(DownloadList::kCapacity));
}

TEST(Hud, MarkersFadeAndLeaveOldestFirstPulsesStopAfterSevenSeconds)
{
    RecordingRenderer rec;
    Hud hud("g", "a", "s", "h", "p", "l");
    // The first marker has lived 10.5 s and the second 6.5 s when one remains, so a marker's
    // lifetime lies between 6.5 and 10.5 s and the older one goes first.
    hud.addDamageMarker(0.f);
    hud.tick(4.f);
    hud.addDamageMarker(1.f);
    hud.tick(6.5f);
    EXPECT_EQ(hud.markerCount(), 1u);
    hud.tick(4.f);
    EXPECT_EQ(hud.markerCount(), 0u);
    EXPECT_FLOAT_EQ(pulse(7.f), 0.f);
    EXPECT_NE(pulse(0.2f), 0.f);
    // The grade is clamped to the range 1 to 10: 55 becomes 10 and -3 becomes 1.
    hud.setGrade(55);
    EXPECT_EQ(hud.grade, 10);
    hud.setGrade(-3);
    EXPECT_EQ(hud.grade, 1);
}

TEST(Hud, BarsIconsMarkerDirectionAndTexts)
{
    RecordingRenderer rec;
    Hud hud("data/img/hub/ammog.bmp", "data/img/hub/ammo.bmp", "data/img/hub/smoke2.bmp", "data/img/hub/vie.bmp",
            "data/img/hub/players.png", "data/img/hub/lazer1.bmp");
    // "plasma" maps to a missile icon that is not a constructor path, "c4" maps to the sixth path
    // and "ak47" to the second.
    EXPECT_EQ(hud.weaponIcon("plasma")->path, "data/img/hub/missile.bmp");
    EXPECT_EQ(hud.weaponIcon("c4")->path, "data/img/hub/lazer1.bmp");
    EXPECT_EQ(hud.weaponIcon("ak47")->path, "data/img/hub/ammo.bmp");
    hud.addDamageMarker(0.7f);
    // The health value -5 is drawn as a zero-width red bar and as the text "vie: 0".
    hud.draw(800, 600, 25, 30, -5, 40, 3, "grenade", 0.7f);
    float healthBar = -1.f, energyBar = -1.f;
    for (auto& q : rec.quads) {
        if (q.colour == Rgba{255, 0, 0, 255})
            healthBar = q.q.x[1] - q.q.x[0];
        if (q.colour == Rgba{0, 0, 255, 255})
            energyBar = q.q.x[1] - q.q.x[0];
    }
    EXPECT_FLOAT_EQ(healthBar, 0.f);
    EXPECT_FLOAT_EQ(energyBar, 60.f);
    // The single marker is drawn as exactly one triangle.
    ASSERT_EQ(rec.triangles.size(), 1u);
    // A source straight ahead points straight up from the health icon.
    const auto& t = rec.triangles[0];
    EXPECT_NEAR((t.x[1] + t.x[2]) / 2.f, 155.f, 1e-3);
    EXPECT_GT((t.y[1] + t.y[2]) / 2.f, 48.f);
    // The third bitmap text carries the seventh draw argument, 3.
    ASSERT_EQ(rec.bitmapTexts.size(), 3u);
    EXPECT_EQ(rec.bitmapTexts[0].second, "vie: 0");
    EXPECT_EQ(rec.bitmapTexts[2].second, "3");
    // The last quad drawn uses the first constructor path for the weapon "grenade".
    EXPECT_EQ(rec.quads.back().texture, "data/img/hub/ammog.bmp");
}

TEST(ScoreBoard, ColumnsKeepListNumbersCutNamesAndShowModes)
{
    RecordingRenderer rec;
    TextRenderer font(nullptr, nullptr);
    int pings = 0;
    // The ping callback counts its calls and answers id × 10, so player 5 shows "50".
    ScoreBoard board([&](uint32_t id) { ++pings; return id * 10; }, &font);
    std::vector<ScoreRow> players = {{1, "alpha", 0, 1, 2, false}, {2, "bravo", 1, 0, 0, false},
                                     {3, "charlie_long_name", 0, 5, 1, true}, {4, "delta", 0, 0, 0, false},
                                     {5, "echo", 1, 2, 2, false}};
    board.draw(800, 600, players, 7, 3, true, true, 1, 1500, 3000, 2, false);
    EXPECT_EQ(pings, 10); // every player once per column
    // T is the top line of the board for an 800 × 600 window; rows step down 16 units within a
    // column.
    const int T = 400;
    auto find = [&](const std::string& s) -> const RecordingRenderer::TextCall* {
        for (auto& t : rec.texts)
            if (t.text == s)
                return &t;
        return nullptr;
    };
    // Names are cut to nine characters: "charlie_long_name" becomes "charlie_l" after its list
    // number, and the flagged player is drawn grey.
    ASSERT_TRUE(find("3-charlie_l"));
    EXPECT_EQ(find("3-charlie_l")->y, T - 32);
    EXPECT_EQ(find("3-charlie_l")->colour, (Rgba{128, 128, 128, 255}));
    ASSERT_TRUE(find("4-delta"));
    EXPECT_EQ(find("4-delta")->y, T - 48);
    // Players keep their list numbers; the team-1 player "echo" is second in the right column at x
    // 450.
    ASSERT_TRUE(find("5-echo"));
    EXPECT_EQ(find("5-echo")->x, 450);
    EXPECT_EQ(find("5-echo")->y, T - 32);
    EXPECT_TRUE(find("Mode equipe"));
    EXPECT_TRUE(find("DEGATS self"));
    EXPECT_TRUE(find("2 secondes"));
    EXPECT_TRUE(find("F3 pour changer de Team"));
    EXPECT_TRUE(find("7 pts"));
    EXPECT_TRUE(find("50"));
    EXPECT_STREQ(ScoreBoard::modeText(true, true, true), "Mode SNIPER");

    // After 6 s of ticks the board hides itself, and toggle() shows it again.
    rec.clear();
    board.tick(6.f);
    board.draw(800, 600, players, 0, 0, false, false, 0, 0, 3000, 0, false);
    EXPECT_TRUE(rec.texts.empty()); // hidden after 5 s unless a round waits
    board.toggle();
    board.draw(800, 600, players, 0, 0, false, false, 0, 0, 3000, 0, false);
    EXPECT_FALSE(rec.texts.empty());
}

TEST(NewsTicker, SlideTimesAndOnePassOfNews)
{
    RecordingRenderer rec;
    NewsTicker t("data/img/background.png", nullptr);
    int frames = 0;
    // Opening slides at 500 units a second, so a 768-high window takes about 1.54 s, about 154
    // frames of 0.01 s.
    while (t.slideState != 3 && frames < 1000) {
        t.draw(0, 0, 1024, 768, 0.01f, MenuState::MainMenu);
        ++frames;
    }
    EXPECT_NEAR(frames * 0.01f, 768.f / 500.f, 0.02f);
    t.close();
    for (int i = 0; i < 50; ++i)
        t.draw(0, 0, 1024, 768, 0.01f, MenuState::MainMenu);
    // Half-way through closing, open() moves the slide back from its current value instead of
    // restarting.
    const float half = t.slide;
    t.open(); // reverses from where it is
    t.draw(0, 0, 1024, 768, 0.01f, MenuState::MainMenu);
    EXPECT_GT(t.slide, half);

    t.setText("0123456789");
    EXPECT_EQ(t.newsText.size(), 111u);
    float seconds = 0.f;
    // The padded text (111 characters for 10 typed) scrolls through once in about 6.1 s and is
    // then emptied.
    while (!t.newsText.empty() && seconds < 20.f) {
        t.draw(0, 0, 1024, 768, 0.01f, MenuState::MainMenu);
        seconds += 0.01f;
    }
    EXPECT_NEAR(seconds, 6.1f, 0.02f);
    t.setText(std::string(5000, 'n'));
    EXPECT_LE(t.newsText.size(), NewsTicker::kMaxText);
}

TEST(Crosshair, CellBlocksScaleAndScopes)
{
    // Cells form a 4 × 4 grid of 0.25 texture units: cell k sits at column (k-1) % 4 and at t =
    // 0.75 - 0.25 × ((k-1) / 4), so k 13 gives s 0 and t 0.
    struct Block {
        int k;
        float s0, t0;
    } blocks[] = {{1, 0.f, 0.75f}, {4, 0.75f, 0.75f}, {13, 0.f, 0.f}, {16, 0.75f, 0.f}};
    for (auto b : blocks) {
        Quad q = CrosshairSet::block(b.k);
        EXPECT_FLOAT_EQ(q.s[0], b.s0) << b.k;
        EXPECT_FLOAT_EQ(q.t[0], b.t0) << b.k;
        EXPECT_FLOAT_EQ(q.s[2] - q.s[0], 0.25f);
    }
    RecordingRenderer rec;
    rec.sizes["sheet"] = {128, 128};
    CrosshairSet set("sheet", "rifle", "sniper", "mask");
    // A cell number past 16 is clamped to 16, and the crosshair is drawn 32 wide with nearest
    // filtering.
    set.configure(99, 0);
    EXPECT_EQ(set.cell, 16);
    set.draw(800, 600);
    EXPECT_FLOAT_EQ(rec.quads.back().q.x[1] - rec.quads.back().q.x[0], 32.f);
    EXPECT_EQ(rec.quads.back().filter, UiFilter::Nearest);
    // The second configure argument scales the quad: 32 wide at 0 and 96 wide at 2.
    set.configure(1, 2);
    set.draw(800, 600);
    EXPECT_FLOAT_EQ(rec.quads.back().q.x[1] - rec.quads.back().q.x[0], 96.f);
    // Style 2 is chosen only for the first flag with 14, style 1 for 13, and 0 whenever the flag
    // is false.
    EXPECT_EQ(CrosshairSet::styleFor(true, 14), 2);
    EXPECT_EQ(CrosshairSet::styleFor(true, 13), 1);
    EXPECT_EQ(CrosshairSet::styleFor(false, 14), 0);
    // The sniper style draws the "sniper" texture with a quad that reaches the window's right
    // edge, x 800.
    set.style = 2;
    set.draw(800, 600);
    EXPECT_EQ(rec.quads.back().texture, "sniper");
    EXPECT_FLOAT_EQ(rec.quads.back().q.t[2], 0.75f);
    EXPECT_FLOAT_EQ(rec.quads.back().q.x[1], 800.f);
}
